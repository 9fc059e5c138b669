/*
 * Designs the low cut's biquad sections and runs them per channel, with two mechanisms on top.
 * setParameters only stores targets, and process applies them. Switching on or changing slope
 * snaps to the target frequency, redesigns the sections and clears them. A frequency change alone
 * glides in the log domain, redesigning every 16 samples and keeping the section states. On any
 * change after the first, the gap between the last output and the new one is carried as a
 * per-channel offset that decays toward zero. prevOut is kept current even while bypassed, so the
 * splice starts from the true last sample.
 */
#include "velmor/pre/low_cut_filter.h"

#include <cmath>

namespace velmor::pre
{
namespace
{
constexpr double pi = 3.141592653589793;

// The Bessel section's Q: 1/sqrt(3), rounded to single precision.
constexpr double besselQ = static_cast<double> (0.57735026918962576f);
}

// Bilinear first-order high pass with the prewarped k = tan(pi f / rate); b1 = -b0 puts a zero at
// DC. At 48 kHz and 100 Hz: k ≈ 0.006545, b0 ≈ 0.99350, a1 ≈ -0.98700.
LowCutSection makeFirstOrderHighPass (double rate, double frequency) noexcept
{
    const double k = std::tan (pi * frequency / rate);
    const double t = 1.0 / (k + 1.0);
    LowCutSection s;
    s.b0 = static_cast<float> (t);
    s.b1 = static_cast<float> (-t);
    s.b2 = 0.0f;
    s.a1 = static_cast<float> ((k - 1.0) * t);
    s.a2 = 0.0f;
    return s;
}

// Second-order high pass from the same prewarped k; b0 + b1 + b2 = t - 2t + t = 0 gives the zero
// at DC.
LowCutSection makeHighPassCoefficients (double rate, double frequency, double q) noexcept
{
    const double k = std::tan (pi * frequency / rate);
    const double t = 1.0 / (k / q + 1.0 + k * k);
    LowCutSection s;
    s.b0 = static_cast<float> (t);
    s.b1 = static_cast<float> (-2.0 * t);
    s.b2 = static_cast<float> (t);
    s.a1 = static_cast<float> (2.0 * (k * k - 1.0) * t);
    s.a2 = static_cast<float> ((1.0 - k / q + k * k) * t);
    return s;
}

// a = 10^(gainDb/40), so the peak's gain a squared equals gainDb. Every term is divided by a0 = 1
// + alpha/a, and a1 equals b1 because both are -2cos(w) before that division.
LowCutSection makePeakCoefficients (double rate, double frequency, double q, double gainDb) noexcept
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * pi * frequency / rate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double norm = 1.0 / (1.0 + alpha / a);
    LowCutSection s;
    s.b0 = static_cast<float> ((1.0 + alpha * a) * norm);
    s.b1 = static_cast<float> (-2.0 * std::cos (w) * norm);
    s.b2 = static_cast<float> ((1.0 - alpha * a) * norm);
    s.a1 = s.b1;
    s.a2 = static_cast<float> ((1.0 - alpha / a) * norm);
    return s;
}

// 6 dB/oct is a first-order high pass plus a +1.5 dB peak at 1.45 times the corner. Both 12 dB/oct
// shapes leave the second section at its pass-through defaults (b0 = 1, the rest 0). Any slope
// other than 0 or 1 takes the Bessel design.
std::array<LowCutSection, 2> LowCutFilter::designSections (double rate, double frequency, int slope) noexcept
{
    switch (slope)
    {
        case slope6:
            return { makeFirstOrderHighPass (rate, frequency), makePeakCoefficients (rate, 1.45 * frequency, 0.85, 1.5) };
        case slope12:
            return { makeHighPassCoefficients (rate, frequency, 1.05), LowCutSection {} };
        default:
            return { makeHighPassCoefficients (rate, 0.7861514 * frequency, besselQ), LowCutSection {} };
    }
}

void LowCutFilter::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    rate = std::isfinite (spec.sampleRate) ? std::max (spec.sampleRate, 8000.0) : 8000.0;
    channels = std::clamp (static_cast<int> (spec.numChannels), 1, 2);
    // Per-sample decay for an 18 ms time constant, e.g. exp(-1/864) ≈ 0.99884 at 48 kHz. The glide
    // factor is one step per 16 samples with 22 ms: 1 - exp(-16/1056) ≈ 0.0150 at 48 kHz.
    offsetDecay = static_cast<float> (std::exp (-1.0 / (rate * 0.018)));
    freqSmoothing = static_cast<float> (1.0 - std::exp (-16.0 / (rate * 0.022)));
    reset();
}

