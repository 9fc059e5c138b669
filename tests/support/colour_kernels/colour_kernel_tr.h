#pragma once

// The "TR" kernel one sample at a time.

#include "pre/colour_kernel_parts.h"

namespace velmor::pre::detail
{
inline float blendTransformerHarmonics (float u, float j, float lowShare, float gz) noexcept
{
    const float profile = lookupHermite (harmonicTable (HarmonicSet::trLowFrequency), u) * smooth (lowShare)
                        + lookupHermite (harmonicTable (HarmonicSet::trBase), u);
    return profile * ((0.55f * j + 0.45f) * j * gz);
}

// The transformer pair works on the signal raised by the headroom gain G and
// brings it back down afterwards, so its harmonics follow the level the
// transformer would see rather than the level at the strip's input.
inline float transformerColour (const ColourCoefficients& c, float x, CircuitColourState& s, int channel, float hA,
                               float drive, float texture, const float params[3], float* harmonicOut) noexcept
{
    updateFollowers (c, s, x);

    const float g = params[0], gInverse = params[1], gz = params[2];
    const float xg = x * g;
    const float a = std::abs (xg);
    s.trEnvelope = onePole (s.trEnvelope, a, a > s.trEnvelope ? c.attack10ms : c.release);
    s.trPeak = std::max (s.trPeak * c.peakDecay, a);
    s.trLowpass180a = onePole (s.trLowpass180a, xg, c.lowpass180);
    s.trLowpass180b = onePole (s.trLowpass180b, s.trLowpass180a, c.lowpass180);

    const float j = smooth ((linearToDecibels (s.trEnvelope, -100.0f) - 12.0f + 30.0f) / 24.0f);
    const float lowShare = clampf (std::abs (s.trLowpass180b) / std::max (a, 0.001f) * 1.3f, 0.0f, 1.0f);
    const float peakLevel = std::max (s.trPeak, 0.025f);
    const float u = clampf (xg / peakLevel, -1.0f, 1.0f);

    const float blend = blendTransformerHarmonics (u, j, lowShare, gz);
    const float k = decibelsToLinear (-0.05f * j * clampf (gz, 0.35f, 4.0f));
    const float harm = texture * 0.01f * blend * peakLevel;

    if (harmonicOut != nullptr)
    {
        const float h = harm * gInverse * k;
        *harmonicOut = std::isfinite (h) ? h : 0.0f;
    }

    const float base = clampf ((linearToDecibels (s.envelope, -120.0f) - 12.0f + 27.0f) / 36.0f + hA + drive, 0.0f, 1.0f);
    float out = tanhShaper ((harm + xg) * gInverse * k, Circuit::transformer, (smooth (lowShare) * 0.72f + 0.28f) * (base - 0.84f) / 0.16f);

    // The two sides of the pair are not quite matched.
    if (channel == 1)
        out *= 0.9908319449f; // 10^(-0.004)

    return std::isfinite (out) ? clampf (out, -8.0f, 8.0f) : 0.0f;
}
} // namespace velmor::pre::detail
