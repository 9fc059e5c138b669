#pragma once

#include <algorithm>
#include <cmath>

namespace velmor
{
// The working rate of a chain: the host's rate held to 8000..768000 Hz, and
// 48000 Hz for a rate that is not finite.
inline double clampSampleRate (double hostRate) noexcept
{
    return std::clamp (std::isfinite (hostRate) ? hostRate : 48000.0, 8000.0, 768000.0);
}
} // namespace velmor
