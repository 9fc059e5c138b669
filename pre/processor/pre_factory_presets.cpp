/*
 * Writes one row of the factory table into the parameters as host-notified plain-value changes and
 * ignores rows outside the table.
 */
#include "velmor/pre/processor/pre_factory_presets.h"

#include "velmor/pre/processor/pre_parameters.h"

#include "velmor/pre/chain/pre_parameter_snapshot.h"

namespace velmor::pre
{
void applyPreFactoryPreset (juce::AudioProcessorValueTreeState& parameters, int row)
{
    if (row < 0 || row >= (int) preFactoryPresets.size())
        return;

    const auto& preset = preFactoryPresets[(size_t) row];
    // A zero frequency means the low cut is off. Row 4 has 0, so "lowcutfreq" gets its range
    // default and "lowcutenabled" gets 0, while row 3's 30 makes them 30 Hz and 1.
    const bool lowCutOn = preset.lowCutFrequency > 0.0f;

    setParameterPlainValue (parameters, ids::model, (float) preset.model);
    setParameterPlainValue (parameters, ids::input, preset.input);
    setParameterPlainValue (parameters, ids::headroom, preset.headroom);
    setParameterPlainValue (parameters, ids::texture, preset.texture);
    setParameterPlainValue (parameters, ids::mix, preset.mix);
    setParameterPlainValue (parameters, ids::output, preset.output);
    // The stepped legacy low cut is always set to its first choice, and Gain Match below is always
    // switched off.
    setParameterPlainValue (parameters, ids::lowCut, 0.0f);
    setParameterPlainValue (parameters, ids::lowCutFreq, lowCutOn ? preset.lowCutFrequency : ranges::lowCutFrequency.defaultValue);
    setParameterPlainValue (parameters, ids::lowCutEnabled, lowCutOn ? 1.0f : 0.0f);
    setParameterPlainValue (parameters, ids::lowCutSlope, (float) preset.lowCutSlope);
    setParameterPlainValue (parameters, ids::gainMatch, 0.0f);
    setParameterPlainValue (parameters, ids::alive, (float) preset.alive);
}
} // namespace velmor::pre
