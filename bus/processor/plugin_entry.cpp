#include "bus/processor/velmor_bus_processor.h"

// JUCE's VST3 wrapper creates the processor through this when the host
// creates the component.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmorBusAudioProcessor();
}
