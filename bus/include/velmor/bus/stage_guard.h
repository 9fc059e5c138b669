#pragma once

#include <algorithm>
#include <cmath>

namespace velmor::bus
{
// 0 for a non-finite sample, else clamped to -8..8; ends every stage of the
// mix-bus chain so one bad stage cannot poison the next.
template <typename T>
inline T sanitiseAndClamp8 (T x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, T (-8), T (8)) : T (0);
}
} // namespace velmor::bus
