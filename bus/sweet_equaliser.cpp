/*
 * Adds a gentle stereo tone curve whose shelves, peak and trim all scale with a smoothed amount.
 * It runs a low shelf, a peak and a high shelf in series, and crossfades between the dry and
 * treated signal by a smoothed on value. While the amount is still moving, process redesigns the
 * three filters every 32 samples. prepare must run first, since it sets the rate, the ramps and
 * the first design.
 */
#include "velmor/bus/sweet_equaliser.h"

#include "velmor/bus/decibels.h"
#include "velmor/bus/stage_guard.h"
#include "velmor/common/ramp.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
namespace
{
constexpr int redesignInterval = 32;

} // namespace

void SweetEqualiser::prepare (const juce::dsp::ProcessSpec& spec, float amount, bool on)
{
    sampleRate = spec.sampleRate;

    // Pass-through coefficients, so the filters hold valid values before the first design.
    for (auto* coefficients : { &lowShelf, &peak, &highShelf })
        **coefficients = std::array<float, 6> { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

    reset();

    resetRamp (sweetAmountSmoothed, sampleRate, 0.06, amount);
    resetRamp (sweetOnSmoothed, sampleRate, 0.06, on ? 1.0f : 0.0f);
    // -1 defeats the cache in updateSweetFilters, so the first design always runs.
    lastSweetAmount = -1.0f;
    updateSweetFilters (amount);
}

void SweetEqualiser::reset() noexcept
{
    lowShelfStates = {};
    peakStates = {};
    highShelfStates = {};
}

void SweetEqualiser::setTargets (float amount, bool on) noexcept
{
    sweetAmountSmoothed.setTargetValue (amount);
    sweetOnSmoothed.setTargetValue (on ? 1.0f : 0.0f);
}

void SweetEqualiser::updateSweetFilters (float a) noexcept
{
    // The comparison is exact, so a settled amount never triggers a redesign.
    if (a == lastSweetAmount)
        return;

    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    *lowShelf = Design::makeLowShelf (sampleRate, 76.0f, 0.6f, dbToGain (2.8f * a));
    *peak = Design::makePeakFilter (sampleRate, 620.0f, 0.55f, dbToGain (-0.5f * a));
    *highShelf = Design::makeHighShelf (sampleRate, static_cast<float> (std::min (0.49 * sampleRate, 6800.0)), 0.58f,
                                        dbToGain (2.1f * a));

    // At a=1: low shelf +2.8 dB, peak -0.5 dB, high shelf +2.1 dB, with the trim at -0.18 dB.
    sweetTrim = dbToGain (-0.18f * a);
    lastSweetAmount = a;
}

void SweetEqualiser::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const auto& view = context.getOutputBlock();
    const int n = static_cast<int> (view.getNumSamples());

    // Only two-channel blocks are processed; anything else passes through unchanged.
    if (n <= 0 || view.getNumChannels() < 2)
        return;

    float* channels[2] { view.getChannelPointer (0), view.getChannelPointer (1) };

    for (int start = 0; start < n;)
    {
        updateSweetFilters (sweetAmountSmoothed.getCurrentValue());

        const float* lowShelfRaw = lowShelf->getRawCoefficients();
        const float* peakRaw = peak->getRawCoefficients();
        const float* highShelfRaw = highShelf->getRawCoefficients();

        const int remaining = n - start;
        // While the amount is smoothing, a block of 100 runs in chunks of 32, 32, 32 and 4, each
        // with the filters designed at the amount where that chunk starts.
        const int chunk = (! sweetAmountSmoothed.isSmoothing() || remaining < redesignInterval) ? remaining : redesignInterval;

        for (int i = start; i < start + chunk; ++i)
        {
            const float b = sweetOnSmoothed.getNextValue();

            for (size_t c = 0; c < 2; ++c)
            {
                const float v = channels[c][i];
                const float y = highShelfStates[c].process (highShelfRaw, peakStates[c].process (peakRaw, lowShelfStates[c].process (lowShelfRaw, v)));
                // b=0 returns the dry v and b=1 the trimmed filtered y, so switching on or off
                // fades over the ramp.
                channels[c][i] = sanitiseAndClamp8 (v + (y * sweetTrim - v) * b);
            }
        }

        // The amount only advances after the chunk, because the design read its current value.
        sweetAmountSmoothed.skip (chunk);
        start += chunk;
    }
}
} // namespace velmor::bus
