/*
 * Tests SharedMemoryBlock::open, which takes a block name, a lock name, a size, a wait in
 * milliseconds and an optional initializer. The initializer is given the mapped view and its size
 * and returns false to reject the block. The tests cover zero fill, sharing between two holders,
 * removal by the last closer, rejection, size mismatch, leftover and foreign files at the block's
 * path on POSIX, and an object of another kind under the block's name on Windows. Each test gets a
 * fresh namespace root from the fixture.
 */
#include "platform_test_fixture.h"

#include "velmor/platform/named_init_lock.h"
#include "velmor/platform/shared_memory_block.h"

#include <cstring>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace velmor::platform;
using velmor::testing::PlatformTest;

namespace
{
const std::string blockName = "Local\\TestBlock-1";
const std::string lockName = "Local\\TestBlockInit";

// Compares byte by byte; an empty range counts as all zero.
bool allZero (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;

    return true;
}

#ifndef _WIN32
std::string blockPath()
{
    // On POSIX a block is a file, so this path is where its size and mode can be checked.
    return resolveLocalName (blockName, NamespaceObject::sharedMemory).path;
}
#endif
} // namespace

TEST_F (PlatformTest, NewBlockIsZeroFilledAndSharedByItsHolders)
{
    SharedMemoryBlock first, second;
    bool firstSawZeros = false;

    // 5000 is not a multiple of a page, yet size() reports exactly what was asked.
    ASSERT_EQ (first.open (blockName, lockName, 5000, 50, [&] (void* view, std::size_t size)
                           {
                               firstSawZeros = allZero (view, size);
                               std::memcpy (view, "hello", 5);
                               return true;
                           }),
               BlockOpenResult::opened);
    EXPECT_TRUE (firstSawZeros);
    EXPECT_EQ (first.size(), 5000u);

    // A null initializer means the opener takes the contents as they are, here the "hello" the
    // first holder wrote.
    ASSERT_EQ (second.open (blockName, lockName, 5000, 50, nullptr), BlockOpenResult::opened);
    EXPECT_EQ (std::memcmp (second.data(), "hello", 5), 0);

    // Byte 4999 is the last of the 5000; writing it through one holder and reading it through the
    // other shows both map the same memory to its end.
    static_cast<char*> (second.data())[4999] = 'z';
    EXPECT_EQ (static_cast<char*> (first.data())[4999], 'z');
    EXPECT_TRUE (first.isStillAtItsName());
    EXPECT_TRUE (second.isStillAtItsName());

#ifndef _WIN32
    struct stat info;
    ASSERT_EQ (::stat (blockPath().c_str(), &info), 0);
    // Mode 0600: only the owner can read or write the block file.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
#endif

    first.close();
    EXPECT_FALSE (first.isMapped());
    EXPECT_EQ (first.data(), nullptr);
    EXPECT_EQ (std::memcmp (second.data(), "hello", 5), 0) << "the block lives while a holder keeps it";

    second.close();
    EXPECT_EQ (objectsInNamespace ({ blockName, lockName }), 0u) << "the last closer removes the block and its lock";
}

TEST_F (PlatformTest, ARefusedBlockIsUnmappedAndLeavesNothingBehind)
{
    SharedMemoryBlock block;
    // An initializer returning false yields rejected. The tests after it check that the block is
    // unmapped and that neither the block nor its lock is left behind.
    EXPECT_EQ (block.open (blockName, lockName, 4096, 50, [] (void*, std::size_t) { return false; }),
               BlockOpenResult::rejected);
    EXPECT_FALSE (block.isMapped());
    EXPECT_EQ (objectsInNamespace ({ blockName, lockName }), 0u);
}

