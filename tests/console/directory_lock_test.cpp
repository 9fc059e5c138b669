/*
 * Tests DirectoryLock, the inter-process lock kept in the directory block's lockWord, against
 * threads and peer processes that hold it, stall while holding it, or are killed while holding it.
 * Each test maps the connect-test and discovery-retirement blocks in SetUp, and the lock's
 * remembered timeout is cleared before and after each test. That way one test's give-up window
 * cannot turn another test's waits into single attempts. The checks cover the held value, release,
 * take-over from dead holders, the timeout and the second of single attempts after it, draining
 * retired tokens on acquisition, and exclusion between contenders.
 */
#include "support/console/console_test_fixture.h"

#include "console/shared_block/block_names.h"
#include "console/shared_block/directory_lock.h"
#include "console/shared_block/retirement.h"
#include "console/shared_block/shared_block.h"
#include "console/shared_block/shared_words.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using namespace velmor::console;
using velmor::testing::ConsoleTest;
using velmor::testing::PeerProcess;
using velmor::testing::replyWord;

namespace
{
using Clock = std::chrono::steady_clock;

class DirectoryLockTest : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        // Cleared before the blocks open, so a timeout recorded by an earlier test cannot put this
        // one inside the single-attempt window.
        DirectoryLock::forgetLastTimeout();
        openConnectTest (connect, baseNameWithSuffix<ConnectTestBlock> (""), initNameWithSuffix<ConnectTestBlock> (""));
        openDiscoveryRetirement (retirement, baseNameWithSuffix<DiscoveryRetirementBlock> (""), initNameWithSuffix<DiscoveryRetirementBlock> (""));
        ASSERT_TRUE (connect.isMapped());
        ASSERT_TRUE (retirement.isMapped());
    }

    void TearDown() override
    {
        DirectoryLock::forgetLastTimeout();
        connect.close();
        retirement.close();
        ConsoleTest::TearDown();
    }

    ConnectTestBlock* directory() const { return connect.as<ConnectTestBlock>(); }
    DiscoveryRetirementBlock* retired() const { return retirement.as<DiscoveryRetirementBlock>(); }

    // The peer opens both blocks before any lock command, so it contends on the same lock word and
    // retirement block; openInPeer retries while the peer's own init lock times out.
    std::unique_ptr<PeerProcess> startLockingPeer()
    {
        auto peer = startPeer();

        for (const char* kind : { "connect", "retirement" })
            EXPECT_EQ (replyWord (velmor::testing::openInPeer (*peer, kind)), "opened");

        return peer;
    }

    // The lock-stress peers' shared counter of lock entries, and the flag
    // that ends their "until stopped" runs.
    std::uint64_t& stressCounter() const { return directory()->entries[directoryCapacity - 1].connectRequest; }
    // Both borrow the connectRequest words of the last two directory entries, so tests using them
    // must not place entries in those slots.
    std::uint64_t& stressStopFlag() const { return directory()->entries[directoryCapacity - 2].connectRequest; }

    SharedBlock connect, retirement;
};
} // namespace

TEST_F (DirectoryLockTest, HoldsItsProcessValueAndReleasesToZero)
{
    {
        DirectoryLock lock (directory(), retired());
        ASSERT_TRUE (lock.acquired());
        EXPECT_EQ (lock.attempts(), 1);
        // The held value is the process id in the upper 32 bits plus 1; a process with id 1234
        // writes (1234 << 32) + 1. Leaving the scope releases it to 0.
        EXPECT_EQ (loadWord (directory()->lockWord), (std::uint64_t { currentProcessId() } << 32) + 1);
    }

    EXPECT_EQ (loadWord (directory()->lockWord), 0u);
}

TEST_F (DirectoryLockTest, WithoutADirectoryNothingIsAcquired)
{
    // With no directory there is no lock word, so no attempt is made and attempts stays 0.
    DirectoryLock lock (nullptr, retired());
    EXPECT_FALSE (lock.acquired());
    EXPECT_EQ (lock.attempts(), 0);
}

TEST_F (DirectoryLockTest, TakesOverTheLockOfAKilledHolderAtTheFirstAttempt)
{
    // The killed holder is tested both reaped, with its id gone, and as a zombie, exited but not
    // reaped; either way the first attempt takes the lock over.
    for (const bool reapFirst : { true, false })
    {
        SCOPED_TRACE (reapFirst ? "holder reaped" : "holder a zombie");
        auto holder = startLockingPeer();
        ASSERT_EQ (holder->request ("lock 5"), "acquired");
        // The lock word now names the holder's process, which is what the next lock judges dead
        // after the kill.
        EXPECT_EQ (tokenProcessId (loadWord (directory()->lockWord)), static_cast<ProcessId> (holder->pid()));

        holder->kill();

        if (reapFirst)
            ASSERT_TRUE (holder->waitForExit().has_value());
        else
            ASSERT_TRUE (holder->waitUntilEnded());

        DirectoryLock lock (directory(), retired());
        EXPECT_TRUE (lock.acquired());
        EXPECT_TRUE (lock.tookOverFromDeadHolder());
        EXPECT_EQ (lock.attempts(), 1);
    }
}

