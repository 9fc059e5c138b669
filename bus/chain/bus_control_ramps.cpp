/*
 * Turns a parameter snapshot into the controls one sub-block runs with: prepare sets the three
 * linear ramps at rest on their percentages as fractions, and next retargets them and advances
 * each by the sub-block's length, returning the value at its end; the character choice follows a
 * separate one-pole.
 */
#include "velmor/bus/chain/bus_control_ramps.h"

#include "velmor/common/ramp.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
void BusControlRamps::prepare (double rate, const BusParameterSnapshot& parameters)
{
    sampleRate = rate;
    resetRamp (drive, sampleRate, driveRampSeconds, parameters.drive * 0.01f);
    resetRamp (load, sampleRate, loadRampSeconds, parameters.load * 0.01f);
    resetRamp (iron, sampleRate, ironRampSeconds, parameters.iron * 0.01f);
    character = parameters.character;
}

BusControls BusControlRamps::next (const BusParameterSnapshot& parameters, int numSamples) noexcept
{
    drive.setTargetValue (parameters.drive * 0.01f);
    load.setTargetValue (parameters.load * 0.01f);
    iron.setTargetValue (parameters.iron * 0.01f);
    followCharacter (parameters.character, numSamples);

    BusControls controls;
    controls.drive = drive.skip (numSamples);
    controls.load = load.skip (numSamples);
    controls.iron = iron.skip (numSamples);
    controls.character = character;
    return controls;
}

void BusControlRamps::followCharacter (float choice, int numSamples) noexcept
{
    const float target = std::isfinite (choice) ? choice : 0.0f;
    // One pole step per sub-block: at 48 kHz with 480 samples there are 100 steps a second, so
    // factor = e^(-1/7) ≈ 0.867 and each step closes about 13 % of the gap; a zero length counts
    // as one sample.
    const auto factor = static_cast<float> (std::exp (-1.0 / ((sampleRate / std::max (1, numSamples)) * characterSeconds)));
    character = target + (character - target) * factor;
}
} // namespace velmor::bus