TEST_F (PlatformTest, ALiveBlockOfAnotherSizeIsNeverMappedOrResized)
{
    SharedMemoryBlock holder, other;
    ASSERT_EQ (holder.open (blockName, lockName, 4096, 50, nullptr), BlockOpenResult::opened);
    static_cast<char*> (holder.data())[100] = 7;

    // Both a larger and, on POSIX, a smaller size are refused while a holder lives. The file stays
    // at 4096 bytes and byte 100 keeps the holder's 7.
    EXPECT_EQ (other.open (blockName, lockName, 8192, 50, nullptr), BlockOpenResult::sizeMismatch);
#ifndef _WIN32
    // Windows may tell a mapping's size only in whole pages.
    EXPECT_EQ (other.open (blockName, lockName, 1024, 50, nullptr), BlockOpenResult::sizeMismatch);
#endif
    EXPECT_FALSE (other.isMapped());

#ifndef _WIN32
    struct stat info;
    ASSERT_EQ (::stat (blockPath().c_str(), &info), 0);
    EXPECT_EQ (info.st_size, 4096);
#endif
    EXPECT_EQ (static_cast<char*> (holder.data())[100], 7);
}

// Files left behind and foreign files under a block's name are a matter of
// the POSIX side, where blocks are files.
#ifndef _WIN32
TEST_F (PlatformTest, LeftoversWithoutHoldersAreStartedAfresh)
{
    // A file left by holders that were all killed, with another size and
    // stale contents.
    {
        // 10000 bytes of 'x' with no holder: open must shrink the file to 4096 and clear it to
        // zeros before the initializer sees it.
        std::ofstream leftover (blockPath(), std::ios::binary);
        leftover << std::string (10000, 'x');
    }
    ::chmod (blockPath().c_str(), 0600);

    SharedMemoryBlock block;
    bool sawZeros = false;
    ASSERT_EQ (block.open (blockName, lockName, 4096, 50, [&] (void* view, std::size_t size)
                           {
                               sawZeros = allZero (view, size);
                               return true;
                           }),
               BlockOpenResult::opened);
    EXPECT_TRUE (sawZeros);

    struct stat info;
    ASSERT_EQ (::stat (blockPath().c_str(), &info), 0);
    EXPECT_EQ (info.st_size, 4096);
}

TEST_F (PlatformTest, ForeignObjectsUnderABlockNameAreRefused)
{
    const auto target = root + "/target";
    // The target is a plain file of the right size full of zeros, so a link to it would pass any
    // check that follows the link.
    std::ofstream (target) << std::string (4096, '\0');

    const struct
    {
        const char* name;
        void (*make) (const std::string& path, const std::string& target);
    } cases[] = {
        { "symbolic link", [] (const std::string& path, const std::string& to) { ::symlink (to.c_str(), path.c_str()); } },
        { "directory", [] (const std::string& path, const std::string&) { ::mkdir (path.c_str(), 0700); } },
        { "file readable by others", [] (const std::string& path, const std::string&)
          {
              std::ofstream (path) << std::string (4096, '\0');
              ::chmod (path.c_str(), 0644);
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.make (blockPath(), target);

        SharedMemoryBlock block;
        const auto result = block.open (blockName, lockName, 4096, 50, nullptr);
        // Either result is accepted, as long as nothing is mapped.
        EXPECT_TRUE (result == BlockOpenResult::refused || result == BlockOpenResult::systemError) << toString (result);
        EXPECT_FALSE (block.isMapped());

        struct stat info;
        ASSERT_EQ (::lstat (blockPath().c_str(), &info), 0);

        // lstat does not follow the link, so the link is unlinked and the target stays for the
        // next case.
        if (S_ISDIR (info.st_mode))
            ::rmdir (blockPath().c_str());
        else
            ::unlink (blockPath().c_str());
    }
}
#else
TEST_F (PlatformTest, AnObjectOfAnotherKindUnderABlockNameIsRefused)
{
    const auto path = resolveLocalName (blockName, NamespaceObject::sharedMemory).path;
    const std::wstring wide (path.begin(), path.end());
    // The mutex is created under the name the block would resolve to, so the block's name is
    // already taken by an object of another kind.
    HANDLE mutex = ::CreateMutexW (nullptr, FALSE, wide.c_str());
    ASSERT_NE (mutex, nullptr);

    SharedMemoryBlock block;
    EXPECT_EQ (block.open (blockName, lockName, 4096, 50, nullptr), BlockOpenResult::refused);
    EXPECT_FALSE (block.isMapped());
    ::CloseHandle (mutex);

    // Closing the mutex's only handle frees the name, and the same object can then open the block.
    EXPECT_EQ (block.open (blockName, lockName, 4096, 50, nullptr), BlockOpenResult::opened);
}
#endif
