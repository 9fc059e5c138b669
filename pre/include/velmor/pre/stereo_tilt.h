#pragma once

#include <juce_dsp/juce_dsp.h>

namespace velmor::pre
{
// An opposite-sign tilt of the band above ~700 Hz on left and right, ramped
// slowly by the mix bus's alive amount. Neutral at amount 1, where it keeps no
// filter state.
class StereoTilt
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    // Back to neutral at once, with no filter state.
    void reset() noexcept;

    // target = 1 for a non-finite value, else clamped to 0..4.
    void setRampTarget (float target) noexcept;

    // +1 or -1: which side gets the band added. Written by the chain before every call.
    void setSign (double newSign) noexcept { sign = newSign < 0.0 ? -1.0 : 1.0; }

    // Left and right are the block's first two channels; a block with fewer
    // than two is left as it is.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    double getAmount() const noexcept { return amount; }
    double getTarget() const noexcept { return target; }
    bool isActive() const noexcept { return active; }
    bool hasClearState() const noexcept;

private:
    void clearState() noexcept;

    double amount = 1.0;
    double target = 1.0;
    double step = 1.0 / (44100.0 * 0.05);
    double coefficient = 0.0;
    double sign = 1.0;
    double leftLowpass1 = 0.0, leftLowpass2 = 0.0, rightLowpass1 = 0.0, rightLowpass2 = 0.0;
    bool active = false;
};
} // namespace velmor::pre
