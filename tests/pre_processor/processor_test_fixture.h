#pragma once

#include "support/console/console_test_fixture.h"
#include "velmor/pre/processor/velmor_pre_processor.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace velmor::testing
{
// A console namespace of the test's own, and JUCE's message manager on the
// test thread. No message loop runs, so the processors' timers never fire by
// themselves: tests call timerCallback where a tick is wanted.
class ProcessorTest : public ConsoleTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    static std::unique_ptr<VelmorPreAudioProcessor> makeProcessor();

    // The plain (raw) value of a parameter.
    static float value (const VelmorPreAudioProcessor& processor, const char* id);

    // A host-style write of a plain value (no notification needed).
    static void set (VelmorPreAudioProcessor& processor, const char* id, float plainValue);

    // Runs `count` timer ticks.
    static void tick (VelmorPreAudioProcessor& processor, int count = 1);

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
};

// The state chunk of a processor, as the host would store it.
juce::MemoryBlock saveState (VelmorPreAudioProcessor& processor);

// A chunk made from an XML text, framed like JUCE's binary XML.
juce::MemoryBlock chunkFromXml (const juce::String& xml);
} // namespace velmor::testing
