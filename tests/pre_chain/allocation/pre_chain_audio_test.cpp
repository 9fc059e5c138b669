// A full channel-strip block, console link included, takes no lock and
// allocates nothing, at block sizes up to the prepared size and above it,
// while circuit, quality, bypass, compare and tone change under it.

#include "lock_watch.h"
#include "support/allocation/allocation_counter.h"

#include "../strip_harness.h"
#include "support/temporary_namespace.h"

#include "velmor/console/connection.h"

#include <gtest/gtest.h>


using namespace velmor::pre;
using namespace velmor::pre::test;
using velmor::testing::LockWatch;
using velmor::testing::locksTakenWhileWatched;


TEST (ChannelStripBlock, TakesNoLockAndAllocatesNothing)
{
    TemporaryNamespace space;
    ASSERT_FALSE (space.root.empty());

    // Both connections join the same console id, so the strip's audio side sees the compare state
    // the bus sets.
    velmor::console::Connection pre (false, {});
    velmor::console::Connection bus (true, {});
    ASSERT_TRUE (bus.joinConsole (0xa1));
    ASSERT_TRUE (pre.joinConsole (0xa1));
    bus.setTone (6.0f, 2.0f);

    constexpr double rate = 48000.0;
    constexpr int prepared = 512;
    Strip strip;
    strip.parameters.mixPercent = 70.0f;
    strip.parameters.lowCutEnabled = true;
    strip.prepare (rate, prepared);

    // At 2048 samples, this one buffer fits the largest block in sizes, and every block is a view
    // into it.
    juce::AudioBuffer<float> buffer (2, 4 * prepared);
    const auto input = kicks (rate, 1.0, 0.5f);
    long position = 0;

    const auto runBlock = [&] (int n)
    {
        // This constructor refers to the existing channel pointers instead of copying samples.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, input[static_cast<size_t> (c)][static_cast<size_t> ((position + i) % static_cast<long> (input[0].size()))]);
        position += n;
        strip.frame.process (block, strip.bypassed, strip.chain, strip.parameters, &pre.audioSide());
    };

    // The first blocks settle the runners and the console's first reads.
    for (int i = 0; i < 40; ++i)
        runBlock (prepared);

    // The sizes cover one sample, a small block, exactly the prepared size, one above it, four
    // times it and an odd size. Over 240 steps, each size comes up 40 times.
    const int sizes[] { 1, 64, prepared, prepared + 1, 4 * prepared, 333 };
    const auto locksBefore = locksTakenWhileWatched();
    long allocations = 0;
    for (int step = 0; step < 240; ++step)
    {
        // Within each round of 40 steps, one change falls every 5 steps. The 240 steps give six
        // rounds, so each change happens six times.
        switch (step % 40)
        {
            // Over the six rounds, (step / 40) % 8 gives circuits 0 to 5.
            case 5: strip.parameters.model = static_cast<float> ((step / 40) % 8); break;
            // Writing 1 - q swaps the values 0 and 1.
            case 10: strip.parameters.realtimeQuality = 1.0f - strip.parameters.realtimeQuality; break;
            case 15: strip.parameters.eco = ! strip.parameters.eco; break;
            case 20: strip.bypassed = ! strip.bypassed; break;
            // This is true at steps 25, 105 and 185 and false at 65, 145 and 225, so compare
            // alternates on and off.
            case 25: bus.setCompareState (step % 80 == 25); break;
            case 30: strip.parameters.gainMatch = ! strip.parameters.gainMatch; break;
            case 35: strip.parameters.lowCutEnabled = ! strip.parameters.lowCutEnabled; break;
            default: break;
        }

        const int n = sizes[static_cast<size_t> (step) % std::size (sizes)];
        nam::test::CountAllocations counter;
        {
            LockWatch watch;
            runBlock (n);
        }
        // stop() gives the count since the counter was made. Summing it covers the block fill as
        // well as the strip.
        allocations += counter.stop();
    }

    EXPECT_EQ (allocations, 0) << "a channel-strip block allocated";
    EXPECT_EQ (locksTakenWhileWatched() - locksBefore, 0) << "a channel-strip block took a lock";
    // Runs after the last block, once no more audio reads the entries.
    pre.audioSide().releaseEntries();
}
