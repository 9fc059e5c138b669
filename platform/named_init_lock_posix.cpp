#include "velmor/platform/named_init_lock.h"

#include "velmor/platform/session_namespace.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor::platform
{
namespace
{
int openLockFile (const std::string& path, std::string& error)
{
    int fd;

    do
        fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
    {
        error = "cannot open lock " + path + ": " + std::strerror (errno);
        return -1;
    }

    struct stat info;

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
    {
        error = "lock " + path + " is not a file of this user";
        ::close (fd);
        return -1;
    }

    return fd;
}

// The lock is ours only when the file we locked is still the one under the
// name: a holder may have removed it (releaseRemovingFile) while we waited.
bool isStillLinked (int fd, const std::string& path)
{
    struct stat locked, named;

    if (::fstat (fd, &locked) != 0 || ::lstat (path.c_str(), &named) != 0)
        return false;

    return locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}
} // namespace

NamedInitLock::NamedInitLock (std::string_view name, int waitMs)
{
    const auto resolved = resolveLocalName (name, NamespaceObject::lock);

    if (! resolved.ok)
    {
        error = resolved.error;
        return;
    }

    path = resolved.path;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (waitMs > 0 ? waitMs : 0);

    int fd = openLockFile (path, error);

    while (fd >= 0)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            if (isStillLinked (fd, path))
            {
                descriptor = fd;
                return;
            }

            // Locked a removed file: start over with the current one.
            ::close (fd);
            fd = openLockFile (path, error);
            continue;
        }

        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            error = "cannot lock " + path + ": " + std::strerror (errno);
            break;
        }

        if (Clock::now() >= deadline)
        {
            error = "timed out waiting for lock " + path;
            waitTimedOut = true;
            break;
        }

        // The holders initialise a few kilobytes; a short sleep keeps the
        // waiters from taking the processor the holder needs.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    if (fd >= 0)
        ::close (fd);
}

NamedInitLock::~NamedInitLock()
{
    release();
}

void NamedInitLock::releaseRemovingFile() noexcept
{
    if (descriptor >= 0 && isStillLinked (descriptor, path))
        ::unlink (path.c_str());

    release();
}

void NamedInitLock::release() noexcept
{
    if (descriptor >= 0)
    {
        ::close (descriptor);
        descriptor = -1;
    }
}
} // namespace velmor::platform
