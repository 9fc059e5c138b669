// The timer runs on a message thread of its own (as JUCE's VST3 wrapper runs
// it on Linux until an editor is attached) while the host thread saves and
// restores state, renames the track and destroys processors. Built also
// under ThreadSanitizer.
#include "pre/processor/mix_link_registry.h"
#include "common/test_hooks/audio_path_access.h"
#include "velmor/pre/processor/velmor_pre_processor.h"
#include "support/message_thread_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmor::testing
{
namespace
{
using TimerThreadsTest = MessageThreadTest;

TEST_F (TimerThreadsTest, StateAndTrackCallsFromTheHostThreadRunBesideTheTimer)
{
    constexpr std::uint64_t console = 0x7e57;
    auto owner = std::make_unique<VelmorPreAudioProcessor>();
    auto& pre = *owner;
    ASSERT_TRUE (pre.selectConsole (console));

    // The chunk restored over and over leaves "mixlink" alone (no node), so
    // the timer's Dod Uduv writes show through it.
    juce::MemoryBlock reference;
    pre.getStateInformation (reference);
    auto xml = juce::AudioProcessor::getXmlFromBinary (reference.getData(), (int) reference.getSize());
    xml->removeChildElement (xml->getChildByAttribute ("id", "mixlink"), true);
    reference.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, reference);

    // Each round hands the timer a pending Dod Uduv value and hammers the
    // host calls until the timer has applied it.
    constexpr int rounds = 20;
    int calls = 0;
    const auto deadline = Clock::now() + patience;

    for (int round = 0; round < rounds; ++round)
    {
        set (pre, "mixlink", 0.0f);
        velmor::pre::MixLinkRegistry::instance().setGroupLinked (true, console);

        while (value (pre, "mixlink") < 0.5f)
        {
            ASSERT_LT (Clock::now(), deadline) << "the timer stopped applying Dod Uduv after " << round << " rounds";

            juce::MemoryBlock saved;
            pre.getStateInformation (saved);
            pre.setStateInformation (reference.getData(), (int) reference.getSize());

            juce::AudioProcessor::TrackProperties properties;
            properties.name = "Track " + juce::String (calls % 7);
            pre.updateTrackProperties (properties);
            ++calls;

            // A mutex need not be fair: leave the timer a moment to take it.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    EXPECT_EQ (pre.getCurrentConsoleId(), console);
    EXPECT_GE (calls, rounds);
    destroyAsTheHostWrapperDoes (owner);
}

TEST_F (TimerThreadsTest, ProcessorsAreDestroyedWhileTheirTimersRun)
{
    constexpr int instances = 30;

    for (int i = 0; i < instances; ++i)
    {
        auto pre = std::make_unique<VelmorPreAudioProcessor>();
        const auto deadline = Clock::now() + patience;

        // A finished gain match is consumed by the first tick: the timer runs.
        velmor::AudioPathAccess::gainMatch (*pre).done = true;
        while (velmor::AudioPathAccess::gainMatch (*pre).done.load())
        {
            ASSERT_LT (Clock::now(), deadline) << "no timer tick for instance " << i;
            std::this_thread::yield();
        }

        // Destroyed at once, often while its next tick is due.
        velmor::AudioPathAccess::gainMatch (*pre).done = true;
        destroyAsTheHostWrapperDoes (pre);
    }
}
} // namespace
} // namespace velmor::testing
