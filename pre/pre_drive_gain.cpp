/*
 * Tracks the Pre Drive gain and, per sample, returns it while recording its inverse now and its
 * inverse delayed by the chain latency through a delay line. update runs once per block, before
 * nextGain is called once per sample in order. After the gain returns to unity, a short tail keeps
 * the stage running so the delay line is refilled with unity entries.
 */
#include "velmor/pre/pre_drive_gain.h"

#include "approximately_equal.h"
#include "velmor/pre/delay_line_helpers.h"

#include "velmor/common/decibels.h"
#include "velmor/common/ramp.h"

namespace velmor::pre
{
void PreDriveGain::prepare (const juce::dsp::ProcessSpec& spec, double latency)
{
    const double sampleRate = spec.sampleRate;
    const int block = std::max (1, static_cast<int> (spec.maximumBlockSize));
    gainBuffer.setSize (2, block);
    gainBuffer.clear();

    inverseDelay.setMaximumDelayInSamples (maximumDelay);
    inverseDelay.prepare ({ sampleRate, static_cast<juce::uint32> (block), 1 });
    inverseDelay.reset();
    setDelayWithinMaximum (inverseDelay, latency);

    resetRamp (gain, sampleRate, 0.03, 1.0f);
    ramping = false;
    active = false;
    staticGain = staticInverse = 1.0f;

    // The delay rounded up plus two samples, e.g. a latency of 100.5 gives 103. During the tail,
    // nextGain pushes unity (0) entries through the line.
    tailLength = static_cast<int> (std::ceil (inverseDelay.getDelay())) + 2;
    tailRemaining = 0;
}

bool PreDriveGain::update (float preDriveDb, int n) noexcept
{
    // The value arrives from another process: anything that is not a number
    // of decibels leaves the strip at unity.
    float target = 1.0f;
    if (std::isfinite (preDriveDb) && preDriveDb >= 0.0f)
        target = decibelsToGain (std::min (preDriveDb, 24.0f));

    if (! approximatelyEqual (target, gain.getTargetValue()))
        gain.setTargetValue (target); // ramps when a ramp length is set, else jumps

    ramping = gain.isSmoothing();
    staticGain = gain.getCurrentValue();
    // Precomputed, so a block that is not ramping needs no division per sample.
    staticInverse = 1.0f / staticGain;

    // A moving or non-unity gain refills the tail, so the tail counts from the last such block; a
    // negative n counts as 0.
    if (ramping || staticGain != 1.0f)
    {
        tailRemaining = tailLength;
        active = true;
        return true;
    }

    if (tailRemaining > 0)
    {
        active = true;
        tailRemaining = std::max (0, tailRemaining - std::max (0, n));
        return true;
    }

    active = false;
    tailRemaining = 0;
    return false;
}

float PreDriveGain::nextGain (int i) noexcept
{
    const float p = ramping ? gain.getNextValue() : staticGain;
    const float inverse = ramping ? 1.0f / p : staticInverse;

    inverseDelay.pushSample (0, 1.0f - inverse);
    const float delayedInverse = 1.0f - inverseDelay.popSample (0);

    // An index outside the buffer still advances the ramp and the delay line; only the recording
    // is skipped.
    if (juce::isPositiveAndBelow (i, gainBuffer.getNumSamples()))
    {
        gainBuffer.setSample (0, i, inverse);
        gainBuffer.setSample (1, i, delayedInverse);
    }
    return p;
}
} // namespace velmor::pre
