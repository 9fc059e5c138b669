#pragma once

#include <algorithm>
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
} // namespace velmor
