// The audio thread's side of the console link under load: it must take no
// lock and allocate nothing, and must never touch a membership the message
// thread has freed. Its sanitized builds (console_audio_tests_tsan and _asan)
// are what prove the generation rule; the plain build still checks the lock
// and allocation counts.

#include "lock_watch.h"
#include "support/console/console_test_fixture.h"

#include "velmor/console/connection.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <thread>
#include <vector>

// The sanitizer variants of these tests bring their own allocator and count
// nothing.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define VELMOR_COUNT_ALLOCATIONS 1
#include "support/allocation/allocation_counter.h"
#endif

using namespace velmor::console;
using velmor::testing::ConsoleTest;
using velmor::testing::LockWatch;
using velmor::testing::locksTakenWhileWatched;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t consoleA = 0xa1;
constexpr std::uint64_t consoleB = 0xb2;

// What the stress run must do at the least: blocks on each audio thread and
// membership changes on the message thread. It ends only once all three
// counts are reached, however slowly a loaded machine runs it; setting
// VELMOR_STRESS_SECONDS (1..60) keeps it going at least that long for
// longer runs by hand.
constexpr long stressBlocks = 200;
constexpr long stressJoins = 200;

std::chrono::seconds stressMinimumDuration()
{
    if (const char* text = std::getenv ("VELMOR_STRESS_SECONDS"))
        if (const int seconds = std::atoi (text); seconds >= 1 && seconds <= 60)
            return std::chrono::seconds (seconds);

    return std::chrono::seconds (0);
}

// What a channel strip's block frame does with the console, start to end.
void runChannelStripBlock (AudioSide& audio, float load, bool settled)
{
    const auto now = timing::millisecondCounter();
    const auto& block = audio.beginBlock (now);
    const auto tone = audio.readTone();

    if (block.original || ! block.toneLinkValid)
        audio.deactivateTelemetry();
    else
        audio.publishTelemetry (tone.aliveAmount > 0.5f, load, now);

    [[maybe_unused]] const auto reading = audio.readTelemetry (now);
    audio.acknowledgeCompare (settled, now);
    audio.endBlock();
}

// What a mix bus's block frame does with the console.
void runMixBusBlock (AudioSide& audio)
{
    const auto now = timing::millisecondCounter();
    audio.beginBlock (now);
    [[maybe_unused]] const auto reading = audio.readTelemetry (now);
    audio.endBlock();
}

// A channel strip and a mix bus in console A, two plug-in instances of one
// host process.
struct StripAndBus
{
    StripAndBus() { joined = bus.joinConsole (consoleA) && pre.joinConsole (consoleA); }

    Connection pre { false, {} };
    Connection bus { true, {} };
    bool joined = false;
};

// Simulated audio threads, one per instance: a block every 1 to 3 ms,
// watched for locks from the start to the end of each block only.
class WatchedAudioThreads
{
public:
    explicit WatchedAudioThreads (std::initializer_list<Connection*> instances)
    {
        unsigned seed = 1;

        for (auto* instance : instances)
        {
            auto& blocks = *counts.emplace_back (std::make_unique<std::atomic<long>> (0));
            threads.emplace_back ([this, instance, &blocks, s = seed++]
            {
                std::minstd_rand random (s);

                while (! stopping.load())
                {
                    {
                        LockWatch watch;

                        if (instance->isBus())
                            runMixBusBlock (instance->audioSide());
                        else
                            runChannelStripBlock (instance->audioSide(), static_cast<float> (random() % 200) / 100.0f, random() % 4 != 0);
                    }

                    blocks.fetch_add (1);
                    std::this_thread::sleep_for (std::chrono::microseconds (1000 + random() % 2000));
                }
            });
        }
    }

    ~WatchedAudioThreads() { stop(); }

    void stop()
    {
        stopping = true;

        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    }

    // The blocks run by the thread that ran fewest.
    long fewestBlocks() const
    {
        long fewest = std::numeric_limits<long>::max();

        for (auto& count : counts)
            fewest = std::min (fewest, count->load());

        return fewest;
    }

    // Waits until every thread has run `more` blocks beyond `blocks`; false
    // when one ran none for a whole state timeout (stuck, however slow the
    // machine).
    bool waitForBlocks (long blocks) const
    {
        auto lastProgress = Clock::now();
        long seen = fewestBlocks();

        while (seen < blocks)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (500));

            if (const auto now = fewestBlocks(); now != seen)
            {
                seen = now;
                lastProgress = Clock::now();
            }
            else if (Clock::now() - lastProgress > std::chrono::milliseconds (velmor::testing::stateTimeoutMs))
            {
                return false;
            }
        }

        return true;
    }

private:
    std::atomic<bool> stopping { false };
    std::vector<std::unique_ptr<std::atomic<long>>> counts;
    std::vector<std::thread> threads;
};
} // namespace

