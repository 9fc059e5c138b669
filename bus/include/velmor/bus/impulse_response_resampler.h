#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmor::bus
{
// An impulse response resampled to the host rate, and how many samples it is
// late relative to the original.
struct ResampledResponse
{
    juce::AudioBuffer<float> buffer;
    int delay = 0;
};

// Windowed-sinc (Blackman) resampling of a short response. Each output sample
// is normalised to unity gain at DC and scaled by the rate ratio, so the sum
// of the taps (the convolved level) does not change with the host rate.
// Runs on the preparation thread only: about 2h x M multiply-adds per channel.
ResampledResponse resampleImpulseResponse (const juce::AudioBuffer<float>& response, double sourceRate, double targetRate);
} // namespace velmor::bus
