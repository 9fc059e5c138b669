#pragma once

#include "support/console/console_test_fixture.h"
#include "velmor/bus/processor/velmor_bus_processor.h"

#include "velmor/console/connection.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace velmor::testing
{
// A console namespace of the test's own, and JUCE's message manager on the
// test thread. No message loop runs, so the processors' timers never fire by
// themselves: tests call timerCallback where a tick is wanted.
class BusProcessorTest : public ConsoleTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The plain (raw) value of a parameter.
    static float value (const VelmorBusAudioProcessor& processor, const char* id);

    // A host-style write of a plain value.
    static void set (VelmorBusAudioProcessor& processor, const char* id, float plainValue);

    // The Pre Drive and alive amount a channel strip joined to the bus's
    // console reads, as its block frame reads them.
    static console::ToneValues toneSeenByAStrip (const VelmorBusAudioProcessor& bus);

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
};

juce::MemoryBlock saveState (VelmorBusAudioProcessor& processor);
void loadState (VelmorBusAudioProcessor& processor, const juce::MemoryBlock& chunk);

// A chunk made from an XML text, framed like JUCE's binary XML.
juce::MemoryBlock chunkFromXml (const juce::String& xml);
} // namespace velmor::testing
