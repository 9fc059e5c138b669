#pragma once

// Per-circuit constants of the neural stage: how hard the model is driven,
// how its output is normalised, and how much of it (and of the colour
// kernel's captured harmonics) the blend lets through.

#include "common/dsp_helpers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor::pre
{
struct NeuralCircuit
{
    float driveSlopeDb;  // A: model drive per unit of headroom amount
    float driveOffsetDb; // B
    float normaliser;    // U
    bool delayAligned;   // aligned by a pure delay of the oversampler latency, not the phase filter
};

inline constexpr std::array<NeuralCircuit, 8> neuralCircuits { {
    { 14.0f, 0.0f, 2.0f, false },     // 0 "12"
    { 9.0f, -6.0f, 1.88318f, false }, // 1 "73"
    { 14.0f, 0.0f, 4.29027f, true },  // 2 "P1"
    { 12.0f, 0.0f, 3.221f, false },   // 3 "25"
    { 14.0f, 0.0f, 2.1451f, false },  // 4 "GR"
    { 14.0f, 0.0f, 2.53803f, false }, // 5 "TR"
    { 14.0f, 0.0f, 2.85794f, false }, // 6 "RED"
    { 14.0f, 0.0f, 3.75944f, false }, // 7 "4K"
} };

struct NeuralBlendWeights
{
    float neural;   // N: share of the model output in place of the colour path
    float harmonic; // C: weight of the captured harmonic component
};

// hA: headroom amount (1 at 0 dB, 0 at 24 dB); drive: input drive 0..0.2.
inline NeuralBlendWeights neuralBlendWeights (int kind, float hA, float drive) noexcept
{
    const float takeover = std::max (smoothStep (drive / 0.2f), smoothStep ((hA - 0.75f) * 4.0f));
    const float w = 1.0f - 0.68f * takeover;
    switch (std::clamp (kind, 0, 7))
    {
        case 0: return { 0.2f, 0.2f };
        case 1: return { 0.25f + 0.2f * smoothStep ((hA - 0.15f) / 0.85f), 0.0f };
        case 2: return { w, 0.0f };
        case 3: return { 0.2f, 0.0f };
        case 4: return { w, w };
        case 5: return { w, 0.55f };
        case 6: return { 0.7f * (1.0f - 0.52f * takeover), 0.0f };
        default: return { w, 0.22f };
    }
}

// Linear gain into the model: -12 dB at the default headroom and texture
// (-18 dB for "73"); texture moves it by 2.5 dB per 100 %.
inline float neuralDriveGain (int kind, float hA, float texturePercent) noexcept
{
    const auto& circuit = neuralCircuits[static_cast<size_t> (std::clamp (kind, 0, 7))];
    const float t = (texturePercent - 100.0f) * 0.025f;
    const float driveDb = (hA - 0.15f) * circuit.driveSlopeDb + (circuit.driveOffsetDb - 12.0f) + t;
    return driveDb > -100.0f ? std::pow (10.0f, driveDb / 20.0f) : 0.0f;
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
