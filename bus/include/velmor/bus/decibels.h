#pragma once

#include <cmath>

namespace velmor::bus
{
// Decibels to linear gain. At or below -100 dB (and for NaN) the gain is
// exactly 0, so the bottom of every level range in the mix bus is silence.
inline float dbToGain (float dB) noexcept
{
    // exp is cheaper than pow and gives the same value to float precision.
    constexpr double ln10Over20 = 0.11512925464970228;
    return dB > -100.0f ? static_cast<float> (std::exp (static_cast<double> (dB) * ln10Over20)) : 0.0f;
}

// Linear level to decibels, floored at -100 (-100 for 0 or anything not positive).
inline double gainToDbFloored (double gain) noexcept
{
    if (! (gain > 0.0))
        return -100.0;

    const double dB = 20.0 * std::log10 (gain);
    return dB > -100.0 ? dB : -100.0;
}
} // namespace velmor::bus
