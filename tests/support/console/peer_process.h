#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor::testing
{
// A child process driven over its stdin/stdout, one line per request and
// reply. Killed and reaped on destruction if still running.
//
// A peer that ends by itself with an error (a non-zero exit status, a crash,
// a sanitizer's report: the peers' own code is checked too) fails the test
// that started it, when the test reaps it (waitForExit) or at destruction.
// Only an end the test brings about is expected: kill(), or the destruction
// of a peer that is still running. A peer under ThreadSanitizer is started
// with halt_on_error, so that its first report ends it.
//
// POSIX: spawned with pipes, ended with SIGKILL, paused with SIGSTOP.
// Windows: started with CreateProcessW on inherited pipe ends, ended with
// TerminateProcess, paused by suspending the process (NtSuspendProcess).
// "Reaping" on Windows is closing the last handle to the ended process: until
// then it lingers as a zombie does on POSIX (its id stays taken, and it can
// still be opened and asked for its exit code).
class PeerProcess
{
public:
    using ProcessId = std::uint32_t;

    // Starts `program` with `arguments`; throws std::runtime_error when the
    // system cannot start it.
    PeerProcess (const std::string& program, const std::vector<std::string>& arguments);
    ~PeerProcess();

    PeerProcess (const PeerProcess&) = delete;
    PeerProcess& operator= (const PeerProcess&) = delete;

    ProcessId pid() const noexcept { return processId; }

    void send (const std::string& line);

    // The next line of output, or nothing when none arrives in time or the
    // process closed its output.
    std::optional<std::string> readLine (int timeoutMs);

    // send + readLine; an empty string for no reply.
    std::string request (const std::string& line, int timeoutMs = defaultReplyTimeoutMs);

    // Ends the process at once, whatever it is doing (it runs no code of its
    // own on the way out). It is not reaped: see waitUntilEnded. The peer
    // ending so is no error.
    void kill();

    // Stops every thread of the process until resume(); false when the
    // system offers no way to.
    bool pause();
    void resume();

    // Waits until the process has ended, without reaping it (a zombie on
    // POSIX; on Windows the process handle is kept). False when it did not
    // end in time.
    bool waitUntilEnded (int timeoutMs = defaultExitTimeoutMs);

    // Waits for the process to end and reaps it; returns its exit status,
    // or nothing when it did not end in time. An error end that kill() did
    // not cause fails the test.
    std::optional<int> waitForExit (int timeoutMs = defaultExitTimeoutMs);

    // Closes the process's input (it sees end of file).
    void closeInput();

    // Generous: a loaded machine (a sanitized build, many tests side by side
    // on two cores) may take long to start, schedule or end a child. A test
    // that passes waits only as long as the child needs.
    static constexpr int defaultReplyTimeoutMs = 60000;
    static constexpr int defaultExitTimeoutMs = 60000;

private:
    std::string program;
    ProcessId processId = 0;
    std::string pending;
    bool reaped = false;
    bool killed = false;
#ifdef _WIN32
    void* process = nullptr;
    void* toChild = nullptr;
    void* fromChild = nullptr;
#else
    int toChild = -1;
    int fromChild = -1;
#endif

    // Reads what the child wrote, waiting at most timeoutMs for some;
    // false when nothing came (time out, end of output).
    bool receive (int timeoutMs);

    // Fails the running test when the ended process's status (as waitpid or
    // GetExitCodeProcess gave it) tells of an error the test did not cause.
    void judgeEnd (int status) const;
};

// The id of a process that ran and has ended and been reaped: a dead owner.
// (Its id may be given to a new process later, as with any ended process.)
PeerProcess::ProcessId idOfEndedRun (const std::string& program);
} // namespace velmor::testing
