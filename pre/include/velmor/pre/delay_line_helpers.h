#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace velmor::pre
{
// Sets a delay line's delay (JUCE's float lines, LinearBlockDelay), limited
// to 0..its maximum (a non-finite request gives 0). JUCE asserts on a delay
// beyond the maximum, so callers whose latency figures come from elsewhere go
// through here.
template <typename Line>
inline void setDelayWithinMaximum (Line& line, double delaySamples)
{
    const auto maximum = static_cast<double> (line.getMaximumDelayInSamples());
    const double delay = std::isfinite (delaySamples) ? std::clamp (delaySamples, 0.0, maximum) : 0.0;
    line.setDelay (static_cast<float> (delay));
}
} // namespace velmor::pre
