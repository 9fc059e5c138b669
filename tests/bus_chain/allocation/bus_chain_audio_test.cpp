// A full mix-bus block, console link included, takes no lock and allocates
// nothing, at block sizes up to the prepared size and above it, while drive,
// character, quality, breathe, bypass, compare and gain match change under it.

#include "lock_watch.h"
#include "support/allocation/allocation_counter.h"

#include "bus_chain/bus_harness.h"
#include "support/temporary_namespace.h"

#include "velmor/console/connection.h"

#include <gtest/gtest.h>

using namespace velmor::bus;
using namespace velmor::bus::test;
using velmor::testing::LockWatch;
using velmor::testing::locksTakenWhileWatched;

// Forty blocks of the prepared size run before any counting starts; only the 240 blocks after them
// are watched for locks and counted for allocations.
TEST (MixBusBlock, TakesNoLockAndAllocatesNothing)
{
    TemporaryNamespace space;
    ASSERT_FALSE (space.root.empty());

    velmor::console::Connection bus (true, {});
    velmor::console::Connection pre (false, {});
    // Both connections join the same console id; that shared console is how the bus comes to count
    // the strip as one live pre at the end.
    ASSERT_TRUE (bus.joinConsole (0xb1));
    ASSERT_TRUE (pre.joinConsole (0xb1));

    constexpr double rate = 48000.0;
    constexpr int prepared = 512;
    Bus mixBus;
    mixBus.parameters.breathe = 1.0f;
    mixBus.audio = &bus.audioSide();
    mixBus.prepare (rate, prepared);

    // Sized for the largest entry in sizes, 4 * prepared; each block below refers to this storage
    // rather than holding its own.
    juce::AudioBuffer<float> buffer (2, 4 * prepared);
    const auto input = kicks (rate, 1.0, 0.5f);
    long position = 0;

    const auto runBlock = [&] (int n)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, input[static_cast<size_t> (c)][static_cast<size_t> ((position + i) % static_cast<long> (input[0].size()))]);
        position += n;
        // A channel strip publishes its load for the bus to read.
        pre.audioSide().beginBlock (velmor::console::timing::millisecondCounter());
        pre.audioSide().publishTelemetry (true, 0.7f, velmor::console::timing::millisecondCounter());
        pre.audioSide().endBlock();
        mixBus.frame.process (block, mixBus.bypassed, mixBus.chain, mixBus.parameters, mixBus.audio);
    };

    for (int i = 0; i < 40; ++i)
        runBlock (prepared);

    const int sizes[] { 1, 64, prepared, prepared + 1, 4 * prepared, 333 };
    // Locks are compared as a difference from this count, so locks taken before the watched blocks
    // do not count.
    const auto locksBefore = locksTakenWhileWatched();
    long allocations = 0;
    for (int step = 0; step < 240; ++step)
    {
        // One change per 40-step cycle, at offsets 5 to 35; (step / 40) % 3 walks quality and
        // character through 0, 1, 2 over the six cycles, and the compare state goes on at steps
        // 25, 105 and 185 and off at 65, 145 and 225.
        switch (step % 40)
        {
            case 5: mixBus.parameters.drive = static_cast<float> ((step * 7) % 100); break;
            case 10: mixBus.parameters.realtimeQuality = static_cast<float> ((step / 40) % 3); break;
            case 15: mixBus.parameters.character = static_cast<float> ((step / 40) % 3); break;
            case 20: mixBus.bypassed = ! mixBus.bypassed; break;
            case 25: bus.setCompareState (step % 80 == 25); break;
            case 30: mixBus.parameters.gainMatch = ! mixBus.parameters.gainMatch; break;
            case 35: mixBus.parameters.sweetAmount = static_cast<float> ((step * 13) % 200); break;
            default: break;
        }

        // Six sizes in turn, each used 40 times over the 240 steps.
        const int n = sizes[static_cast<size_t> (step) % std::size (sizes)];
        nam::test::CountAllocations counter;
        {
            LockWatch watch;
            runBlock (n);
        }
        allocations += counter.stop();
    }

    EXPECT_EQ (allocations, 0) << "a mix-bus block allocated";
    EXPECT_EQ (locksTakenWhileWatched() - locksBefore, 0) << "a mix-bus block took a lock";
    EXPECT_EQ (mixBus.chain.getMeterReadings().livePreCount.load(), 1) << "the bus did not read the strip's telemetry";
    bus.audioSide().releaseEntries();
    pre.audioSide().releaseEntries();
}
