#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace velmor::testing
{
// A child process driven over its stdin/stdout, one line per request and
// reply. Killed and reaped on destruction if still running.
class PeerProcess
{
public:
    // Starts `program` with `arguments`; throws std::runtime_error when the
    // system cannot start it.
    PeerProcess (const std::string& program, const std::vector<std::string>& arguments);
    ~PeerProcess();

    PeerProcess (const PeerProcess&) = delete;
    PeerProcess& operator= (const PeerProcess&) = delete;

    pid_t pid() const noexcept { return processId; }

    void send (const std::string& line);

    // The next line of output, or nothing when none arrives in time or the
    // process closed its output.
    std::optional<std::string> readLine (int timeoutMs);

    // send + readLine; an empty string for no reply.
    std::string request (const std::string& line, int timeoutMs = defaultReplyTimeoutMs);

    void signal (int signalNumber);

    // Waits for the process to end and reaps it; returns its wait status, or
    // nothing when it did not end in time.
    std::optional<int> waitForExit (int timeoutMs = defaultExitTimeoutMs);

    // Closes the process's input (it sees end of file).
    void closeInput();

    // Generous: a loaded machine (a sanitized build, many tests side by side
    // on two cores) may take long to start, schedule or end a child. A test
    // that passes waits only as long as the child needs.
    static constexpr int defaultReplyTimeoutMs = 60000;
    static constexpr int defaultExitTimeoutMs = 60000;

private:
    pid_t processId = -1;
    int toChild = -1;
    int fromChild = -1;
    std::string pending;
    bool reaped = false;
};
} // namespace velmor::testing
