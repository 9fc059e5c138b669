/*
 * Tilts the stereo image by passing each channel through two one-pole high-passes in series near
 * 700 Hz and adding the result to one channel while subtracting it from the other, scaled by an
 * amount ramped toward its target. prepare derives the ramp step and the filter coefficient from
 * the sample rate and resets; setRampTarget sets where the ramp heads; process bypasses while
 * amount and target both rest at 1.
 */
#include "velmor/pre/stereo_tilt.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
void StereoTilt::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    const double rate = std::isfinite (spec.sampleRate) && spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    // The ramp covers one unit of amount in 50 ms; at 48 kHz each sample moves it by 1/2400.
    step = 1.0 / (rate * 0.05);
    // One-pole coefficient 1 - e^(-2π·700/rate), about 0.0876 at 48 kHz; expm1 keeps it precise
    // when the exponent is small.
    coefficient = -std::expm1 (-2.0 * 3.141592653589793 * 700.0 / rate);
    reset();
}

void StereoTilt::reset() noexcept
{
    amount = target = 1.0;
    clearState();
    active = false;
}

void StereoTilt::setRampTarget (float newTarget) noexcept
{
    // A non-finite target falls back to the neutral 1; any other value is kept within 0 to 4.
    target = std::isfinite (newTarget) ? std::clamp (static_cast<double> (newTarget), 0.0, 4.0) : 1.0;
}

bool StereoTilt::hasClearState() const noexcept
{
    return leftLowpass1 == 0.0 && leftLowpass2 == 0.0 && rightLowpass1 == 0.0 && rightLowpass2 == 0.0;
}

void StereoTilt::clearState() noexcept
{
    leftLowpass1 = leftLowpass2 = rightLowpass1 = rightLowpass2 = 0.0;
}

void StereoTilt::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const auto& block = context.getOutputBlock();
    if (block.getNumChannels() < 2)
        return;

    float* left = block.getChannelPointer (0);
    float* right = block.getChannelPointer (1);
    const int n = static_cast<int> (block.getNumSamples());

    // A neutral block clears the filters once, so a later tilt starts from rest.
    if (amount == 1.0 && target == 1.0)
    {
        if (active)
            clearState();
        active = false;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // Moves at most one step per sample and lands exactly on the target once within a step, so
        // the equality test with 1.0 above can hold again.
        amount = std::abs (target - amount) <= step ? target : amount + (target > amount ? step : -step);
        // Maps amount 0 to 4 onto k from -0.025 to 0.075, with zero at the neutral 1.
        const double k = (amount - 1.0) / 3.0 * 0.075;

        if (k == 0.0)
        {
            if (active)
                clearState();
            active = false;
            continue;
        }

        active = true;
        const double l = left[i], r = right[i];

        leftLowpass1 += (l - leftLowpass1) * coefficient;
        const double leftHigh = l - leftLowpass1;
        leftLowpass2 += (leftHigh - leftLowpass2) * coefficient;
        const double leftBand = leftHigh - leftLowpass2;

        rightLowpass1 += (r - rightLowpass1) * coefficient;
        const double rightHigh = r - rightLowpass1;
        rightLowpass2 += (rightHigh - rightLowpass2) * coefficient;
        const double rightBand = rightHigh - rightLowpass2;

        const auto outLeft = static_cast<float> (l + leftBand * k * sign);
        const auto outRight = static_cast<float> (r - rightBand * k * sign);

        if (std::isfinite (outLeft) && std::isfinite (outRight))
        {
            left[i] = outLeft;
            right[i] = outRight;
            continue;
        }

        // A non-finite input poisons the band filters; restart them.
        clearState();
        // Non-finite inputs become 0; finite ones pass through unfiltered for this sample.
        left[i] = std::isfinite (l) ? static_cast<float> (l) : 0.0f;
        right[i] = std::isfinite (r) ? static_cast<float> (r) : 0.0f;
    }
}
} // namespace velmor::pre
