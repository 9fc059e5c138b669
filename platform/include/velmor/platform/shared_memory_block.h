#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velmor::platform
{
// How an attempt to open a named block ended.
enum class BlockOpenResult
{
    opened,           // mapped and accepted by the caller's check
    notOpened,        // nothing attempted yet (or closed)
    refused,          // the name, the namespace or the existing object is not acceptable
    initLockTimedOut, // another process held the init lock for the whole wait
    sizeMismatch,     // a live object of another size exists under this name
    rejected,         // the caller's check under the init lock refused the contents
    systemError       // the system could not create or map it
};

const char* toString (BlockOpenResult result) noexcept;

// One named, fixed-size block of shared memory mapped into this process,
// readable and writable by every process of this user's session that opens
// the same name. A new block starts zero-filled. The block is freed when its
// last holder closes it or ends, even by a crash; its contents live exactly
// as long as some process holds it.
//
// On Windows each block is a named, pagefile-backed file mapping, which the
// system frees with its last handle. On POSIX systems each block is a file
// in the session namespace. Every holder keeps a shared flock on it; an
// opener (under the init lock) that can take the flock exclusively knows it
// is the only holder and starts afresh, and the last holder to close removes
// the file.
class SharedMemoryBlock
{
public:
    SharedMemoryBlock() = default;
    ~SharedMemoryBlock();

    SharedMemoryBlock (SharedMemoryBlock&& other) noexcept;
    SharedMemoryBlock& operator= (SharedMemoryBlock&& other) noexcept;
    SharedMemoryBlock (const SharedMemoryBlock&) = delete;
    SharedMemoryBlock& operator= (const SharedMemoryBlock&) = delete;

    // Checks the block's contents with the init lock held: a block nobody
    // initialised yet reads all zero. Returns whether the caller accepts the
    // block; a refused block is unmapped again.
    using InitialiseOrCheck = std::function<bool (void* view, std::size_t size)>;

    // Creates or opens the block called blockName ("Local\..."), waiting up
    // to initWaitMs for the named init lock initLockName, and runs
    // initialiseOrCheck under that lock. Closes whatever this object held
    // before. The block is mapped only when the result is `opened`.
    BlockOpenResult open (std::string_view blockName,
                          std::string_view initLockName,
                          std::size_t size,
                          int initWaitMs,
                          const InitialiseOrCheck& initialiseOrCheck);

    // Unmaps and lets go of the block (removing it when this was the last
    // holder). Waits up to closeWaitMs for the init lock; without it the
    // block is still let go, and a later opener that finds no holders starts
    // it afresh.
    void close (int closeWaitMs = 50) noexcept;

    // Whether the object this block holds is still the one its name leads
    // to. Where a block is a file, another process of the user can remove or
    // replace it under its holders (cleaning the runtime folder is enough);
    // whoever opens the name afterwards meets in the new object and never
    // sees the holders of the old one, so a holder that finds its block
    // replaced opens the name again. A named Windows mapping cannot be
    // replaced while anyone holds it, so the answer there is always yes; so
    // it is for a block that holds nothing. Asks the file system: never on
    // an audio thread.
    bool isStillAtItsName() const noexcept;

    void* data() const noexcept { return view; }
    std::size_t size() const noexcept { return length; }
    bool isMapped() const noexcept { return view != nullptr; }

private:
    // What the system holds for a mapped block.
    struct SystemHandles
    {
#ifdef _WIN32
        void* mapping = nullptr; // the named mapping; the system frees it with its last handle
#else
        int descriptor = -1;
        std::string filePath;
        std::string lockName;
#endif
    };

    void* view = nullptr;
    std::size_t length = 0;
    SystemHandles system;

    void swapWith (SharedMemoryBlock& other) noexcept;

    // The system's part of open, once the size and the name are known good:
    // objectPath is the block's place in the session namespace.
    BlockOpenResult openAt (const std::string& objectPath,
                            std::string_view initLockName,
                            std::size_t size,
                            int initWaitMs,
                            const InitialiseOrCheck& initialiseOrCheck);
};
} // namespace velmor::platform
