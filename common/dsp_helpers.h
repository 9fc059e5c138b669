#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{
// x clamped to 0..1, then x^2 (3 - 2x).
template <typename T>
inline T smoothStep (T x) noexcept
{
    x = std::clamp (x, T (0), T (1));
    return x * x * (T (3) - T (2) * x);
}

// A non-finite sample becomes 0.
template <typename T>
inline T sanitiseSample (T x) noexcept
{
    return std::isfinite (x) ? x : T (0);
}

// 0 for a non-finite sample, else clamped to -8..8; ends every stage of the
// mix-bus chain so one bad stage cannot poison the next.
template <typename T>
inline T sanitiseAndClamp8 (T x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, T (-8), T (8)) : T (0);
}

// Three-point blend by the mix bus's character value 0..2: OPEN a at 0, IRON b
// at 1, PUNCH d at 2, linear in between.
template <typename T>
inline T characterBlend (T character, T open, T iron, T punch) noexcept
{
    const T c = std::clamp (character, T (0), T (2));
    if (c <= T (1))
        return open + (iron - open) * c;
    return iron + (punch - iron) * (c - T (1));
}
} // namespace velmor
