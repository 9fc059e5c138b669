#include "platform_test_fixture.h"

#include "velmor/platform/named_init_lock.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace velmor::platform;
using velmor::testing::PlatformTest;

namespace
{
using Clock = std::chrono::steady_clock;
const std::string lockName = "Local\\TestInit";
} // namespace

TEST_F (PlatformTest, InitLockWaitIsBounded)
{
    NamedInitLock holder (lockName, 50);
    ASSERT_TRUE (holder.isHeld());

    // Another thread of the same process is kept out like another process.
    for (const int waitMs : { 0, 50 })
    {
        bool held = true, timedOut = false;
        Clock::duration waited {};

        std::thread contender ([&]
                               {
                                   const auto start = Clock::now();
                                   NamedInitLock lock (lockName, waitMs);
                                   waited = Clock::now() - start;
                                   held = lock.isHeld();
                                   timedOut = lock.timedOut();
                               });
        contender.join();

        EXPECT_FALSE (held);
        EXPECT_TRUE (timedOut);
        // Bounded, with room for a loaded machine to wake the waiter late.
        EXPECT_GE (waited, std::chrono::milliseconds (waitMs));
        EXPECT_LT (waited, std::chrono::milliseconds (waitMs) + std::chrono::seconds (5));
    }

    holder.release();
    NamedInitLock next (lockName, 0);
    EXPECT_TRUE (next.isHeld());
}

TEST_F (PlatformTest, InitLockExcludesWhileItsFileIsRemovedAndRemade)
{
    // Holders remove the file as they leave now and then (as the last closer
    // of a block does); waiters on a removed file must move on to the new one, and two
    // holders must never be inside at once.
    constexpr int threadCount = 4, entriesEach = 300;
    std::atomic<int> inside { 0 };
    std::atomic<int> overlaps { 0 };
    std::atomic<int> entries { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back ([&, t]
                              {
                                  // Each miss waited a whole second: twenty mean the lock is broken.
                                  for (int round = 0, misses = 0; round < entriesEach && misses < 20;)
                                  {
                                      NamedInitLock lock (lockName, 1000);

                                      if (! lock.isHeld())
                                      {
                                          ++misses;
                                          continue;
                                      }

                                      if (inside.fetch_add (1) != 0)
                                          overlaps.fetch_add (1);

                                      entries.fetch_add (1);
                                      std::this_thread::yield();

                                      inside.fetch_sub (1);

                                      if ((++round + t) % 3 == 0)
                                          lock.releaseRemovingFile();
                                  }
                              });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (overlaps.load(), 0);
    EXPECT_EQ (entries.load(), threadCount * entriesEach) << "a thread kept missing the lock";
}

TEST_F (PlatformTest, InitLockRefusesNamesOutsideTheNamespace)
{
    NamedInitLock lock ("Global\\Other", 0);
    EXPECT_FALSE (lock.isHeld());
    EXPECT_FALSE (lock.timedOut());
    EXPECT_FALSE (lock.getError().empty());
}
