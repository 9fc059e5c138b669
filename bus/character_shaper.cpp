#include "velmor/bus/character_shaper.h"

#include "velmor/bus/character_blend.h"
#include "character_shaper_steps.h"
#include "velmor/bus/decibels.h"
#include "velmor/bus/stage_guard.h"
#include "velmor/common/dsp_helpers.h"
#include "velmor/common/portable_math.h"
#include "velmor/common/portable_tanh_block.h"
#include "velmor/common/sample_rate.h"

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
ShaperParams makeShaperParams (float drive, float effectiveLoad, float character, double rateRatio48k) noexcept
{
    ShaperParams p;
    const float D = drive;
    p.amount = std::clamp (smoothStep ((D - 0.72f) / 0.28f) * 0.34f + D * 0.18f, 0.0f, 1.0f);
    p.load = effectiveLoad;
    p.character = character;
    p.push = std::clamp (effectiveLoad * 0.34f + p.amount, 0.0f, 1.0f);
    p.preGain = dbToGain (smoothStep (p.push) * 16.0f);
    p.curve = characterBlend (character, 0.92f, 1.24f, 1.58f);
    p.bias = characterBlend (character, 0.004f, 0.032f, 0.012f);
    p.biasOffset = portable::tanh (p.curve * p.bias);
    p.postGain = dbToGain (smoothStep (p.push) * -3.0f);

    // The slew is tuned at 48 kHz; at other rates the per-sample factor is
    // rescaled so its time constant stays the same.
    const double s0 = static_cast<double> (effectiveLoad) * 0.006 + 0.0012;
    p.slew = rateRatio48k != 1.0 ? static_cast<float> (-std::expm1 (std::log1p (-s0) * rateRatio48k))
                                 : static_cast<float> (s0);
    return p;
}

float shaperMixWeight (float effectiveLoad, float amount) noexcept
{
    const float z = std::max (effectiveLoad * 0.9f, amount);
    const float root = z > 0.0f ? std::sqrt (z) : 0.0f;
    return std::clamp (smoothStep (z) * 0.7f + root * 0.22f + (z > 1e-5f ? 0.08f : 0.0f), 0.0f, 1.0f);
}

void CharacterShaper::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    const double rate = clampSampleRate (spec.sampleRate);
    rateRatio48k = 48000.0 / rate;

    const double lag = rate / 48000.0;
    lagInteger = static_cast<int> (std::floor (lag));
    lagFraction = static_cast<float> (lag - lagInteger);
    reset();
}

void CharacterShaper::reset() noexcept
{
    slewState = {};
    for (auto& r : ring)
        r.fill (0.0f);
    writePosition = {};
}

float CharacterShaper::characterShaper (float input, int channel, const ShaperParams& P, float bg) noexcept
{
    if (P.amount <= 1e-5f && P.load <= 1e-5f)
        return input;

    input = sanitiseSample (input);
    const float curved = portable::tanh (shaper_steps::curveArgument (input, P, bg));
    return shape (input, curved, static_cast<size_t> (std::clamp (channel, 0, 1)), P, bg);
}

void CharacterShaper::processBlock (float* left, float* right, int n, const ShaperParams& P, const float* breathe) noexcept
{
    if (P.amount <= 1e-5f && P.load <= 1e-5f)
        return;

    float* const channels[2] { left, right };
    const size_t numChannels = right != nullptr ? 2 : 1;

    // Only the slew state runs from sample to sample: a piece's curve, its
    // tanh, transient difference and mix are each computed over the whole
    // piece (several samples at a time), and the slew runs alone between,
    // both channels' side by side.
    for (int start = 0; start < n; start += scratchLength)
    {
        const int length = std::min (scratchLength, n - start);

        const float* gains = breathe != nullptr ? breathe + start : nullptr;

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            float* curved = curvedScratch[ch].data();
            kernels->shaperCurveArguments (channels[ch] + start, curved, length, P, gains);
            portable::tanhBlock (curved, curved, length);
            kernels->shaperCurveOutputs (curved, length, P, gains);
        }

        slew (length, numChannels, P.slew);

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            float* x = channels[ch] + start;
            transientDifferences (x, length, ch);
            kernels->shaperMix (x, curvedScratch[ch].data(), slewedScratch[ch].data(), differenceScratch.data(), length, P);
        }
    }
}

void CharacterShaper::slew (int n, size_t numChannels, float factor) noexcept
{
    // The two channels' recurrences are independent: side by side in one
    // loop, each one's latency hides the other's.
    const auto step = [factor] (float s, float y) { return s + (y - s) * factor; };
    float left = slewState[0], right = slewState[1];
    const float* curvedLeft = curvedScratch[0].data();
    const float* curvedRight = curvedScratch[1].data();
    float* slewedLeft = slewedScratch[0].data();
    float* slewedRight = slewedScratch[1].data();

    if (numChannels > 1)
    {
        for (int i = 0; i < n; ++i)
        {
            left = step (left, curvedLeft[i]);
            right = step (right, curvedRight[i]);
            slewedLeft[i] = left;
            slewedRight[i] = right;
        }
        slewState[1] = right;
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            left = step (left, curvedLeft[i]);
            slewedLeft[i] = left;
        }
    }
    slewState[0] = left;
}

inline float CharacterShaper::transientDifference (float input, size_t ch) noexcept
{
    // Transient term: difference of the input sample over 1/48000 s, whatever
    // the rate. (The harmonic term is slew-limited to a few hundred hertz, so
    // its difference would leave PUNCH without any transient emphasis.)
    auto& cells = ring[ch];

    if (rateRatio48k == 1.0)
    {
        const float d = input - cells[0];
        cells[0] = input;
        return d;
    }

    int& w = writePosition[ch];
    cells[static_cast<size_t> (w)] = input;
    float r = cells[static_cast<size_t> ((w - lagInteger) & (ringSize - 1))];

    if (lagFraction != 0.0f)
        r = r + (cells[static_cast<size_t> ((w - lagInteger - 1) & (ringSize - 1))] - r) * lagFraction;

    w = (w + 1) & (ringSize - 1);
    return input - r;
}

void CharacterShaper::transientDifferences (const float* input, int n, size_t ch) noexcept
{
    float* d = differenceScratch.data();

    if (rateRatio48k == 1.0 && n > 0)
    {
        // At 48 kHz the previous sample: one subtraction per sample, side by side.
        auto& previous = ring[ch][0];
        d[0] = input[0] - previous;
        for (int i = 1; i < n; ++i)
            d[i] = input[i] - input[i - 1];
        previous = input[n - 1];
        return;
    }

    for (int i = 0; i < n; ++i)
        d[i] = transientDifference (input[i], ch);
}

inline float CharacterShaper::shape (float input, float curved, size_t ch, const ShaperParams& P, float bg) noexcept
{
    const float y = shaper_steps::curveOutput (curved, P, bg);

    float& s = slewState[ch];
    const float m = s + (y - s) * P.slew;
    s = m;

    return shaper_steps::mix (input, y, m, transientDifference (input, ch), P);
}
} // namespace velmor::bus
