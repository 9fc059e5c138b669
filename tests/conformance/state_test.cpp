// State chunks as a host uses them: saved with a project, restored into a
// new instance, or restored into an instance that is playing.
#include "conformance/conformance_fixture.h"

#include <random>

namespace velmor::conformance
{
namespace
{
using StateTest = ConformanceTest;

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

// The same settings: the same texts, and, where both values come from the
// plug-in (not from a host's unsnapped write), the same values.
void expectSameParameters (juce::AudioPluginInstance& expected, juce::AudioPluginInstance& actual, bool sameValues)
{
    const auto wanted = testing::ownParameters (expected);
    const auto got = testing::ownParameters (actual);
    ASSERT_EQ (wanted.size(), got.size());
    for (int i = 0; i < wanted.size(); ++i)
    {
        SCOPED_TRACE (wanted[i]->getName (100));
        EXPECT_EQ (got[i]->getCurrentValueAsText(), wanted[i]->getCurrentValueAsText());
        if (sameValues)
        {
            EXPECT_EQ (got[i]->getValue(), wanted[i]->getValue());
        }
    }
}

TEST_P (StateTest, ANewInstanceRestoredFromAStateHasTheSameParametersAndOutput)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    for (unsigned seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE (seed);
        auto source = createInstance (rate, block);
        ASSERT_NE (source, nullptr);
        testing::setRandomValues (*source, seed);
        const auto state = stateOf (*source);
        ASSERT_GT (state.getSize(), 0u);

        auto target = createInstance (rate, block);
        ASSERT_NE (target, nullptr);
        target->setStateInformation (state.getData(), (int) state.getSize());
        expectSameParameters (*source, *target, false);

        // The same input through both gives the same output, sample for sample.
        const auto input = programme (2, (int) rate, rate, seed);
        ASSERT_TRUE (prepare (*source, rate, block));
        ASSERT_TRUE (prepare (*target, rate, block));
        const auto fromSource = render (*source, input, { block });
        const auto fromTarget = render (*target, input, { block });
        ASSERT_EQ (firstNonFinite (fromSource), -1);
        EXPECT_EQ (firstDifference (fromSource, fromTarget), -1);

        // Saving the restored instance gives the same values once more.
        auto third = createInstance (rate, block);
        ASSERT_NE (third, nullptr);
        const auto again = stateOf (*target);
        third->setStateInformation (again.getData(), (int) again.getSize());
        expectSameParameters (*target, *third, true);
    }
}

// The audio thread plays on while the host restores states on its own
// thread, as hosts do when a project loads a preset during playback.
TEST_P (StateTest, RestoringIntoAPlayingInstanceKeepsItPlaying)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    std::vector<juce::MemoryBlock> states;
    for (unsigned seed : { 11u, 12u, 13u, 14u })
    {
        auto source = createInstance (rate, block);
        ASSERT_NE (source, nullptr);
        testing::setRandomValues (*source, seed);
        states.push_back (stateOf (*source));
    }
    std::unique_ptr<juce::AudioPluginInstance> expected = createInstance (rate, block);
    ASSERT_NE (expected, nullptr);
    expected->setStateInformation (states.back().getData(), (int) states.back().getSize());

    auto instance = createInstance (rate, block);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (prepare (*instance, rate, block));

    {
        BackgroundPlayer playing (*instance, rate, block);
        // Each restore lands between blocks that are really played.
        for (int round = 0; round < 3; ++round)
            for (const auto& state : states)
            {
                instance->setStateInformation (state.getData(), (int) state.getSize());
                EXPECT_TRUE (playing.waitForBlocks (4));
            }
        EXPECT_EQ (playing.nonFiniteSamples(), 0);
    }
    expectSameParameters (*expected, *instance, true);
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Conformance, StateTest, ::testing::ValuesIn (moduleCases()), ModuleCaseName());
} // namespace
} // namespace velmor::conformance
