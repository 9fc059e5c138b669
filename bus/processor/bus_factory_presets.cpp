/*
 * Writes one factory row into the parameter state by plain value, one parameter at a time;
 * parameters that have no member in the row are left as they are.
 */
#include "velmor/bus/processor/bus_factory_presets.h"

#include "velmor/bus/processor/bus_parameters.h"

namespace velmor::bus
{
void applyBusFactoryPreset (juce::AudioProcessorValueTreeState& parameters, int row)
{
    // The unsigned cast turns a negative row into a very large value, so a single test rejects
    // both out-of-range ends.
    if (static_cast<unsigned> (row) >= busFactoryPresets.size())
        return;

    const auto& preset = busFactoryPresets[static_cast<size_t> (row)];

    setParameterPlainValue (parameters, ids::drive, preset.drive);
    setParameterPlainValue (parameters, ids::load, preset.load);
    setParameterPlainValue (parameters, ids::iron, preset.iron);
    setParameterPlainValue (parameters, ids::glue, preset.glue);
    setParameterPlainValue (parameters, ids::output, preset.output);
    setParameterPlainValue (parameters, ids::character, preset.character);
    setParameterPlainValue (parameters, ids::sweetAmount, preset.sweetAmount);
    // The table keeps breathe as an int choice index, so it is cast here.
    setParameterPlainValue (parameters, ids::breathe, static_cast<float> (preset.breathe));
    setParameterPlainValue (parameters, ids::alive, preset.alive);
    setParameterPlainValue (parameters, ids::sweet, preset.sweet);
    // Gain Match is switched off by every preset, whatever the row holds.
    setParameterPlainValue (parameters, ids::gainMatch, 0.0f);
    setParameterPlainValue (parameters, ids::preDrive, preset.preDrive);
    setParameterPlainValue (parameters, ids::aliveAmount, preset.aliveAmount);
    setParameterPlainValue (parameters, ids::busAliveAmount, preset.busAliveAmount);
}
} // namespace velmor::bus