TEST (LockWatch, CountsTheLocksAWatchedThreadTakes)
{
    std::mutex mutex;
    std::shared_mutex shared;
    juce::CriticalSection section;
    juce::WaitableEvent event;
    const auto before = locksTakenWhileWatched();

    {
        const std::lock_guard<std::mutex> unwatched (mutex);
    }

    EXPECT_EQ (locksTakenWhileWatched(), before) << "an unwatched thread is not counted";

    {
        LockWatch watch;
        { const std::lock_guard<std::mutex> guard (mutex); }
        { const std::shared_lock<std::shared_mutex> guard (shared); }
        { const juce::ScopedLock guard (section); }
        event.wait (1); // a timed wait on a condition
    }

    EXPECT_GE (locksTakenWhileWatched() - before, 4);
}

TEST_F (ConsoleTest, AudioThreadsTakeNoLockWhileMembershipsChangeUnderThem)
{
    StripAndBus console;
    ASSERT_TRUE (console.joined);
    auto& pre = console.pre;
    auto& bus = console.bus;

    const auto locksBefore = locksTakenWhileWatched();
    WatchedAudioThreads audio { &pre, &bus };

    // The message thread: joins, leaves, maintains, asks, switches the
    // console's side and changes the tone.
    long joins = 0;
    std::minstd_rand random (3);
    const std::uint64_t consoles[] = { 0, consoleA, consoleB };
    const auto runsUntil = Clock::now() + stressMinimumDuration();
    // A safety net only: an audio thread that runs no block for a whole
    // state timeout is stuck, however slow the machine.
    const auto stuckAfter = std::chrono::milliseconds (velmor::testing::stateTimeoutMs);
    auto lastProgress = Clock::now();
    long blocksSeen = 0;

    while (audio.fewestBlocks() < stressBlocks || joins < stressJoins || Clock::now() < runsUntil)
    {
        if (const auto blocks = audio.fewestBlocks(); blocks != blocksSeen)
        {
            blocksSeen = blocks;
            lastProgress = Clock::now();
        }
        else if (Clock::now() - lastProgress > stuckAfter)
        {
            ADD_FAILURE() << "an audio thread ran no block for " << velmor::testing::stateTimeoutMs / 1000 << " s: "
                          << blocks << " blocks, " << joins << " joins";
            break;
        }

        pre.joinConsole (consoles[random() % 3]);
        ++joins;

        switch (random() % 6)
        {
            case 0: pre.maintain(); break;
            case 1: bus.maintain(); break;
            case 2: pre.isConsoleAvailable(); break;
            case 3: bus.setCompareState (random() % 2 == 0); break;
            case 4: bus.getPreActivity(); break;
            default: bus.setTone (static_cast<float> (random() % 30), static_cast<float> (random() % 5)); break;
        }

        if (random() % 16 == 0)
            bus.joinConsole (random() % 2 == 0 ? consoleA : consoleB);

        std::this_thread::sleep_for (std::chrono::microseconds (random() % 1500));
    }

    audio.stop();
    pre.audioSide().releaseEntries();
    bus.audioSide().releaseEntries();

    EXPECT_EQ (locksTakenWhileWatched() - locksBefore, 0) << "an audio block took a lock";
}

