/*
 * Supports the bus processor tests. SetUp and TearDown wrap the console base fixture in a JUCE GUI
 * initialiser, while value and set read and write parameters in plain units. toneSeenByAStrip
 * joins a temporary strip-side connection to the bus's console and reads the tone of one audio
 * block. The free functions move processor state through memory blocks, and chunkFromXml builds a
 * state chunk from XML text.
 */
#include "bus_processor_fixture.h"

#include "velmor/console/timing.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <limits>

namespace velmor::testing
{
void BusProcessorTest::SetUp()
{
    ConsoleTest::SetUp();
    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

void BusProcessorTest::TearDown()
{
    juceInitialiser.reset();
    ConsoleTest::TearDown();
}

float BusProcessorTest::value (const VelmorBusAudioProcessor& processor, const char* id)
{
    // A NaN default makes an unknown id fail any numeric expectation instead of showing a
    // plausible value.
    return processor.getParameterValue (id, std::numeric_limits<float>::quiet_NaN());
}

void BusProcessorTest::set (VelmorBusAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.findParameter (id);
    // The plain value is converted to the 0..1 range before being set, and the host is notified.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

console::ToneValues BusProcessorTest::toneSeenByAStrip (const VelmorBusAudioProcessor& bus)
{
    console::Connection strip (false, {});
    EXPECT_TRUE (strip.joinConsole (bus.getCurrentConsoleId()));
    auto& audio = strip.audioSide();
    // The tone is read between beginBlock, stamped with the current millisecond counter, and
    // endBlock; releaseEntries then runs before the temporary connection goes out of scope.
    const auto& block = audio.beginBlock (console::timing::millisecondCounter());
    EXPECT_TRUE (block.toneLinkValid);
    const auto tone = audio.readTone();
    audio.endBlock();
    audio.releaseEntries();
    return tone;
}

juce::MemoryBlock saveState (VelmorBusAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void loadState (VelmorBusAudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

juce::MemoryBlock chunkFromXml (const juce::String& xml)
{
    juce::MemoryBlock block;
    const auto parsed = juce::parseXML (xml);
    juce::AudioProcessor::copyXmlToBinary (*parsed, block);
    return block;
}
} // namespace velmor::testing
