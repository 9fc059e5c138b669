#pragma once

#include <cmath>

namespace velmor
{
// Decibels to linear gain by pow in single precision; at or below -100 dB
// and for anything not finite the gain is exactly 0.
inline float decibelsToGain (float db) noexcept
{
    return std::isfinite (db) && db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}
} // namespace velmor
