/*
 * Places files on POSIX systems without overwriting an existing name. Installing moves a file to a
 * target that must not exist yet. Writing creates a new file, syncs it to disk, and removes it
 * again if any step fails.
 */
#include "velmor/platform/file_install.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor::platform
{
InstallResult installFileWithoutReplacing (const std::string& source, const std::string& target) noexcept
{
    // renameat2 with RENAME_NOREPLACE is atomic and refuses an existing
    // target; file systems without it get the classic hard link, which also
    // fails on any existing name, followed by removing the source name.
    if (::renameat2 (AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return InstallResult::installed;

    if (errno == EEXIST)
        return InstallResult::targetExists;

    // Only errors meaning the rename call or its flag is unsupported fall back to the hard link;
    // any other error is reported as failed.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return InstallResult::failed;

    if (::link (source.c_str(), target.c_str()) != 0)
        return errno == EEXIST ? InstallResult::targetExists : InstallResult::failed;

    ::unlink (source.c_str());
    return InstallResult::installed;
}

bool isRegularFile (const std::string& path) noexcept
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

bool writeNewFile (const std::string& path, const void* data, std::size_t size) noexcept
{
    // O_EXCL refuses an existing file and O_NOFOLLOW refuses a symbolic link as the final name, so
    // a failed open leaves whatever was already there untouched.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;

    bool ok = true;
    const auto* bytes = static_cast<const char*> (data);
    std::size_t written = 0;
    // Writes may be partial, so the loop continues from where it stopped. An interrupted call is
    // retried, and a write of zero bytes counts as failure.
    while (ok && written < size)
    {
        const auto n = ::write (fd, bytes + written, size - written);
        if (n > 0)
            written += (std::size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            ok = false;
    }

    ok = ok && ::fsync (fd) == 0;
    // The descriptor is closed even when an earlier step failed, and a close error also fails the
    // write.
    ok = (::close (fd) == 0) && ok;

    if (! ok)
        ::unlink (path.c_str());
    return ok;
}
} // namespace velmor::platform
