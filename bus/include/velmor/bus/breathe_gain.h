#pragma once

#include <juce_dsp/juce_dsp.h>

namespace velmor::bus
{
// Console breathe: a gain of 0.65..1 that lowers the character shaper's
// headroom with the programme envelope and the console's supply sag. Runs per
// sample at the four-times rate; idle (and skipped) while its depth is 0.
class BreatheGain
{
public:
    // Sets the ballistics for spec.sampleRate, the oversampled rate (clamped
    // to 8000..3072000 Hz), and clears the state: depth 0, no ramp. A per-sample
    // component: the block size and channel count play no part.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Starts a 50 ms ramp towards depth when it differs from the current target.
    void setDepth (float depth) noexcept;
    void setSagTarget (float sag) noexcept { sagTarget = sag; }

    bool isActive() const noexcept { return rampCountdown > 0 || depth > 0.0f; }

    // One gain for the stereo sample pair (left, right).
    float process (float left, float right) noexcept;

    float getDepth() const noexcept { return depth; }
    double getLevel() const noexcept { return level; }
    double getEnvelope() const noexcept { return envelope; }
    double getSmoothedSag() const noexcept { return smoothedSag; }
    int getRampLength() const noexcept { return rampLength; }

private:
    double attackFactor = 1.0, releaseFactor = 1.0, sagFactor = 1.0;
    double level = 0.0, envelope = 0.0, smoothedSag = 0.0;
    float sagTarget = 0.0f, depth = 0.0f, depthTarget = 0.0f, depthStep = 0.0f;
    int rampLength = 1, rampCountdown = 0;
};
} // namespace velmor::bus
