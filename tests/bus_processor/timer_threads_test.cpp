// The mix bus's timer runs on a message thread of its own (as JUCE's VST3
// wrapper runs it on Linux until an editor is attached) while the host
// thread plays audio, saves and restores state, renames the track and
// destroys processors. Built also under ThreadSanitizer.
#include "velmor/bus/processor/velmor_bus_processor.h"
#include "support/message_thread_fixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <limits>

namespace velmor::testing
{
namespace
{
using BusTimerThreadsTest = MessageThreadTest;

constexpr double rate = 8000.0;
constexpr int block = 400;

void prepare (VelmorBusAudioProcessor& bus)
{
    bus.setPlayConfigDetails (2, 2, rate, block);
    bus.prepareToPlay (rate, block);
}

// A second of programme: enough for a gain match to finish with a result.
void playASecond (VelmorBusAudioProcessor& bus)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < (int) rate / block; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.3f * std::sin (0.07f * (float) (b * block + i)));
        bus.processBlock (buffer, midi);
    }
}

// Waits until the timer has switched a finished gain match off.
::testing::AssertionResult timerSwitchesGainMatchOff (VelmorBusAudioProcessor& bus,
                                                      const std::function<void()>& whileWaiting = {})
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    for (;;)
    {
        // The host's calls run at least once, whenever the timer comes.
        if (whileWaiting)
            whileWaiting();
        if (bus.getParameterValue ("gainmatch", std::numeric_limits<float>::quiet_NaN()) <= 0.5f)
            break;
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << "the timer never applied the gain match";
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F (BusTimerThreadsTest, StateTrackAndAudioCallsFromTheHostThreadRunBesideTheTimer)
{
    auto owner = std::make_unique<VelmorBusAudioProcessor>();
    auto& bus = *owner;
    prepare (bus);

    // The chunk restored over and over has no "gainmatch" node, so it leaves
    // the switch to the timer.
    juce::MemoryBlock reference;
    bus.getStateInformation (reference);
    auto xml = juce::AudioProcessor::getXmlFromBinary (reference.getData(), (int) reference.getSize());
    xml->removeChildElement (xml->getChildByAttribute ("id", "gainmatch"), true);
    reference.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, reference);

    int calls = 0;
    for (int round = 0; round < 5; ++round)
    {
        set (bus, "gainmatch", 1.0f);
        playASecond (bus);
        ASSERT_TRUE (timerSwitchesGainMatchOff (bus, [&] {
            juce::MemoryBlock saved;
            bus.getStateInformation (saved);
            juce::AudioProcessor::TrackProperties properties;
            properties.name = "Bus " + juce::String (calls % 5);
            bus.updateTrackProperties (properties);
            ++calls;
        })) << "round " << round;
        bus.setStateInformation (reference.getData(), (int) reference.getSize());
    }

    EXPECT_GE (calls, 5);
}

TEST_F (BusTimerThreadsTest, ProcessorsAreDestroyedWhileTheirTimersRun)
{
    for (int i = 0; i < 10; ++i)
    {
        auto bus = std::make_unique<VelmorBusAudioProcessor>();
        prepare (*bus);
        set (*bus, "gainmatch", 1.0f);
        playASecond (*bus);
        ASSERT_TRUE (timerSwitchesGainMatchOff (*bus)) << "instance " << i;

        // Destroyed at once, often while its next tick is due.
        destroyAsTheHostWrapperDoes (bus);
    }
}
} // namespace velmor::testing
