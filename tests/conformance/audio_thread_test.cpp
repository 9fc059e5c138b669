// Blocks played through the host allocate nothing and take no lock of the
// plug-in's own, while the host changes parameters and the bypass switch
// between blocks and block sizes change. The allocation counter sees the
// whole process (the module included) but counts the audio thread only; the
// lock watch is interposed so that it sees the module's calls too.
#include "conformance/conformance_fixture.h"

#include "support/allocation/allocation_counter.h"
#include "lock_watch.h"

namespace velmor::conformance
{
namespace
{
using AudioThreadTest = ConformanceTest;

TEST_P (AudioThreadTest, BlocksThroughTheHostAllocateNothingAndTakeNoLockOfTheirOwn)
{
    constexpr double rate = 48000.0;
    constexpr int prepared = 512;
    auto instance = createInstance (rate, prepared);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (prepare (*instance, rate, prepared));
    const auto parameters = testing::ownParameters (*instance);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    const auto input = programme (2, (int) rate, rate);
    juce::AudioBuffer<float> buffer (2, prepared);
    juce::MidiBuffer midi;
    long position = 0;
    const auto fill = [&] (int n) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, input[(size_t) c][(size_t) ((position + i) % (long) input[0].size())]);
        position += n;
    };

    // Every parameter, then the bypass switch, changed to a new value between
    // blocks. The host hands each change to the plug-in with the next block.
    int changes = 0;
    const auto changeBefore = [&] (int step) {
        if (step % 4 != 0)
            return;
        const int which = (step / 4) % (parameters.size() + 1);
        auto* parameter = which < parameters.size() ? parameters[which] : bypass;
        // The gain-match switches stay off: a measurement ends on the
        // message thread.
        if (parameter->getName (100) == "Gain Match")
            return;
        const float value = parameter->getValue() < 0.5f ? 1.0f : 0.0f;
        parameter->setValue (value);
        ++changes;
    };

    // Settling: the first blocks after preparation, every change once.
    for (int step = 0; step < 4 * (parameters.size() + 1) * 2; ++step)
    {
        changeBefore (step);
        fill (prepared);
        instance->processBlock (buffer, midi);
    }

    const int sizes[] { prepared, 1, 64, prepared - 1, 333, prepared };
    changes = 0;
    long allocations = 0;
    const long locksBefore = velmor::testing::locksTakenWhileWatched();
    int blocks = 0;
    for (int step = 0; step < 4 * (parameters.size() + 1) * 2; ++step)
    {
        changeBefore (step);
        const int n = sizes[(size_t) step % std::size (sizes)];
        fill (n);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        {
            nam::test::CountAllocations counter (nam::test::CountAllocations::Scope::thisThread);
            velmor::testing::LockWatch watch;
            instance->processBlock (view, midi);
            allocations += counter.stop();
        }
        ++blocks;
    }
    const long locks = velmor::testing::locksTakenWhileWatched() - locksBefore;

    // JUCE's own VST3 wrapper (7.0.5) copies its input bus's channel map,
    // one small vector, in every block before the plug-in's code runs, and
    // holds the processor's callback lock around the block: one allocation
    // and one lock per block are JUCE's, and any of the plug-in's own would
    // come on top.
    EXPECT_EQ (allocations, blocks) << blocks << " blocks, " << changes << " parameter changes";
    EXPECT_EQ (locks, blocks) << blocks << " blocks, " << changes << " parameter changes";
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Conformance, AudioThreadTest, ::testing::ValuesIn (moduleCases()), ModuleCaseName());
} // namespace
} // namespace velmor::conformance
