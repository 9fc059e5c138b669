/*
 * Starts a child program whose stdin and stdout are pipes, then talks to it one text line at a
 * time. request sends a line and waits for the next line of reply. Bytes past that line stay in
 * pending for the next readLine. SIGPIPE is ignored for the whole test process, so a write to a
 * child that has gone fails instead of ending the tests. The reaped flag records that waitpid has
 * collected the child, after which signal and the destructor leave its id alone.
 */
#include "peer_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmor::testing
{
PeerProcess::PeerProcess (const std::string& program, const std::vector<std::string>& arguments)
{
    // The child reads input[0] and writes output[1]; this process keeps input[1] and output[0].
    int input[2], output[2];

    // Close-on-exec, so that no other child inherits these ends and keeps a
    // pipe open after this peer's end is closed.
    if (::pipe2 (input, O_CLOEXEC) != 0)
        throw std::runtime_error ("pipe failed");

    // The first pipe is already open here, so its ends are closed before throwing.
    if (::pipe2 (output, O_CLOEXEC) != 0)
    {
        ::close (input[0]);
        ::close (input[1]);
        throw std::runtime_error ("pipe failed");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // A descriptor made by dup2 does not carry close-on-exec, so the child keeps its stdin and
    // stdout while the original pipe ends close on exec.
    posix_spawn_file_actions_adddup2 (&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);

    std::vector<char*> argv;
    // The pointers refer to strings owned by the caller; they only have to stay valid until
    // posix_spawn returns.
    argv.push_back (const_cast<char*> (program.c_str()));

    for (auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);

    // posix_spawn returns an error number instead of setting errno, which is why the message is
    // built from result.
    const int result = ::posix_spawn (&processId, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (input[0]);
    ::close (output[1]);

    // The child's ends were closed above, so once the child exits, a read of fromChild sees end of
    // file instead of blocking.
    if (result != 0)
    {
        ::close (input[1]);
        ::close (output[0]);
        throw std::runtime_error ("cannot start " + program + ": " + std::strerror (result));
    }

    toChild = input[1];
    fromChild = output[0];
    ::signal (SIGPIPE, SIG_IGN);
}

// Input is closed first so that a child waiting on stdin sees end of file. One never reaped is
// killed and waited for, so no zombie is left behind.
PeerProcess::~PeerProcess()
{
    closeInput();

    if (! reaped && processId > 0)
    {
        ::kill (processId, SIGKILL);
        int status;
        ::waitpid (processId, &status, 0);
    }

    if (fromChild >= 0)
        ::close (fromChild);
}

// Write failures are not reported. A closed input, an error or a zero-byte write just stops the
// loop, and a partial write is continued from where it stopped.
void PeerProcess::send (const std::string& line)
{
    const std::string text = line + "\n";
    std::size_t written = 0;

    while (toChild >= 0 && written < text.size())
    {
        const auto n = ::write (toChild, text.data() + written, text.size() - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        written += static_cast<std::size_t> (n);
    }
}

// A line already in pending is returned without touching the pipe. The time left is worked out
// again on every turn, so retries after EINTR do not stretch the deadline. Output that ends
// without a newline is never returned.
std::optional<std::string> PeerProcess::readLine (int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        if (const auto newline = pending.find ('\n'); newline != std::string::npos)
        {
            auto line = pending.substr (0, newline);
            pending.erase (0, newline + 1);
            return line;
        }

        // The cast truncates, so less than a millisecond left counts as 0 and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();

        if (left <= 0 || fromChild < 0)
            return std::nullopt;

        pollfd descriptor { fromChild, POLLIN, 0 };
        const int ready = ::poll (&descriptor, 1, static_cast<int> (left));

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready <= 0)
            return std::nullopt;

        char buffer[4096];
        const auto n = ::read (fromChild, buffer, sizeof (buffer));

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return std::nullopt;

        pending.append (buffer, static_cast<std::size_t> (n));
    }
}

// A reply that is an empty line and no reply at all both give "".
std::string PeerProcess::request (const std::string& line, int timeoutMs)
{
    send (line);
    return readLine (timeoutMs).value_or ("");
}

// Once the child is reaped its id may belong to another process, so it is not signalled.
void PeerProcess::signal (int signalNumber)
{
    if (! reaped && processId > 0)
        ::kill (processId, signalNumber);
}

// Polls with WNOHANG every millisecond until the deadline. The status is returned only by the call
// that reaps, and later calls give nothing. An error from waitpid also gives nothing.
std::optional<int> PeerProcess::waitForExit (int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    if (reaped)
        return std::nullopt;

    for (;;)
    {
        int status = 0;
        const auto result = ::waitpid (processId, &status, WNOHANG);

        if (result == processId)
        {
            reaped = true;
            return status;
        }

        if (result < 0 || Clock::now() >= deadline)
            return std::nullopt;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

// Safe to call twice: after the first call toChild is -1, and send then writes nothing.
void PeerProcess::closeInput()
{
    if (toChild >= 0)
    {
        ::close (toChild);
        toChild = -1;
    }
}
} // namespace velmor::testing