// Another process of the user removes the blocks' files and creates new ones
// under the same names, again and again, while the audio threads read the
// blocks and a host thread sets the mix bus's tone; maintenance moves both
// instances to the new blocks each time. Nothing on those threads may take a
// lock, and nothing may be unmapped under them (the sanitized builds).
TEST_F (ConsoleTest, AudioThreadsTakeNoLockWhileTheirBlocksAreReplacedUnderThem)
{
    VELMOR_SKIP_WITHOUT_BLOCK_FILES();
    constexpr int replacements = 40;
    const auto locksBefore = locksTakenWhileWatched();
    StripAndBus console;
    ASSERT_TRUE (console.joined);
    auto& pre = console.pre;
    auto& bus = console.bus;
    WatchedAudioThreads audio { &pre, &bus };

    // The host's automation thread sets the tone, lock-free too.
    std::atomic<bool> stopTone { false };
    std::thread automation ([&]
    {
        for (int i = 0; ! stopTone.load(); ++i)
        {
            {
                LockWatch watch;
                bus.setTone (static_cast<float> (i % 24), static_cast<float> (i % 4));
            }

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int i = 0; i < replacements; ++i)
    {
        ASSERT_EQ (replaceBlockFiles(), 7);
        // Some blocks run in the blocks left behind before maintenance notices.
        ASSERT_TRUE (audio.waitForBlocks (audio.fewestBlocks() + 2)) << "an audio thread stopped";
        pre.maintain();
        bus.maintain();
    }

    ASSERT_TRUE (audio.waitForBlocks (stressBlocks)) << "an audio thread stopped";
    stopTone = true;
    automation.join();
    audio.stop();

    // The instances meet in the blocks now at the names, where a channel
    // strip made afterwards finds them: both channel strips read the mix
    // bus's tone there.
    Connection late (false, {});
    ASSERT_TRUE (late.joinConsole (consoleA));
    bus.setTone (6.0f, 2.0f);
    ToneValues tone, lateTone;
    const bool met = velmor::testing::waitUntil ([&]
    {
        for (auto* instance : { &pre, &bus, &late })
            instance->maintain();

        runMixBusBlock (bus.audioSide());
        runChannelStripBlock (pre.audioSide(), 0.5f, true);
        runChannelStripBlock (late.audioSide(), 0.5f, true);
        tone = pre.audioSide().readTone();
        lateTone = late.audioSide().readTone();
        return pre.audioSide().block().toneLinkValid && late.audioSide().block().toneLinkValid;
    });

    EXPECT_TRUE (met) << "the channel strips and the mix bus do not meet in the new blocks";
    EXPECT_EQ (tone.preDriveDb, 6.0f);
    EXPECT_EQ (tone.aliveAmount, 2.0f);
    EXPECT_EQ (lateTone.preDriveDb, 6.0f);
    EXPECT_EQ (lateTone.aliveAmount, 2.0f);
    late.audioSide().releaseEntries();
    EXPECT_FALSE (pre.isLinkDamaged());
    EXPECT_FALSE (bus.isLinkDamaged());
    pre.audioSide().releaseEntries();
    bus.audioSide().releaseEntries();

    EXPECT_EQ (locksTakenWhileWatched() - locksBefore, 0) << "an audio block or a tone change took a lock";
}

#if VELMOR_COUNT_ALLOCATIONS
TEST_F (ConsoleTest, AudioBlocksAllocateNothing)
{
    Connection pre (false, {});
    Connection other (false, {});
    Connection bus (true, {});
    ASSERT_TRUE (bus.joinConsole (consoleA));
    ASSERT_TRUE (pre.joinConsole (consoleA));
    ASSERT_TRUE (other.joinConsole (consoleA));

    // One block each first: adopting a membership is part of what is counted
    // below too (the join in between), but the first use of the clock may
    // set up state of its own.
    runChannelStripBlock (pre.audioSide(), 0.5f, true);
    runMixBusBlock (bus.audioSide());
    ASSERT_TRUE (pre.joinConsole (consoleB));

    // Counted on this thread, the audio thread here: the console's maintenance
    // thread allocates when it runs, which may be during these blocks.
    nam::test::CountAllocations allocations (nam::test::CountAllocations::Scope::thisThread);

    for (int i = 0; i < 50; ++i)
    {
        runChannelStripBlock (pre.audioSide(), 0.1f * static_cast<float> (i % 10), i % 3 != 0);
        runChannelStripBlock (other.audioSide(), 0.3f, true);
        runMixBusBlock (bus.audioSide());
        bus.setTone (static_cast<float> (i % 24), 1.0f); // the mix bus's listener, lock-free too
    }

    pre.audioSide().releaseEntries();
    EXPECT_EQ (allocations.stop(), 0);
}

TEST_F (ConsoleTest, AudioBlocksAllocateNothingInBlocksOpenedAgain)
{
    VELMOR_SKIP_WITHOUT_BLOCK_FILES();
    StripAndBus console;
    ASSERT_TRUE (console.joined);
    auto& pre = console.pre;
    auto& bus = console.bus;
    runChannelStripBlock (pre.audioSide(), 0.5f, true);
    runMixBusBlock (bus.audioSide());

    // The blocks replaced under both, and moved to by maintenance: the blocks
    // counted below adopt the console joined again and read the new blocks,
    // where a channel strip made afterwards meets the mix bus.
    ASSERT_EQ (replaceBlockFiles(), 7);
    Connection late (false, {});
    ASSERT_TRUE (late.joinConsole (consoleA));
    runChannelStripBlock (late.audioSide(), 0.5f, true);
    bus.maintain();
    pre.maintain();
    bus.setTone (6.0f, 2.0f);

    // Counted on this thread, the audio thread here: the console's maintenance
    // thread allocates when it runs, which may be during these blocks.
    nam::test::CountAllocations allocations (nam::test::CountAllocations::Scope::thisThread);

    for (int i = 0; i < 50; ++i)
    {
        runChannelStripBlock (pre.audioSide(), 0.1f * static_cast<float> (i % 10), i % 3 != 0);
        runChannelStripBlock (late.audioSide(), 0.3f, true);
        runMixBusBlock (bus.audioSide());
    }

    const auto tone = pre.audioSide().readTone();
    const auto lateTone = late.audioSide().readTone();
    EXPECT_EQ (allocations.stop(), 0);
    EXPECT_EQ (tone.preDriveDb, 6.0f) << "the channel strip does not read the mix bus in the new blocks";
    EXPECT_EQ (lateTone.preDriveDb, 6.0f) << "a channel strip made afterwards does not meet the mix bus";
    pre.audioSide().releaseEntries();
    late.audioSide().releaseEntries();
}
#endif
