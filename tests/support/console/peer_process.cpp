/*
 * Starts a child program with its standard input and output on pipes, writes lines to it and reads
 * its lines back, and on POSIX or Windows can kill, pause, resume, wait for and reap it. The
 * constructor keeps only the test's pipe ends (toChild, fromChild); send writes to one, receive
 * appends whatever arrives on the other to pending, and readLine cuts whole lines out of pending,
 * so request is send followed by readLine. The reaped and killed flags are shared by the ending
 * calls: waitForExit and the destructor hand an end status to judgeEnd, which stays silent once
 * kill has run. After reaping, kill, pause and resume do nothing.
 */
#include "peer_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#ifndef _WIN32

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's own environment block, which childEnvironment copies for each child.
extern char** environ;

namespace velmor::testing
{
namespace
{
// This process's environment, with ThreadSanitizer told to end the child at
// its first report (its default goes on running and reports only through
// the exit status, which a peer killed at the end of its test never gives).
std::vector<std::string> childEnvironment()
{
    std::vector<std::string> variables;
    bool tsanOptions = false;

    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        std::string text = *variable;

        // rfind at position 0 is a prefix test, so it matches only the variable whose name is
        // TSAN_OPTIONS.
        if (text.rfind ("TSAN_OPTIONS=", 0) == 0)
        {
            // Added after the options already set: TSAN_OPTIONS=history_size=4 becomes
            // TSAN_OPTIONS=history_size=4:halt_on_error=1.
            text += ":halt_on_error=1";
            tsanOptions = true;
        }

        variables.push_back (std::move (text));
    }

    // With no such variable, one is added that holds only the halt option.
    if (! tsanOptions)
        variables.push_back ("TSAN_OPTIONS=halt_on_error=1");

    return variables;
}
} // namespace

