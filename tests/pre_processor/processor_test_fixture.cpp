/*
 * Implements the processor test fixture. SetUp starts the console fixture and then JUCE's GUI
 * initialiser, and TearDown undoes them in reverse order. The static helpers create processors,
 * read and write plain parameter values, and run timer ticks by hand. Two free functions build
 * state chunks, either from a processor or from XML text.
 */
#include "processor_test_fixture.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <limits>

namespace velmor::testing
{
void ProcessorTest::SetUp()
{
    ConsoleTest::SetUp();
    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

void ProcessorTest::TearDown()
{
    juceInitialiser.reset();
    ConsoleTest::TearDown();
}

std::unique_ptr<VelmorPreAudioProcessor> ProcessorTest::makeProcessor()
{
    return std::make_unique<VelmorPreAudioProcessor>();
}

float ProcessorTest::value (const VelmorPreAudioProcessor& processor, const char* id)
{
    return processor.getParameterValue (id, std::numeric_limits<float>::quiet_NaN());
}

void ProcessorTest::set (VelmorPreAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.findParameter (id);
    // convertTo0to1 turns the plain value into the normalised form that setValueNotifyingHost
    // expects; the id must exist, since the result of findParameter is dereferenced.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void ProcessorTest::tick (VelmorPreAudioProcessor& processor, int count)
{
    for (int i = 0; i < count; ++i)
        processor.timerCallback();
}

juce::MemoryBlock saveState (VelmorPreAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::MemoryBlock chunkFromXml (const juce::String& xml)
{
    juce::MemoryBlock block;
    const auto parsed = juce::parseXML (xml);
    // The text must be well-formed XML, because the parsed element is dereferenced without a
    // check.
    juce::AudioProcessor::copyXmlToBinary (*parsed, block);
    return block;
}
} // namespace velmor::testing