TEST_F (DirectoryLockTest, GivesUpAfterItsTimeoutThenMakesSingleAttemptsForASecond)
{
    auto holder = startLockingPeer();
    ASSERT_EQ (holder->request ("lock 5"), "acquired");
    // The paused holder stays alive and keeps the lock, so waiting cannot end by take-over.
    ASSERT_TRUE (holder->pause()); // alive, but never releasing

    const auto start = Clock::now();
    {
        DirectoryLock lock (directory(), retired());
        // The default wait gives up after at least 5 ms and, allowing for scheduling, not much
        // later.
        const auto waited = Clock::now() - start;
        EXPECT_FALSE (lock.acquired());
        EXPECT_FALSE (lock.wasSingleAttempt());
        EXPECT_GE (waited, std::chrono::milliseconds (5));
        EXPECT_LT (waited, std::chrono::milliseconds (5) + velmor::testing::schedulingSlack);
    }
    const auto timedOutAt = Clock::now();

    // Within the next second: one compare-and-swap each. The timeout was
    // recorded after `start`, so an attempt begun less than a second after
    // `start` is surely inside the window; one a loaded machine delayed
    // beyond that proves nothing either way.
    for (int i = 0; i < 3; ++i)
    {
        const bool surelyInsideWindow = Clock::now() - start < std::chrono::seconds (1);
        DirectoryLock lock (directory(), retired());
        EXPECT_FALSE (lock.acquired());

        if (surelyInsideWindow)
        {
            EXPECT_TRUE (lock.wasSingleAttempt());
            EXPECT_EQ (lock.attempts(), 1);
        }
    }

    // Waits until 1050 ms after the timeout, just past the one-second window, so the next lock
    // waits its full timeout again.
    std::this_thread::sleep_until (timedOutAt + std::chrono::milliseconds (1050));

    {
        DirectoryLock lock (directory(), retired(), 5);
        EXPECT_FALSE (lock.acquired());
        EXPECT_FALSE (lock.wasSingleAttempt()) << "the window has passed";
    }

    // A single attempt still succeeds when the lock is free.
    holder->resume();
    ASSERT_EQ (holder->request ("unlock"), "released");
    DirectoryLock lock (directory(), retired());
    // The timeout at 554 opened a new window, so this is one attempt again, and it succeeds
    // because the lock is now free.
    EXPECT_TRUE (lock.wasSingleAttempt());
    EXPECT_TRUE (lock.acquired());
}

TEST_F (DirectoryLockTest, ASecondThreadOfTheHoldingProcessWaitsLikeAnyoneElse)
{
    // The held value names only the process, not the thread, so the second thread is not treated
    // as the holder and fails after a full wait.
    DirectoryLock first (directory(), retired());
    ASSERT_TRUE (first.acquired());

    bool secondAcquired = true;
    const auto start = Clock::now();
    Clock::duration waited {};

    std::thread other ([&]
                       {
                           DirectoryLock second (directory(), retired());
                           waited = Clock::now() - start;
                           secondAcquired = second.acquired();
                       });
    other.join();

    EXPECT_FALSE (secondAcquired);
    EXPECT_GE (waited, std::chrono::milliseconds (5));

    // Inside the second's single-attempt window (judged from before its
    // timeout, see above), this thread too makes one attempt only.
    const bool surelyInsideWindow = Clock::now() - start < std::chrono::seconds (1);
    DirectoryLock third (directory(), retired());
    EXPECT_FALSE (third.acquired());

    if (surelyInsideWindow)
    {
        EXPECT_TRUE (third.wasSingleAttempt());
    }
}

TEST_F (DirectoryLockTest, AHolderWhoseLockWasTakenOverDoesNotFreeTheNewHolders)
{
    auto other = startPeer();
    // The value that process would write as holder, planted below as if it had taken the lock
    // over.
    const auto otherValue = DirectoryLock::lockValueFor (static_cast<ProcessId> (other->pid()));

    {
        DirectoryLock lock (directory(), retired());
        ASSERT_TRUE (lock.acquired());
        // Another process took the lock over meanwhile.
        storeWord (directory()->lockWord, otherValue);
    }

    // Release clears the word only while it still holds this process's value, so the other
    // holder's value survives the destructor.
    EXPECT_EQ (loadWord (directory()->lockWord), otherValue);
}

