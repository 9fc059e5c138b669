#include "velmor/platform/process_identity.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace velmor::platform
{
namespace
{
// Reads the state letter of /proc/<pid>/stat ("pid (comm) S ..."). The command
// name may hold spaces and parentheses, so the state follows the last ')'.
// Returns 0 when the file cannot be read.
char readProcessState (ProcessId processId) noexcept
{
    char path[48];
    std::snprintf (path, sizeof (path), "/proc/%u/stat", static_cast<unsigned> (processId));

    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return 0;

    // The command name is at most 64 bytes, so the state is well within this.
    char buffer[256];
    ssize_t length;

    do
        length = ::read (fd, buffer, sizeof (buffer) - 1);
    while (length < 0 && errno == EINTR);

    ::close (fd);

    if (length <= 0)
        return 0;

    buffer[length] = '\0';
    const char* closing = std::strrchr (buffer, ')');

    if (closing == nullptr || closing[1] != ' ' || closing[2] == '\0')
        return 0;

    return closing[2];
}
} // namespace

ProcessId currentProcessId() noexcept
{
    return static_cast<ProcessId> (::getpid());
}

bool isProcessAlive (ProcessId processId) noexcept
{
    // kill() would read 0 as "my process group" and wrap large values to
    // negative ids (other process groups, or -1: every process).
    if (processId == 0 || processId > static_cast<ProcessId> (INT_MAX))
        return false;

    if (::kill (static_cast<pid_t> (processId), 0) != 0 && errno == ESRCH)
        return false;

    // Exists (or exists but belongs to someone else): it is still a zombie
    // when it has exited and its parent has not collected it yet.
    const char state = readProcessState (processId);
    return state != 'Z' && state != 'X';
}
} // namespace velmor::platform
