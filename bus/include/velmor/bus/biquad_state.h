#pragma once

namespace velmor::bus
{
// One channel's state of a biquad in the transposed direct form, and one
// sample through it: operation for operation what juce::dsp::IIR::Filter
// does for a sample of a second-order filter (so the same bits), without its
// per-sample coefficient-order check and call. coefficients: b0, b1, b2, a1,
// a2, normalised (a0 = 1), as juce::dsp::IIR::Coefficients keeps them.
struct BiquadState
{
    float s1 = 0.0f, s2 = 0.0f;

    float process (const float* coefficients, float x) noexcept
    {
        const float* c = coefficients;
        const float y = (c[0] * x) + s1;
        s1 = (c[1] * x) - (c[3] * y) + s2;
        s2 = (c[2] * x) - (c[4] * y);
        return y;
    }
};
} // namespace velmor::bus
