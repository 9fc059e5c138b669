/*
 * Produces a per-sample gain between 0.65 and 1 that dips as the stereo input gets louder and as a
 * smoothed sag value rises, scaled by a depth that ramps over 50 ms. prepare derives the one-pole
 * factors and ramp length from the rate and resets; setDepth starts a ramp; process is called once
 * per sample pair and returns the gain to apply.
 */
#include "velmor/bus/breathe_gain.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
namespace
{
    double onePoleFactor (double seconds, double rate)
    {
        // For example, 0.02 s at 48 kHz gives 1 - exp(-1/960), about 0.00104 per sample.
        return 1.0 - std::exp (-1.0 / (rate * seconds));
    }

    float magnitudeOrZero (float x) noexcept
    {
        // Non-finite samples count as silence, and the cap at 8 bounds what one wild sample can
        // add to the envelope.
        return std::isfinite (x) ? std::min (std::abs (x), 8.0f) : 0.0f;
    }
} // namespace

void BreatheGain::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double oversampledRate = spec.sampleRate;
    // Non-finite rates fall back to 192000, and the clamp keeps the exponents finite and the ramp
    // length positive.
    const double rate = std::clamp (std::isfinite (oversampledRate) ? oversampledRate : 192000.0, 8000.0, 3072000.0);
    attackFactor = onePoleFactor (0.055, rate);
    releaseFactor = onePoleFactor (0.45, rate);
    sagFactor = onePoleFactor (0.02, rate);
    // For example, 48 kHz gives 2400 samples.
    rampLength = std::max (1, static_cast<int> (std::ceil (0.05 * rate)));
    reset();
}

void BreatheGain::reset() noexcept
{
    // Depth is zeroed too, so process returns exactly 1 until setDepth asks for more.
    level = envelope = smoothedSag = 0.0;
    sagTarget = depth = depthTarget = depthStep = 0.0f;
    rampCountdown = 0;
}

void BreatheGain::setDepth (float newDepth) noexcept
{
    // Setting the same depth every block does not restart the ramp; a new value ramps from the
    // current depth, even mid-ramp.
    if (newDepth == depthTarget)
        return;

    depthTarget = newDepth;
    rampCountdown = rampLength;
    // For example, 0 to 0.5 over 2400 samples adds about 0.000208 per sample.
    depthStep = (newDepth - depth) / static_cast<float> (rampLength);
}

float BreatheGain::process (float left, float right) noexcept
{
    // Idle fast path: with no ramp and no depth, no state advances.
    if (rampCountdown <= 0 && depth <= 0.0f)
        return 1.0f;

    if (rampCountdown > 0)
    {
        depth += depthStep;

        // The last step snaps to the target so accumulated rounding cannot leave depth slightly
        // off.
        if (--rampCountdown == 0)
            depth = depthTarget;
    }

    smoothedSag += (static_cast<double> (sagTarget) - smoothedSag) * sagFactor;

    // The envelope of the previous sample drives the level: one sample of
    // look-behind keeps the loop free of an instantaneous dependency.
    const double t = std::min (smoothedSag * 0.08 + envelope, 1.0);
    level += (t - level) * (t > level ? attackFactor : releaseFactor);

    // The mean magnitude m maps to m / (m + 0.25), so m = 0.25 gives an envelope of 0.5.
    const double m = (static_cast<double> (magnitudeOrZero (left)) + magnitudeOrZero (right)) * 0.5;
    envelope = m / (m + 0.25);

    // For example, level 0.8 at depth 0.5 gives 0.6, which the clamp raises to 0.65.
    const double gain = 1.0 - level * depth;

    // A ramp down to OFF has just ended: start from rest next time.
    if (rampCountdown <= 0 && depth <= 0.0f)
        level = envelope = smoothedSag = 0.0;

    return static_cast<float> (std::clamp (gain, 0.65, 1.0));
}
} // namespace velmor::bus
