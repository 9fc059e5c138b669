#pragma once

// The constants that set the colour kernels apart on their shared skeleton:
// level-gain slope and offset (k1, k0), how much the low-frequency share
// tames the shaper (ks), the drive index where the shaper starts (b0), and
// whether the kernel has a separable harmonic component. Shared by the
// per-sample kernels and the block forms so both compute the same thing.

namespace velmor::pre::detail
{
struct Traits12
{
    static constexpr int kind = 0;
    static constexpr float k1 = 1.763f, k0 = 0.07f, ks = 0.3f, b0 = 0.91f;
    static constexpr bool writesHarmonic = true;
};

struct Traits73
{
    static constexpr int kind = 1;
    static constexpr float k1 = 0.883f, k0 = 0.049f, ks = 0.72f, b0 = 0.86f;
    static constexpr bool writesHarmonic = false;
};

struct TraitsP1
{
    static constexpr int kind = 2;
    static constexpr float k1 = 0.384f, k0 = 0.066f, ks = 0.58f, b0 = 0.88f;
    static constexpr bool writesHarmonic = false;
};

struct Traits25
{
    static constexpr int kind = 3;
    static constexpr float k1 = 1.03f, k0 = 0.14f, ks = 0.44f, b0 = 0.87f;
    static constexpr bool writesHarmonic = false;
};

struct TraitsGR
{
    static constexpr int kind = 4;
    static constexpr float k1 = 0.266f, k0 = 0.09f, ks = 0.68f, b0 = 0.83f;
    static constexpr bool writesHarmonic = true;
};

struct TraitsRed
{
    static constexpr int kind = 6;
    static constexpr float k1 = 0.18f, k0 = 0.1995f, ks = 0.76f, b0 = 0.95f;
    static constexpr bool writesHarmonic = false;
};

struct Traits4K
{
    static constexpr int kind = 7;
    static constexpr float k1 = 0.72f, k0 = 0.2796f, ks = 0.08f, b0 = 0.89f;
    static constexpr bool writesHarmonic = true;
};

// 1 - b0 in single precision, the span over which the shaper fades in.
template <typename Traits>
constexpr float shaperSpan = 1.0f - Traits::b0;
} // namespace velmor::pre::detail
