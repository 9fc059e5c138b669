#pragma once

// Pieces every colour kernel shares, inline so the per-sample loops keep them
// in registers.

#include "velmor/pre/circuit_colour_state.h"
#include "colour_tables.h"

#include "velmor/common/dsp_helpers.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre::detail
{
inline float onePole (float y, float x, float c) noexcept
{
    return c * y + (1.0f - c) * x;
}

inline float follow (float y, float x, float attack, float release) noexcept
{
    return onePole (y, x, x > y ? attack : release);
}

// By value, not through std::min/std::max's references: the compiler turns
// these into selects it can vectorise. A NaN x stays NaN.
inline float maxf (float a, float b) noexcept { return a < b ? b : a; }
inline float minf (float a, float b) noexcept { return b < a ? b : a; }

inline float clampf (float x, float lo, float hi) noexcept
{
    return minf (maxf (x, lo), hi);
}

// smoothStep on floats, inlined into the kernels' loops.
inline float smooth (float x) noexcept
{
    x = clampf (x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

// The followers of every kernel, run on each oversampled sample.
inline void updateFollowers (const ColourCoefficients& c, CircuitColourState& s, float x) noexcept
{
    const float ax = std::abs (x);
    s.envelope = follow (s.envelope, ax, c.attack, c.release);
    s.peak = std::max (c.peakDecay * s.peak, ax);
    s.envelopeSmooth = onePole (s.envelopeSmooth, s.envelope, c.envelopeSmoothing);
    s.lowpass6ms = onePole (s.lowpass6ms, x, c.lowpass6ms);
    s.lowpass28a = onePole (s.lowpass28a, x, c.lowpass28);
    s.lowpass28b = onePole (s.lowpass28b, s.lowpass28a, c.lowpass28);
    s.lowpass1800 = onePole (s.lowpass1800, x, c.lowpass1800);
    s.lowEnvelope = follow (s.lowEnvelope, std::abs (s.lowpass28a), c.attack, c.release);
    s.highEnvelope = follow (s.highEnvelope, std::abs (s.lowpass1800), c.attack, c.release);
}

inline float tanhShaper (float a, Circuit circuit, float amount) noexcept
{
    const float e = smooth (amount);
    if (! (e > 0.000001f))
        return a;

    const auto k = circuitSlot (circuit);
    const float d = circuitDrive[k];
    const float b = circuitBias[k];
    const auto& row = circuitDriveTable()[k];
    const float symmetric = std::tanh (d * a) / row.symmetricNorm;
    const float asymmetric = (std::tanh ((a + b) * d) - row.asymmetricOffset) / row.asymmetricNorm;
    const float h = clampf (symmetric + (asymmetric - symmetric) * circuitAsymmetryWeight[k], -1.35f, 1.35f);
    return a + (h - a) * e;
}
} // namespace velmor::pre::detail