TEST_F (DirectoryLockTest, AcquisitionClearsEveryDirectoryEntryOfARetiredToken)
{
    // All three tokens share this process id and differ only in their low parts, so retiring two
    // leaves the third's entry untouched.
    const auto retiredToken = composeOwnerToken (currentProcessId(), 0x1111);
    const auto otherRetired = composeOwnerToken (currentProcessId(), 0x2222);
    const auto keptToken = composeOwnerToken (currentProcessId(), 0x3333);

    auto& entries = directory()->entries;

    for (int i : { 3, 77, 159 })
    {
        entries[i].ownerToken = retiredToken;
        entries[i].consoleId = 42;
        entries[i].isBus = 1;
        std::strcpy (entries[i].name, "Gone");
    }

    entries[5].ownerToken = otherRetired;
    entries[6].ownerToken = keptToken;
    entries[6].consoleId = 9;

    EXPECT_TRUE (postRetirement (retired(), retiredToken));
    EXPECT_TRUE (postRetirement (retired(), otherRetired));
    EXPECT_EQ (retired()->pending, 1);

    {
        DirectoryLock lock (directory(), retired());
        ASSERT_TRUE (lock.acquired());
    }

    // Acquisition drained both retired tokens: every byte of entries 3, 77, 159 and 5 is zero,
    // while entry 6 keeps its token and console.
    for (int i : { 3, 5, 77, 159 })
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (&entries[i]);
        EXPECT_EQ (std::count (bytes, bytes + sizeof (ConnectTestEntry), 0), (long) sizeof (ConnectTestEntry)) << "entry " << i;
    }

    EXPECT_EQ (entries[6].ownerToken, keptToken);
    EXPECT_EQ (entries[6].consoleId, 9u);
    EXPECT_EQ (retired()->pending, 0);

    for (auto slot : retired()->retiredTokens)
        EXPECT_EQ (slot, 0u);
}

TEST_F (DirectoryLockTest, RetirementSlotsRunOutAfterOneHundredSixty)
{
    // Fills every retirement slot; one more post fails, as does a post to no block, until an
    // acquisition drains the slots.
    for (int i = 0; i < retirementSlots; ++i)
        ASSERT_TRUE (postRetirement (retired(), composeOwnerToken (currentProcessId(), 100u + (unsigned) i)));

    EXPECT_FALSE (postRetirement (retired(), composeOwnerToken (currentProcessId(), 7)));
    EXPECT_FALSE (postRetirement (nullptr, composeOwnerToken (currentProcessId(), 7)));

    DirectoryLock lock (directory(), retired());
    ASSERT_TRUE (lock.acquired());
    EXPECT_TRUE (postRetirement (retired(), composeOwnerToken (currentProcessId(), 7))) << "drained slots are free again";
}

TEST_F (DirectoryLockTest, NeverTwoHoldersAmongContendingProcesses)
{
    constexpr int peerCount = 6;
    // Six peers run lock-stress at once, each answering "done", its acquisition count, then its
    // violation count.
    constexpr long acquisitionsEach = 50;
    auto peers = startPeers (peerCount);

    for (auto& peer : peers)
        for (const char* kind : { "connect", "retirement" })
            ASSERT_EQ (replyWord (velmor::testing::openInPeer (*peer, kind)), "opened");

    for (auto& peer : peers)
        peer->send ("lock-stress " + std::to_string (acquisitionsEach));

    for (auto& peer : peers)
    {
        const auto reply = peer->readLine (velmor::testing::stateTimeoutMs).value_or ("");
        ASSERT_EQ (replyWord (reply), "done") << reply;
        EXPECT_EQ (replyWord (reply, 1), std::to_string (acquisitionsEach));
        EXPECT_EQ (replyWord (reply, 2), "0") << "violations";
    }

    // Every holder counted once, with a plain read-modify-write: overlapping
    // holders would have lost counts.
    EXPECT_EQ (stressCounter(), static_cast<std::uint64_t> (peerCount * acquisitionsEach));
    // Every peer released its last acquisition, so the word is back to 0.
    EXPECT_EQ (loadWord (directory()->lockWord), 0u);
}

