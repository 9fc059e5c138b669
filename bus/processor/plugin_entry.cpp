#include "velmor/bus/editor/velmor_bus_editor.h"
#include "velmor/bus/processor/velmor_bus_processor.h"

// JUCE's VST3 wrapper creates the processor through this when the host
// creates the component; the processor makes its editor when the host opens
// the window.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new VelmorBusAudioProcessor();
    processor->setEditorFactory ([processor]() -> juce::AudioProcessorEditor* {
        return new VelmorBusAudioProcessorEditor (*processor);
    });
    return processor;
}
