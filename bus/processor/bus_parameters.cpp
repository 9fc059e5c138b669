/*
 * Builds the mix bus's eighteen host parameters from the snapshot's ranges and defaults, using
 * three small helpers for float, switch and choice parameters. The order of the push_back calls is
 * the order in which hosts list the parameters.
 */
#include "velmor/bus/processor/bus_parameters.h"

#include "velmor/bus/chain/bus_parameter_snapshot.h"

namespace velmor::bus
{
namespace
{
// A linear float of its range, with its unit as label.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::ParameterID& id, const char* name, const ParameterRange& range,
                                                      const char* label)
{
    // A skew of 1 keeps the range linear, the range's step becomes the interval, and the label is
    // shown after the value.
    return std::make_unique<juce::AudioParameterFloat> (id, name,
                                                        juce::NormalisableRange<float> (range.minimum, range.maximum, range.step, 1.0f),
                                                        range.defaultValue, juce::AudioParameterFloatAttributes().withLabel (label));
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::ParameterID& id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (id, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::ParameterID& id, const char* name,
                                                        const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (id, name, choices, defaultIndex);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    ParameterVector parameters;

    // The number beside each id is JUCE's parameter version hint; these first ids carry hint 1.
    parameters.push_back (makeFloat ({ ids::drive, 1 }, "Bus Drive", ranges::drive, " %"));
    parameters.push_back (makeFloat ({ ids::load, 1 }, "Console Load", ranges::load, " %"));
    parameters.push_back (makeFloat ({ ids::iron, 1 }, "Iron", ranges::iron, " %"));
    parameters.push_back (makeFloat ({ ids::glue, 1 }, "Glue", ranges::glue, " %"));
    parameters.push_back (makeFloat ({ ids::output, 1 }, "Output", ranges::output, " dB"));
    // Presets store these indices: character is 0 for OPEN, 1 for IRON and 2 for PUNCH.
    parameters.push_back (makeChoice ({ ids::character, 1 }, "Bus Character", { "OPEN", "IRON", "PUNCH" }, defaults::character));
    parameters.push_back (makeBool ({ ids::alive, 1 }, "Alive", defaults::alive));
    parameters.push_back (makeBool ({ ids::gainMatch, 1 }, "Gain Match", defaults::gainMatch));
    parameters.push_back (makeBool ({ ids::mixLink, 1 }, "Dod Uduv", defaults::mixLink));
    parameters.push_back (makeBool ({ ids::sweet, 1 }, "Sweet", defaults::sweet));
    parameters.push_back (makeChoice ({ ids::meterView, 1 }, "Meter View", { "LEVEL", "LOUDNESS", "IMAGE" }, defaults::meterView));

    // Both quality choices share these names, so an index means the same for realtime and bounce:
    // 0 ECO, 1 NORMAL, 2 HIGH.
    const juce::StringArray qualities { "ECO", "NORMAL", "HIGH" };
    parameters.push_back (makeChoice ({ ids::realtimeQuality, 2 }, "Realtime Quality", qualities, defaults::realtimeQuality));
    parameters.push_back (makeChoice ({ ids::bounceQuality, 2 }, "Bounce Quality", qualities, defaults::bounceQuality));

    // Breathe is 0 for OFF, 1 for SOFT and 2 for DEEP, the same int the factory presets keep.
    parameters.push_back (makeChoice ({ ids::breathe, 3 }, "Console Breathe", { "OFF", "SOFT", "DEEP" }, defaults::breathe));
    parameters.push_back (makeFloat ({ ids::preDrive, 4 }, "Pre Drive", ranges::preDrive, " dB"));
    parameters.push_back (makeFloat ({ ids::aliveAmount, 5 }, "Pre Alive Amount", ranges::aliveAmount, " %"));
    parameters.push_back (makeFloat ({ ids::busAliveAmount, 6 }, "Bus Alive Amount", ranges::busAliveAmount, " %"));
    parameters.push_back (makeFloat ({ ids::sweetAmount, 7 }, "Sweet Amount", ranges::sweetAmount, " %"));

    // The layout takes ownership of each parameter from the vector, in order.
    return { parameters.begin(), parameters.end() };
}
} // namespace velmor::bus