void LowCutFilter::reset() noexcept
{
    for (auto& channel : sections)
        for (auto& section : channel)
            section.clearState();
    prevOut = {};
    offset = {};

    currentFrequency = targetFrequency;
    logFrequency = std::log (currentFrequency);
    // -1 matches no slope, so the next process call takes the change branch and redesigns. enabled
    // is cleared, so setParameters must run again, and that first change is not spliced.
    currentSlope = -1;
    enabled = wasEnabled = changedBefore = transition = false;
    updateCounter = 0;
}

void LowCutFilter::setParameters (bool shouldBeEnabled, float frequency, int slope) noexcept
{
    enabled = shouldBeEnabled;
    // Only stores targets; nothing is redesigned until process.
    targetFrequency = std::isfinite (frequency) ? std::clamp (frequency, 20.0f, 400.0f) : 20.0f;
    targetSlope = std::clamp (slope, 0, 2);
}

void LowCutFilter::updateCoefficients (bool clearStates) noexcept
{
    // clearStates is true only for switching on or a slope change; a glide keeps the states so the
    // signal runs on.
    const auto design = designSections (rate, currentFrequency, currentSlope);
    for (auto& channel : sections)
        for (size_t s = 0; s < 2; ++s)
        {
            channel[s].setCoefficients (design[s]);
            if (clearStates)
                channel[s].clearState();
        }
}

void LowCutFilter::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    // Switching off leaves coefficients and states as they are, since the sections are not run
    // while off.
    if (enabled != wasEnabled || targetSlope != currentSlope)
    {
        if (enabled)
        {
            currentFrequency = targetFrequency;
            logFrequency = std::log (targetFrequency);
            currentSlope = targetSlope;
            updateCoefficients (true);
        }
        wasEnabled = enabled;
        currentSlope = targetSlope;
        // Only changes after the first one since reset are spliced, and the splice applies to this
        // block's first sample.
        transition = changedBefore;
        changedBefore = true;
    }

    const auto& block = context.getOutputBlock();
    const int numChannels = std::min (static_cast<int> (block.getNumChannels()), channels);
    const int n = static_cast<int> (block.getNumSamples());
    if (n <= 0)
        return;

    // Bypass with nothing left to splice: the block passes untouched, but each channel's last
    // sample goes to prevOut so a later switch-on splices from it.
    if (! enabled && ! transition && std::abs (offset[0]) < 1e-7f && std::abs (offset[1]) < 1e-7f)
    {
        for (int c = 0; c < numChannels; ++c)
            prevOut[static_cast<size_t> (c)] = block.getSample (c, n - 1);
        return;
    }

    const float logTarget = std::log (targetFrequency);

    for (int i = 0; i < n; ++i)
    {
        // Refreshes every 16th sample while enabled, the counter running 15 down to below 0. Each
        // refresh moves freqSmoothing of the remaining log distance, about 1.5% at 48 kHz. While
        // off there is no glide.
        if (enabled && --updateCounter < 0)
        {
            updateCounter = 15;
            if (std::abs (logTarget - logFrequency) > 1e-6f)
            {
                const float next = logFrequency + (logTarget - logFrequency) * freqSmoothing;
                // Near the target the step falls below the float resolution of
                // the log frequency; snap then too, or the glide never ends.
                logFrequency = std::abs (logTarget - next) < 1e-5f || next == logFrequency ? logTarget : next;
                currentFrequency = std::exp (logFrequency);
                updateCoefficients (false);
            }
        }

        for (int c = 0; c < numChannels; ++c)
        {
            const auto ci = static_cast<size_t> (c);
            float* data = block.getChannelPointer (ci);
            float e = data[i];

            if (enabled)
                e = sections[ci][1].process (sections[ci][0].process (e));
            // On a change, the offset makes this output equal the previous one and then decays.
            // E.g. prevOut 0.3 and a new output of -0.1 give an offset of 0.4, about 0.147 after
            // 18 ms.
            if (transition)
                offset[ci] = prevOut[ci] - e;
            e += offset[ci];

            if (! std::isfinite (e))
            {
                // Restart the sections from silence instead of latching.
                e = 0.0f;
                sections[ci][0].clearState();
                sections[ci][1].clearState();
                offset[ci] = 0.0f;
            }

            data[i] = e;
            prevOut[ci] = e;
            offset[ci] *= offsetDecay;
            // Flushing below 1e-9 lets the offset reach exactly zero, so the bypass test above can
            // pass again.
            if (std::abs (offset[ci]) < 1e-9f)
                offset[ci] = 0.0f;
        }

        // Cleared after one sample, so the offset is taken only once per change.
        transition = false;
    }
}
} // namespace velmor::pre