TEST_F (DirectoryLockTest, NeverTwoHoldersWhileHoldersAreKilledAtRandom)
{
    // Holders are killed at random moments, inside the lock or outside it,
    // a fixed number of times; between two kills the holders enter the lock
    // a few times, so every kill lands in a running contest however slowly
    // the machine runs it.
    constexpr int peerCount = 6;
    constexpr int killCount = 8;

    std::vector<std::unique_ptr<PeerProcess>> peers;
    std::vector<std::unique_ptr<PeerProcess>> killed;
    // A fixed seed makes the kill points and victims repeat from run to run.
    std::mt19937 random (20261214);

    const auto startRunning = [this]
    {
        auto peer = startLockingPeer();
        peer->send ("lock-stress-until-stopped");
        return peer;
    };

    for (int i = 0; i < peerCount; ++i)
        peers.push_back (startRunning());

    int kills = 0;

    while (kills < killCount)
    {
        // Targets 1 to 8 lock entries beyond the current count and waits for them, so each kill
        // lands while the contest is running.
        const auto target = loadWord (stressCounter()) + std::uniform_int_distribution<std::uint64_t> (1, 8) (random);

        if (! velmor::testing::waitUntil ([&] { return loadWord (stressCounter()) >= target; }))
        {
            // The stop flag is raised before FAIL so the surviving peers end their loops.
            storeWord (stressStopFlag(), std::uint64_t { 1 });
            FAIL() << "the holders stopped taking the lock after " << kills << " of " << killCount
                   << " kills (no entry for " << velmor::testing::stateTimeoutMs / 1000 << " s)";
        }

        // The killed peer is moved into killed to await its exit later, and its vacated place gets
        // a freshly started peer.
        auto& victim = peers[std::uniform_int_distribution<std::size_t> (0, peers.size() - 1) (random)];
        victim->kill();
        killed.push_back (std::move (victim));
        ++kills;
        victim = startRunning();
    }

    // Ends the until-stopped runs; each surviving peer then reports "done" with its violation
    // count.
    storeWord (stressStopFlag(), std::uint64_t { 1 });

    for (auto& peer : peers)
    {
        const auto reply = peer->readLine (velmor::testing::stateTimeoutMs).value_or ("");
        ASSERT_EQ (replyWord (reply), "done") << reply;
        EXPECT_EQ (replyWord (reply, 2), "0") << "violations";
    }

    // Whatever a killed holder left behind, the lock is still usable.
    for (auto& peer : killed)
        ASSERT_TRUE (peer->waitForExit().has_value());

    // Any value a killed holder left is taken over, so a lock with a 5 ms wait still succeeds.
    DirectoryLock lock (directory(), retired(), 5);
    EXPECT_TRUE (lock.acquired());
}

TEST_F (DirectoryLockTest, ThreadsOfOneProcessSeeEachOthersWorkUnderTheLock)
{
    // Threads of one process share the lock value, so each waits for the
    // others like a contender from elsewhere; the acquire and release of the
    // lock word order the plain accesses made under it (checked by the
    // thread sanitizer build).
    constexpr int threadCount = 4, perThread = 300;
    // Plain long, touched only while the lock is held, so a lost count shows overlap.
    long counter = 0;
    std::atomic<int> acquired { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back ([&]
                              {
                                  for (int done = 0; done < perThread;)
                                  {
                                      DirectoryLock lock (directory(), retired());

                                      if (! lock.acquired())
                                      {
                                          // A failed wait records a timeout; forgetting it keeps
                                          // the retry from becoming one attempt inside the window.
                                          DirectoryLock::forgetLastTimeout();
                                          continue;
                                      }

                                      ++counter;
                                      directory()->entries[10].consoleId += 1;
                                      ++done;
                                      acquired.fetch_add (1);
                                  }
                              });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (counter, threadCount * perThread);
    EXPECT_EQ (directory()->entries[10].consoleId, static_cast<std::uint64_t> (threadCount * perThread));
    EXPECT_EQ (loadWord (directory()->lockWord), 0u);
}

TEST_F (DirectoryLockTest, AHolderDyingWhileOthersWaitIsTakenOverWithinTheWait)
{
    auto holder = startLockingPeer();
    ASSERT_EQ (holder->request ("lock 5"), "acquired");

    bool acquired = false, tookOver = false;

    // A longer timeout than any site uses, so that the wait surely spans
    // the holder's death.
    std::thread waiter ([&]
                        {
                            // A wait of stateTimeoutMs, far beyond the 30 ms before the kill, so
                            // the holder dies while this lock is still waiting.
                            DirectoryLock lock (directory(), retired(), velmor::testing::stateTimeoutMs);
                            acquired = lock.acquired();
                            tookOver = lock.tookOverFromDeadHolder();
                        });

    // The pause lets the waiter start waiting before the kill, so the take-over happens inside the
    // wait rather than at its first attempt.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    holder->kill();
    waiter.join();

    EXPECT_TRUE (acquired);
    EXPECT_TRUE (tookOver);
}