PeerProcess::PeerProcess (const std::string& programToStart, const std::vector<std::string>& arguments)
    : program (programToStart)
{
    // Index 0 of each pair is the read end and 1 the write end: the child reads input[0] and
    // writes output[1].
    int input[2], output[2];

    // Close-on-exec, so that no other child inherits these ends and keeps a
    // pipe open after this peer's end is closed.
    if (::pipe2 (input, O_CLOEXEC) != 0)
        throw std::runtime_error ("pipe failed");

    // The first pair is closed by hand before throwing, since no destructor runs for an object
    // whose constructor throws.
    if (::pipe2 (output, O_CLOEXEC) != 0)
    {
        ::close (input[0]);
        ::close (input[1]);
        throw std::runtime_error ("pipe failed");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // dup2 in the child puts the pipe ends on descriptors 0 and 1; the duplicates do not carry
    // close-on-exec, so they survive the exec while the originals close.
    posix_spawn_file_actions_adddup2 (&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);

    // argv[0] is the program path itself, then the arguments, then the null pointer that ends the
    // list; the pointers point into strings that outlive the spawn.
    std::vector<char*> argv;
    argv.push_back (const_cast<char*> (program.c_str()));

    for (auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);

    // environment must live until posix_spawn returns, because envp holds pointers into its
    // strings.
    auto environment = childEnvironment();
    std::vector<char*> envp;

    for (auto& variable : environment)
        envp.push_back (variable.data());

    envp.push_back (nullptr);

    pid_t child = -1;
    // posix_spawn returns its error number rather than setting errno, which is why result goes to
    // strerror below.
    const int result = ::posix_spawn (&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // From here the child's ends are closed in the parent whether or not the spawn worked, so the
    // child's exit gives end of file on fromChild and closing toChild gives end of file to the
    // child.
    posix_spawn_file_actions_destroy (&actions);
    ::close (input[0]);
    ::close (output[1]);

    if (result != 0)
    {
        ::close (input[1]);
        ::close (output[0]);
        throw std::runtime_error ("cannot start " + program + ": " + std::strerror (result));
    }

    toChild = input[1];
    fromChild = output[0];
    // SIGPIPE is then ignored for the whole test process, so writing to a peer that has ended
    // fails inside send instead of ending the test.
    processId = static_cast<ProcessId> (child);
    ::signal (SIGPIPE, SIG_IGN);
}

PeerProcess::~PeerProcess()
{
    // Input is closed first, so the child sees end of file before it is checked or killed.
    closeInput();

    if (! reaped && processId > 0)
    {
        // Ended by itself already: judged as waitForExit judges. Still
        // running: ended here, which is no error of the peer.
        int status = 0;

        // With WNOHANG, waitpid returns the pid only for a child that has already ended, and 0
        // while it runs; the kill branch waits without WNOHANG, so the child is reaped and leaves
        // no zombie.
        if (::waitpid (static_cast<pid_t> (processId), &status, WNOHANG) == static_cast<pid_t> (processId))
        {
            judgeEnd (status);
        }
        else
        {
            ::kill (static_cast<pid_t> (processId), SIGKILL);
            ::waitpid (static_cast<pid_t> (processId), &status, 0);
        }
    }

    // The output end is closed last, after the child is gone.
    if (fromChild >= 0)
        ::close (fromChild);
}

void PeerProcess::send (const std::string& line)
{
    // The newline ends the line the peer reads as one request.
    const std::string text = line + "\n";
    std::size_t written = 0;

    while (toChild >= 0 && written < text.size())
    {
        const auto n = ::write (toChild, text.data() + written, text.size() - written);

        // A write cut short by a signal is retried; any other failure, or a write of zero bytes,
        // stops sending without telling the caller.
        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        // Partial writes advance written, so a long line goes out in pieces until all of text is
        // written.
        written += static_cast<std::size_t> (n);
    }
}

bool PeerProcess::receive (int timeoutMs)
{
    for (;;)
    {
        if (fromChild < 0)
            return false;

        // poll waits up to timeoutMs for bytes or for the child closing its end.
        pollfd descriptor { fromChild, POLLIN, 0 };
        const int ready = ::poll (&descriptor, 1, timeoutMs);

        // Interrupted by a signal: poll again with the whole timeout once more.
        if (ready < 0 && errno == EINTR)
            continue;

        // 0 from poll is a timeout.
        if (ready <= 0)
            return false;

        char buffer[4096];
        // Takes at most 4096 bytes, whatever is there; readLine calls again when no whole line has
        // come yet.
        const auto n = ::read (fromChild, buffer, sizeof (buffer));

        if (n < 0 && errno == EINTR)
            continue;

        // A read of 0 bytes is end of output: the child closed stdout or ended.
        if (n <= 0)
            return false;

        pending.append (buffer, static_cast<std::size_t> (n));
        return true;
    }
}

void PeerProcess::kill()
{
    if (! reaped && processId > 0)
    {
        // killed is set before the signal, so that any status judged later is taken as expected
        // and not as the peer's error.
        killed = true;
        ::kill (static_cast<pid_t> (processId), SIGKILL);
    }
}

bool PeerProcess::pause()
{
    // SIGSTOP cannot be caught or ignored, so every thread stops; true when the signal was sent.
    return ! reaped && processId > 0 && ::kill (static_cast<pid_t> (processId), SIGSTOP) == 0;
}

void PeerProcess::resume()
{
    if (! reaped && processId > 0)
        ::kill (static_cast<pid_t> (processId), SIGCONT);
}

bool PeerProcess::waitUntilEnded (int timeoutMs)
{
    // Ended and not yet reaped: a zombie, waitid without WNOWAIT's reaping.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    if (reaped)
        return true;

    for (;;)
    {
        siginfo_t info {};

        // WNOWAIT leaves the child waitable, so waitForExit or the destructor still gets its
        // status later; info is zeroed first because si_pid stays 0 while the child runs.
        if (::waitid (P_PID, static_cast<id_t> (processId), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
            return true;

        if (Clock::now() >= deadline)
            return false;

        // Checks every millisecond until the deadline; a timeout of 0 makes exactly one check.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

std::optional<int> PeerProcess::waitForExit (int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    // Already reaped: the status is gone, so nothing is returned.
    if (reaped)
        return std::nullopt;

    for (;;)
    {
        int status = 0;
        const auto result = ::waitpid (static_cast<pid_t> (processId), &status, WNOHANG);

        // The value returned is the raw status word from waitpid, to be read with WIFEXITED and
        // WEXITSTATUS, not the exit code itself.
        if (result == static_cast<pid_t> (processId))
        {
            reaped = true;
            judgeEnd (status);
            return status;
        }

        // A negative result means there is no such child to wait for, so waiting stops at once.
        if (result < 0 || Clock::now() >= deadline)
            return std::nullopt;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

void PeerProcess::closeInput()
{
    if (toChild >= 0)
    {
        ::close (toChild);
        // -1 marks the end closed, so later calls and the destructor's call do nothing and send
        // stops writing.
        toChild = -1;
    }
}

void PeerProcess::judgeEnd (int status) const
{
    // Once kill() has run, every later end is expected, even one the peer would have reached by
    // itself.
    if (killed)
        return;

    // A normal exit with status 0 adds no failure.
    if (WIFSIGNALED (status))
        ADD_FAILURE() << program << " (process " << processId << ") was ended by signal " << WTERMSIG (status)
                      << "; its standard error tells why";
    else if (WIFEXITED (status) && WEXITSTATUS (status) != 0)
        ADD_FAILURE() << program << " (process " << processId << ") ended with exit status " << WEXITSTATUS (status)
                      << "; its standard error tells why (a sanitizer's report, say)";
}
} // namespace velmor::testing

#else

#include <windows.h>

namespace velmor::testing
{
namespace
{
// One argument as the child's C runtime splits its command line: quoted,
// with backslashes doubled before a quote and quotes escaped.
std::wstring quotedArgument (const std::wstring& argument)
{
    // Every argument is quoted, even one without spaces, so an empty argument still arrives as one
    // argument.
    std::wstring quoted = L"\"";
    int backslashes = 0;

    for (const wchar_t c : argument)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }

        // Backslashes are held back until the next character shows whether they stand before a
        // quote: there they are doubled and one more escapes the quote, so a\"b becomes "a\\\"b";
        // elsewhere they are kept as they are.
        quoted.append (static_cast<std::size_t> (c == L'"' ? backslashes * 2 + 1 : backslashes), L'\\');
        backslashes = 0;
        quoted.push_back (c);
    }

    quoted.append (static_cast<std::size_t> (backslashes * 2), L'\\');
    quoted.push_back (L'"');
    return quoted;
}

std::wstring wide (const std::string& text)
{
    // The first call only measures the UTF-16 length and the second converts; a length of 0 or a
    // failure gives an empty string.
    const int length = ::MultiByteToWideChar (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), nullptr, 0);
    std::wstring result (static_cast<std::size_t> (length > 0 ? length : 0), L'\0');

    if (length > 0)
        ::MultiByteToWideChar (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), result.data(), length);

    return result;
}

// The process-wide suspend and resume calls of the native layer (Win32 has
// only per-thread ones); null when the system has none.
using ProcessCall = LONG (WINAPI*) (HANDLE);

// ntdll is loaded in every process, so GetModuleHandleW finds it without loading anything.
ProcessCall nativeProcessCall (const char* name)
{
    return reinterpret_cast<ProcessCall> (
        reinterpret_cast<void*> (::GetProcAddress (::GetModuleHandleW (L"ntdll.dll"), name)));
}

// The variable is nulled after closing, so a second call on it does nothing.
void closeHandle (void*& handle)
{
    if (handle != nullptr)
    {
        ::CloseHandle (static_cast<HANDLE> (handle));
        handle = nullptr;
    }
}
} // namespace

PeerProcess::PeerProcess (const std::string& programToStart, const std::vector<std::string>& arguments)
    : program (programToStart)
{
    SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE inputRead = nullptr, inputWrite = nullptr, outputRead = nullptr, outputWrite = nullptr;

    if (! ::CreatePipe (&inputRead, &inputWrite, &inheritable, 0))
        throw std::runtime_error ("pipe failed");

    if (! ::CreatePipe (&outputRead, &outputWrite, &inheritable, 0))
    {
        ::CloseHandle (inputRead);
        ::CloseHandle (inputWrite);
        throw std::runtime_error ("pipe failed");
    }

    // Only the child's ends are inherited: the test's ends stay with the
    // test, so the child sees end of input when the test closes (or dies).
    ::SetHandleInformation (inputWrite, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation (outputRead, HANDLE_FLAG_INHERIT, 0);

    // The program is both the application name and the first quoted word of the command line,
    // which the child reads as argv[0].
    std::wstring commandLine = quotedArgument (wide (program));

    for (const auto& argument : arguments)
        commandLine += L" " + quotedArgument (wide (argument));

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = outputWrite;
    // Standard error is the test's own, so what a peer reports there appears in the test's output.
    startup.hStdError = ::GetStdHandle (STD_ERROR_HANDLE);

    PROCESS_INFORMATION started {};
    const auto application = wide (program);
    const bool ok = ::CreateProcessW (application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &started);
    // The error is read at once, before the CloseHandle calls below can change it.
    const auto error = ::GetLastError();
    ::CloseHandle (inputRead);
    ::CloseHandle (outputWrite);

    if (! ok)
    {
        ::CloseHandle (inputWrite);
        ::CloseHandle (outputRead);
        throw std::runtime_error ("cannot start " + program + ": error " + std::to_string (error));
    }

    ::CloseHandle (started.hThread);
    // The thread handle is closed above; the process handle is kept for waiting, ending and
    // reading the exit code, and keeps the ended process around until it is closed.
    process = started.hProcess;
    processId = static_cast<ProcessId> (started.dwProcessId);
    toChild = inputWrite;
    fromChild = outputRead;
}

PeerProcess::~PeerProcess()
{
    closeInput();

    if (! reaped && process != nullptr)
    {
        // Ended by itself already: judged as waitForExit judges. Still
        // running: ended here, which is no error of the peer.
        DWORD exitCode = 0;

        // The exit code is judged only when the process has already ended and the code could be
        // read; otherwise the process is terminated and waited for without limit, so the handle
        // closed below belongs to an ended process.
        if (::WaitForSingleObject (static_cast<HANDLE> (process), 0) == WAIT_OBJECT_0
            && ::GetExitCodeProcess (static_cast<HANDLE> (process), &exitCode))
        {
            judgeEnd (static_cast<int> (exitCode));
        }
        else
        {
            ::TerminateProcess (static_cast<HANDLE> (process), 137);
            ::WaitForSingleObject (static_cast<HANDLE> (process), INFINITE);
        }
    }

    closeHandle (process);
    closeHandle (fromChild);
}

void PeerProcess::send (const std::string& line)
{
    const std::string text = line + "\n";
    std::size_t written = 0;

    // A failed write or a write of zero bytes stops sending without telling the caller.
    while (toChild != nullptr && written < text.size())
    {
        DWORD n = 0;

        if (! ::WriteFile (static_cast<HANDLE> (toChild), text.data() + written, static_cast<DWORD> (text.size() - written), &n, nullptr) || n == 0)
            break;

        written += n;
    }
}

bool PeerProcess::receive (int timeoutMs)
{
    // Anonymous pipes cannot be waited on: look for bytes every millisecond.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    while (fromChild != nullptr)
    {
        DWORD available = 0;

        // PeekNamedPipe counts waiting bytes without taking them, so the ReadFile below asks for
        // no more than is there.
        if (! ::PeekNamedPipe (static_cast<HANDLE> (fromChild), nullptr, 0, nullptr, &available, nullptr))
            return false; // the child closed its output

        if (available > 0)
        {
            char buffer[4096];
            DWORD n = 0;

            if (! ::ReadFile (static_cast<HANDLE> (fromChild), buffer, available < sizeof (buffer) ? available : sizeof (buffer), &n, nullptr) || n == 0)
                return false;

            pending.append (buffer, n);
            return true;
        }

        // Time is checked after each look, so a timeout of 0 still looks once.
        if (Clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return false;
}

void PeerProcess::kill()
{
    if (! reaped && process != nullptr)
    {
        // killed is set before terminating, so the status judged later is taken as expected.
        killed = true;
        ::TerminateProcess (static_cast<HANDLE> (process), 137);
    }
}

bool PeerProcess::pause()
{
    // Looked up once, on first use; a negative status from the call is a failure.
    static const auto suspend = nativeProcessCall ("NtSuspendProcess");
    return ! reaped && process != nullptr && suspend != nullptr && suspend (static_cast<HANDLE> (process)) >= 0;
}

void PeerProcess::resume()
{
    static const auto resumeProcess = nativeProcessCall ("NtResumeProcess");

    if (! reaped && process != nullptr && resumeProcess != nullptr)
        resumeProcess (static_cast<HANDLE> (process));
}

bool PeerProcess::waitUntilEnded (int timeoutMs)
{
    // The process handle is signalled when the process ends; once reaped, the handle is closed and
    // the answer is true without waiting.
    return reaped
        || (process != nullptr && ::WaitForSingleObject (static_cast<HANDLE> (process), static_cast<DWORD> (timeoutMs)) == WAIT_OBJECT_0);
}

std::optional<int> PeerProcess::waitForExit (int timeoutMs)
{
    // Reaped: the handle and with it the exit code are gone, so nothing is returned.
    if (reaped || ! waitUntilEnded (timeoutMs))
        return std::nullopt;

    DWORD exitCode = 0;
    ::GetExitCodeProcess (static_cast<HANDLE> (process), &exitCode);
    // Closing the handle is the reaping here: afterwards the process can no longer be asked for
    // anything.
    closeHandle (process);
    reaped = true;
    judgeEnd (static_cast<int> (exitCode));
    return static_cast<int> (exitCode);
}

void PeerProcess::closeInput()
{
    closeHandle (toChild);
}

void PeerProcess::judgeEnd (int status) const
{
    // Windows gives only an exit code, so every non-zero code is reported the same way.
    if (! killed && status != 0)
        ADD_FAILURE() << program << " (process " << processId << ") ended with exit code " << status
                      << "; its standard error tells why";
}
} // namespace velmor::testing

#endif

namespace velmor::testing
{
std::optional<std::string> PeerProcess::readLine (int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        // Lines already in pending are returned before any read, so one receive that brought
        // several lines serves several calls.
        if (const auto newline = pending.find ('\n'); newline != std::string::npos)
        {
            auto line = pending.substr (0, newline);
            pending.erase (0, newline + 1);

            // A carriage return before the newline is dropped, so "ok\r\n" and "ok\n" both give
            // "ok".
            if (! line.empty() && line.back() == '\r')
                line.pop_back();

            return line;
        }

        // The time left is worked out each round: with 1000 ms and a first receive that used 300
        // ms without completing a line, the next waits at most 700 ms. A timeout of 0 returns only
        // lines already in pending.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();

        if (left <= 0 || ! receive (static_cast<int> (left)))
            return std::nullopt;
    }
}

std::string PeerProcess::request (const std::string& line, int timeoutMs)
{
    send (line);
    // No reply and an empty reply line both give an empty string.
    return readLine (timeoutMs).value_or ("");
}

PeerProcess::ProcessId idOfEndedRun (const std::string& program)
{
    // The program reads its input to the end and exits.
    PeerProcess ended (program, { "ended" });
    ended.closeInput();

    // Waits for the default exit timeout; judgeEnd fails the test if the run ended with an error,
    // and after reaping the destructor only closes the output pipe.
    if (! ended.waitForExit().has_value())
        throw std::runtime_error ("a process that should end did not: " + program);

    // pid() still holds the id after the process was reaped.
    return ended.pid();
}
} // namespace velmor::testing
