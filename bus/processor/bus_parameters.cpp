#include "velmor/bus/processor/bus_parameters.h"

namespace velmor::bus
{
namespace
{
juce::AudioParameterFloatAttributes unit (const char* label)
{
    return juce::AudioParameterFloatAttributes().withLabel (label);
}

juce::NormalisableRange<float> linear (float start, float end, float interval)
{
    return { start, end, interval, 1.0f };
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::ParameterID& id, const char* name,
                                                        const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (id, name, choices, defaultIndex);
}
} // namespace

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::ParameterID& id, const juce::String& name,
                                                               juce::NormalisableRange<float> range, float defaultValue,
                                                               const juce::AudioParameterFloatAttributes& attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (id, name, range, defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::ParameterID& id, const juce::String& name,
                                                             bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (id, name, defaultValue);
}

void addBusQualityParameters (ParameterVector& parameters)
{
    const juce::StringArray qualities { "ECO", "NORMAL", "HIGH" };
    parameters.push_back (makeChoice ({ ids::realtimeQuality, 2 }, "Realtime Quality", qualities, 1));
    parameters.push_back (makeChoice ({ ids::bounceQuality, 2 }, "Bounce Quality", qualities, 2));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    ParameterVector parameters;

    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ids::drive, 1 }, "Bus Drive",
                                                                       linear (0.0f, 100.0f, 0.1f), 10.0f, unit (" %")));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ids::load, 1 }, "Console Load",
                                                                       linear (0.0f, 100.0f, 0.1f), 50.0f, unit (" %")));
    parameters.push_back (makeFloatParameter ({ ids::iron, 1 }, "Iron", linear (0.0f, 150.0f, 0.1f), 100.0f, unit (" %")));
    parameters.push_back (makeFloatParameter ({ ids::glue, 1 }, "Glue", linear (0.0f, 100.0f, 0.1f), 55.0f, unit (" %")));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ids::output, 1 }, "Output",
                                                                       linear (-12.0f, 12.0f, 0.1f), 0.0f, unit (" dB")));
    parameters.push_back (makeChoice ({ ids::character, 1 }, "Bus Character", { "OPEN", "IRON", "PUNCH" }, 0));
    parameters.push_back (makeBoolParameter ({ ids::alive, 1 }, "Alive", true));
    parameters.push_back (makeBoolParameter ({ ids::gainMatch, 1 }, "Gain Match", false));
    parameters.push_back (makeBoolParameter ({ ids::mixLink, 1 }, "Dod Uduv", true));
    parameters.push_back (makeBoolParameter ({ ids::sweet, 1 }, "Sweet", true));
    parameters.push_back (makeChoice ({ ids::meterView, 1 }, "Meter View", { "LEVEL", "LOUDNESS", "IMAGE" }, 0));

    addBusQualityParameters (parameters);

    parameters.push_back (makeChoice ({ ids::breathe, 3 }, "Console Breathe", { "OFF", "SOFT", "DEEP" }, 0));
    parameters.push_back (makeFloatParameter ({ ids::preDrive, 4 }, "Pre Drive", linear (0.0f, 24.0f, 0.1f), 0.0f, unit (" dB")));
    parameters.push_back (makeFloatParameter ({ ids::aliveAmount, 5 }, "Pre Alive Amount", linear (0.0f, 400.0f, 1.0f), 150.0f,
                                              unit (" %")));
    parameters.push_back (makeFloatParameter ({ ids::busAliveAmount, 6 }, "Bus Alive Amount", linear (0.0f, 400.0f, 1.0f), 100.0f,
                                              unit (" %")));
    parameters.push_back (makeFloatParameter ({ ids::sweetAmount, 7 }, "Sweet Amount", linear (0.0f, 200.0f, 1.0f), 100.0f,
                                              unit (" %")));

    return { parameters.begin(), parameters.end() };
}
} // namespace velmor::bus
