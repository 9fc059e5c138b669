#include "velmor/platform/named_init_lock.h"

#include "velmor/platform/session_namespace.h"
#include "win32_text.h"

#include <windows.h>

namespace velmor::platform
{
NamedInitLock::NamedInitLock (std::string_view name, int waitMs)
{
    const auto resolved = resolveLocalName (name, NamespaceObject::lock);

    if (! resolved.ok)
    {
        error = resolved.error;
        return;
    }

    const auto wideName = wideFromUtf8 (resolved.path);

    if (wideName.empty())
    {
        error = "unusable lock name " + resolved.path;
        return;
    }

    HANDLE handle = ::CreateMutexW (nullptr, FALSE, wideName.c_str());

    if (handle == nullptr)
    {
        error = "cannot create lock " + resolved.path + " (error " + std::to_string (::GetLastError()) + ")";
        return;
    }

    // A holder that ended without releasing leaves the mutex abandoned: the
    // next waiter gets it, and the abandoned initialisation is judged by its
    // contents (a half-written block is refused by its check).
    switch (::WaitForSingleObject (handle, static_cast<DWORD> (waitMs > 0 ? waitMs : 0)))
    {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:
            mutex = handle;
            return;

        case WAIT_TIMEOUT:
            error = "timed out waiting for lock " + resolved.path;
            waitTimedOut = true;
            break;

        default:
            error = "cannot lock " + resolved.path + " (error " + std::to_string (::GetLastError()) + ")";
            break;
    }

    ::CloseHandle (handle);
}

NamedInitLock::~NamedInitLock()
{
    release();
}

void NamedInitLock::releaseRemovingFile() noexcept
{
    release();
}

void NamedInitLock::release() noexcept
{
    if (mutex != nullptr)
    {
        ::ReleaseMutex (static_cast<HANDLE> (mutex));
        ::CloseHandle (static_cast<HANDLE> (mutex));
        mutex = nullptr;
    }
}
} // namespace velmor::platform
