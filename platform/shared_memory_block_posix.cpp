#include "velmor/platform/shared_memory_block.h"

#include "velmor/platform/named_init_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor::platform
{
namespace
{
int retryingFlock (int fd, int operation) noexcept
{
    int result;

    do
        result = ::flock (fd, operation);
    while (result != 0 && errno == EINTR);

    return result;
}

bool sameFile (int fd, const std::string& path) noexcept
{
    struct stat opened, named;

    if (::fstat (fd, &opened) != 0 || ::lstat (path.c_str(), &named) != 0)
        return false;

    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool fileExists (const std::string& path) noexcept
{
    struct stat info;
    return ::lstat (path.c_str(), &info) == 0;
}

void releaseInitLock (NamedInitLock& initLock, const std::string& blockPath) noexcept
{
    if (fileExists (blockPath))
        initLock.release();
    else
        initLock.releaseRemovingFile();
}

// With the init lock held: lets go of the holder's descriptor, removing the
// block's file when no other holder is left, and then releases the init lock,
// removing its file too when no block file is left for it to guard.
// Every holder keeps a shared flock and every exclusive attempt happens under
// the init lock, so an exclusive flock that succeeds here proves this was the
// last holder. (A failed conversion drops the shared flock; the descriptor is
// closed right after anyway.)
void letGoUnderInitLock (int fd, const std::string& path, NamedInitLock& initLock) noexcept
{
    if (retryingFlock (fd, LOCK_EX | LOCK_NB) == 0 && sameFile (fd, path))
        ::unlink (path.c_str());

    ::close (fd);
    releaseInitLock (initLock, path);
}
} // namespace

BlockOpenResult SharedMemoryBlock::openAt (const std::string& objectPath,
                                           std::string_view initLockName,
                                           std::size_t size,
                                           int initWaitMs,
                                           const InitialiseOrCheck& initialiseOrCheck)
{
    NamedInitLock initLock (initLockName, initWaitMs);

    if (! initLock.isHeld())
        return initLock.timedOut() ? BlockOpenResult::initLockTimedOut : BlockOpenResult::refused;

    int fd;

    do
        fd = ::open (objectPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
    {
        // ELOOP: a symbolic link under the name.
        const auto result = errno == ELOOP ? BlockOpenResult::refused : BlockOpenResult::systemError;

        releaseInitLock (initLock, objectPath);
        return result;
    }

    struct stat info;

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
    {
        ::close (fd);
        return BlockOpenResult::refused;
    }

    if (retryingFlock (fd, LOCK_EX | LOCK_NB) == 0)
    {
        // Nobody else holds the block: whatever the file holds is left over
        // from holders that have all gone. Start afresh, zero-filled, and
        // only then let anyone map it (pages past the end would fault).
        const bool resized = ::ftruncate (fd, 0) == 0 && ::ftruncate (fd, static_cast<off_t> (size)) == 0;

        // Back to a shared hold like every other holder. Nobody else tries
        // an exclusive flock without the init lock, so this cannot fail for
        // lack of the lock.
        if (! resized || retryingFlock (fd, LOCK_SH | LOCK_NB) != 0)
        {
            letGoUnderInitLock (fd, objectPath, initLock);
            return BlockOpenResult::systemError;
        }
    }
    else if (errno != EWOULDBLOCK || retryingFlock (fd, LOCK_SH | LOCK_NB) != 0)
    {
        letGoUnderInitLock (fd, objectPath, initLock);
        return BlockOpenResult::systemError;
    }
    else if (::fstat (fd, &info) != 0 || static_cast<std::size_t> (info.st_size) != size)
    {
        // Held by others with another size: never map (or resize) it.
        letGoUnderInitLock (fd, objectPath, initLock);
        return BlockOpenResult::sizeMismatch;
    }

    void* mapping = ::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);

    if (mapping == MAP_FAILED)
    {
        letGoUnderInitLock (fd, objectPath, initLock);
        return BlockOpenResult::systemError;
    }

    if (initialiseOrCheck && ! initialiseOrCheck (mapping, size))
    {
        ::munmap (mapping, size);
        letGoUnderInitLock (fd, objectPath, initLock);
        return BlockOpenResult::rejected;
    }

    initLock.release();
    view = mapping;
    length = size;
    system.descriptor = fd;
    system.filePath = objectPath;
    system.lockName = std::string (initLockName);
    return BlockOpenResult::opened;
}

bool SharedMemoryBlock::isStillAtItsName() const noexcept
{
    // A name that leads nowhere, or to another file, no longer leads here.
    return system.descriptor < 0 || sameFile (system.descriptor, system.filePath);
}

void SharedMemoryBlock::close (int closeWaitMs) noexcept
{
    if (view != nullptr)
        ::munmap (view, length);

    view = nullptr;
    length = 0;

    if (system.descriptor < 0)
        return;

    try
    {
        NamedInitLock initLock (system.lockName, closeWaitMs);

        if (initLock.isHeld())
            letGoUnderInitLock (system.descriptor, system.filePath, initLock);
        else
            ::close (system.descriptor);
    }
    catch (...)
    {
        ::close (system.descriptor);
    }

    system.descriptor = -1;
    system.filePath.clear();
    system.lockName.clear();
}
} // namespace velmor::platform
