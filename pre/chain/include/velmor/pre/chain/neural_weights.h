#pragma once

// What the neural stage makes of a circuit's constants: how hard the model is
// driven, and how much of it (and of the colour kernel's captured harmonics)
// the blend lets through.

#include "velmor/common/circuits.h"
#include "velmor/common/decibels.h"
#include "velmor/common/dsp_helpers.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
// hA: headroom amount (1 at 0 dB, 0 at 24 dB); drive: input drive 0..0.2.
inline NeuralBlendWeights neuralBlendWeights (Circuit circuit, float hA, float drive) noexcept
{
    const float takeover = std::max (smoothStep (drive / 0.2f), smoothStep ((hA - 0.75f) * 4.0f));
    return definitionOf (circuit).neural.blend (hA, takeover);
}

// Linear gain into the model: -12 dB at the default headroom and texture
// (-18 dB for "73"); texture moves it by 2.5 dB per 100 %.
inline float neuralDriveGain (Circuit circuit, float hA, float texturePercent) noexcept
{
    const auto& neural = definitionOf (circuit).neural;
    const float t = (texturePercent - 100.0f) * 0.025f;
    const float driveDb = (hA - 0.15f) * neural.driveSlopeDb + (neural.driveOffsetDb - 12.0f) + t;
    return decibelsToGain (driveDb);
}

// Leaves ±1 untouched and bends everything beyond it toward ±1.35.
inline float neuralSoftClip (float x) noexcept
{
    const float a = std::abs (x);
    if (! (a > 1.0f))
        return x;
    const float bent = 1.0f + 0.35f * std::tanh ((a - 1.0f) / 0.35f);
    return x < 0.0f ? -bent : bent;
}
} // namespace velmor::pre
