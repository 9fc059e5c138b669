#include "velmor/pre/editor/velmor_pre_editor.h"
#include "velmor/pre/processor/velmor_pre_processor.h"

// JUCE's VST3 wrapper creates the processor through this when the host
// creates the component; the processor makes its editor when the host opens
// the window.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new VelmorPreAudioProcessor();
    processor->setEditorFactory ([processor]() -> juce::AudioProcessorEditor* {
        return new VelmorPreAudioProcessorEditor (*processor);
    });
    return processor;
}
