/*
 * Builds the strip's parameter layout: sixteen parameters pushed in the order hosts list them. The
 * first twelve carry version hint 1, and the four added later ("lowcutfreq", "lowcutenabled" and
 * both quality choices) carry hint 2. Most floats go through makeFloat, a linear range with its
 * step. "mix" and "lowcutfreq" have their own text conversions, which the header also declares for
 * use elsewhere.
 */
#include "velmor/pre/processor/pre_parameters.h"

#include "velmor/pre/chain/pre_parameter_snapshot.h"

#include "velmor/common/circuits.h"

#include <cmath>

namespace velmor::pre
{
namespace
{
juce::ParameterID firstVersionId (const char* id)
{
    return juce::ParameterID { id, 1 };
}

juce::NormalisableRange<float> steppedRange (const ParameterRange& range)
{
    // Skew 1 keeps the mapping linear, so the normalised position is proportional to the plain
    // value.
    return juce::NormalisableRange<float> (range.minimum, range.maximum, range.step, 1.0f);
}

// A float of the first version with its range's step and no skew.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, const ParameterRange& range, const char* label)
{
    return std::make_unique<juce::AudioParameterFloat> (firstVersionId (id), name, steppedRange (range), range.defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (label));
}

// The parameters added in the second version have version hint 2.
juce::ParameterID makeVersionedParameterId (const juce::String& id)
{
    return juce::ParameterID { id, 2 };
}

std::unique_ptr<juce::AudioParameterBool> makeLowCutEnabledParameter (const juce::ParameterID& id, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (id, "Low Cut Enabled", defaultValue);
}

void addQualityParameters (ParameterVector& parameters)
{
    // The realtime choice has two entries, so index 0 is NORMAL and 1 is HIGH, with NORMAL as
    // default. The bounce choice has three entries and defaults to index 2, HIGH.
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (
        makeVersionedParameterId (ids::realtimeQuality), "Realtime Neural Quality",
        juce::StringArray { "NORMAL", "HIGH" }, 0));
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (
        makeVersionedParameterId (ids::bounceQuality), "Bounce Quality",
        juce::StringArray { "ECO", "NORMAL", "HIGH" }, 2));
}
} // namespace

// The maximum length is ignored, so the text is never shortened.
juce::String mixValueToText (float value, int)
{
    // Ties go to the even neighbour (37.5 shows as 38, 36.5 as 36).
    return juce::String (static_cast<long long> (std::nearbyint (value)));
}

float mixTextToValue (const juce::String& text)
{
    // Text past the mix range is held to its ends, and text without a number reads as 0 before the
    // clamp.
    return juce::jlimit (ranges::mix.minimum, ranges::mix.maximum, text.getFloatValue());
}

juce::String lowCutFreqValueToText (float value, int)
{
    // One decimal place, whatever the maximum length: 65 shows as "65.0".
    return juce::String (value, 1);
}

float lowCutFreqTextToValue (const juce::String& text)
{
    // Unlike mix, the typed number is returned here without a clamp.
    return text.getFloatValue();
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    ParameterVector parameters;

    parameters.push_back (makeFloat (ids::input, "Input", ranges::input, " dB"));
    // One choice per circuit caption, numCircuits of them, with the first as default.
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (
        firstVersionId (ids::model), "Preamp",
        juce::StringArray (circuitCaptions.data(), numCircuits), 0));
    parameters.push_back (std::make_unique<juce::AudioParameterBool> (firstVersionId (ids::eco), "Eco Quality", false));
    parameters.push_back (makeFloat (ids::headroom, "Headroom", ranges::headroom, " dB"));
    parameters.push_back (makeFloat (ids::texture, "Texture", ranges::texture, " %"));

    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
        firstVersionId (ids::mix), "Mix", steppedRange (ranges::mix), ranges::mix.defaultValue,
        juce::AudioParameterFloatAttributes()
            .withLabel (" %")
            .withStringFromValueFunction (mixValueToText)
            .withValueFromStringFunction (mixTextToValue)));

    parameters.push_back (makeFloat (ids::output, "Output", ranges::output, " dB"));
    parameters.push_back (std::make_unique<juce::AudioParameterBool> (firstVersionId (ids::alive), "Alive", true));
    parameters.push_back (std::make_unique<juce::AudioParameterBool> (firstVersionId (ids::mixLink), "Dod Uduv", false));
    parameters.push_back (std::make_unique<juce::AudioParameterBool> (firstVersionId (ids::gainMatch), "Gain Match", false));

    // Its thirteen choices line up index for index with the frequency table in
    // migrateLegacyLowCutState, which turns an old state's choice into a "lowcutfreq" value.
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (
        firstVersionId (ids::lowCut), "Low Cut",
        juce::StringArray { "OFF", "30 Hz", "40 Hz", "50 Hz", "60 Hz", "70 Hz", "80 Hz",
                            "100 Hz", "120 Hz", "160 Hz", "220 Hz", "300 Hz", "400 Hz" },
        0));
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (
        firstVersionId (ids::lowCutSlope), "Low Cut Slope",
        juce::StringArray { "6 dB/oct", "12 dB/oct", "Bessel 12 dB/oct" }, 1));

    // No step is given, so the frequency is continuous; setSkewForCentre (90) puts 90 Hz at the
    // middle of the normalised travel.
    juce::NormalisableRange<float> lowCutRange (ranges::lowCutFrequency.minimum, ranges::lowCutFrequency.maximum);
    lowCutRange.setSkewForCentre (90.0f);
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
        makeVersionedParameterId (ids::lowCutFreq), "Low Cut Frequency", lowCutRange, ranges::lowCutFrequency.defaultValue,
        juce::AudioParameterFloatAttributes()
            .withLabel (" Hz")
            .withStringFromValueFunction (lowCutFreqValueToText)
            .withValueFromStringFunction (lowCutFreqTextToValue)));

    // The switch defaults to off, so a new instance starts with the low cut disabled.
    parameters.push_back (makeLowCutEnabledParameter (makeVersionedParameterId (ids::lowCutEnabled), false));

    addQualityParameters (parameters);

    // The layout receives the parameters in the vector's order.
    return { parameters.begin(), parameters.end() };
}
} // namespace velmor::pre
