#pragma once

// The character shaper's steps that involve no state, for one sample: the
// per-sample form (character_shaper.cpp) and the kernels' block forms
// (bus_kernel_bodies.h, one build per instruction set) both use these, so
// they do the same operations. In the instruction set's namespace, so the
// AVX2 build's copy never stands in for the baseline's.

#include "velmor/bus/character_shaper.h"
#include "velmor/bus/stage_guard.h"
#include "velmor/common/simd/instruction_set.h"

#include <algorithm>

namespace velmor::bus
{
inline namespace VELMOR_SIMD_TARGET
{
namespace shaper_steps
{
// The argument of the curve's tanh for a (sanitised) input sample. A breathe
// gain below 1 drives the curve harder and scales the result back (in
// curveOutput), which lowers the headroom.
inline float curveArgument (float input, const ShaperParams& P, float bg) noexcept
{
    const float h = input * P.preGain;
    return bg == 1.0f ? (h + P.bias) * P.curve : (h / bg + P.bias) * P.curve;
}

// The curve's output from its tanh.
inline float curveOutput (float curved, const ShaperParams& P, float bg) noexcept
{
    const float y = bg == 1.0f ? curved - P.biasOffset : (curved - P.biasOffset) * bg;
    return y / std::max (P.curve, 0.001f) * P.postGain;
}

// characterBlend's two halves, for a clamped character c: between OPEN and
// IRON (c <= 1), or between IRON and PUNCH. A block loop runs one of them
// throughout, so its lanes need no branch.
template <bool openToIron>
inline float blendHalf (float c, float open, float iron, float punch) noexcept
{
    if constexpr (openToIron)
        return open + (iron - open) * c;
    else
        return iron + (punch - iron) * (c - 1.0f);
}

// The shaped sample from the input, curve output y, slewed curve m and
// transient difference d, for c = the clamped character on the given half.
template <bool openToIron>
inline float mixOnHalf (float input, float y, float m, float d, float c, const ShaperParams& P) noexcept
{
    const float harmonic = blendHalf<openToIron> (c, 0.025f * m, 0.018f * m * m + 0.105f * m, 0.006f * m * m - 0.018f * m);
    const float t = blendHalf<openToIron> (c, 0.01f, 0.065f, 0.52f + 0.18f * P.push);
    const float e = y + harmonic * P.load + d * t;

    // OPEN keeps 30 % of the input sample, which holds it at the same level as
    // IRON and PUNCH for quiet material; IRON and PUNCH return e.
    return sanitiseAndClamp8 (blendHalf<openToIron> (c, 0.3f * input + 0.7f * e, e, e));
}

// The character, clamped as characterBlend clamps it.
inline float clampedCharacter (const ShaperParams& P) noexcept { return std::clamp (P.character, 0.0f, 2.0f); }

// mixOnHalf on the character's half: characterBlend's arithmetic.
inline float mix (float input, float y, float m, float d, const ShaperParams& P) noexcept
{
    const float c = clampedCharacter (P);
    return c <= 1.0f ? mixOnHalf<true> (input, y, m, d, c, P) : mixOnHalf<false> (input, y, m, d, c, P);
}
} // namespace shaper_steps
} // namespace VELMOR_SIMD_TARGET
} // namespace velmor::bus
