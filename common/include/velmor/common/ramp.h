#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace velmor
{
// Sets a parameter ramp to take `seconds` at the rate and puts it at rest on
// `value`.
template <typename Smoothed>
void resetRamp (Smoothed& ramp, double sampleRate, double seconds, float value)
{
    ramp.reset (static_cast<int> (std::floor (sampleRate * seconds)));
    ramp.setCurrentAndTargetValue (value);
}

// A time as a sample count at the rate, rounded half to even; 0 for a
// count that is not finite.
inline int samplesFromSeconds (double sampleRate, double seconds) noexcept
{
    const double count = sampleRate * seconds;
    return std::isfinite (count) ? static_cast<int> (std::nearbyint (std::clamp (count, 0.0, 1.0e9))) : 0;
}
} // namespace velmor
