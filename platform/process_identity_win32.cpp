#include "velmor/platform/process_identity.h"

#include <windows.h>

namespace velmor::platform
{
ProcessId currentProcessId() noexcept
{
    return static_cast<ProcessId> (::GetCurrentProcessId());
}

bool isProcessAlive (ProcessId processId) noexcept
{
    HANDLE process = ::OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD> (processId));

    // Only "no such process" is gone: a process of another user or a
    // protected one refuses to be opened and counts as alive (id 0, the
    // system's idle process, is refused as an invalid parameter too).
    if (process == nullptr)
        return ::GetLastError() != ERROR_INVALID_PARAMETER;

    // A process that has ended but whose handle someone still holds can be
    // opened: its exit code tells. No exit code to be had counts as alive.
    DWORD exitCode = 0;
    const bool alive = ! ::GetExitCodeProcess (process, &exitCode) || exitCode == STILL_ACTIVE;
    ::CloseHandle (process);
    return alive;
}
} // namespace velmor::platform
