#pragma once

#include "velmor/bus/impulse_response_resampler.h"
#include "velmor/bus/partitioned_convolution.h"
#include "velmor/common/whole_sample_delay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>

namespace velmor::bus
{
// Reads a stereo WAV impulse response from memory (no copy) into a buffer of
// 2 x 4096 samples. Returns true only when the data could be opened and read
// completely, claims at most 64 channels, and every sample is finite;
// sourceRate is the file's rate (96000 when it has none). On failure the
// buffer is left cleared.
bool readImpulseResponse (const void* wavData, size_t wavSize, juce::AudioBuffer<float>& buffer, double& sourceRate);

// The master-chain impulse response of the drive path: reading and resampling
// at preparation, a partitioned convolution per channel and the dry path
// aligned to it, and the drive crossfade between the two.
class ImpulseResponseStage
{
public:
    static constexpr int responseChannels = 2;
    static constexpr int responseLength = 4096;
    static constexpr double defaultSourceRate = 96000.0;
    // The convolution works in blocks of this many samples whatever the host
    // does, and delays by as much (reported with the rest of the latency):
    // transforming partly filled blocks would make the rounding, and so the
    // output, depend on how the host cuts the audio.
    static constexpr int convolutionBlock = 64;

    // Message thread, while no block runs. An impulse response that cannot be
    // read is replaced by a unit impulse, so "drive" never fades the bus to
    // silence; the failure is kept in isLoaded() and getLoadError().
    void prepare (const juce::dsp::ProcessSpec& spec, const void* wavData, size_t wavSize);

    // Drive crossfade for one sub-block in place: smoothStep (drive) blends the
    // delayed dry signal (drive 0) into the convolved one (drive 1).
    void process (const juce::dsp::ProcessContextReplacing<float>& context, float drive) noexcept;

    // Audio thread: forgets every sample heard so far (convolution and dry
    // path), allocating nothing.
    void reset() noexcept;

    // Audio thread: the convolution's blocks line up with the timeline
    // (position: the next sample's place on it) where they hold only silence.
    void alignTo (std::int64_t position) noexcept
    {
        for (auto& channel : convolution)
            channel.alignTo (position);
    }

    bool isLoaded() const noexcept { return impulseResponseLoaded; }
    const juce::String& getLoadError() const noexcept { return loadError; }
    float getLatency() const noexcept { return impulseLatency; }
    int getResamplerDelay() const noexcept { return resamplerDelay; }
    int getResponseLength() const noexcept { return responseLengthAtHostRate; }

    // The message shown to the user when the embedded response cannot be read.
    static const char* const loadFailureText;

private:
    // One per response channel; further channels take the first one's output.
    std::array<PartitionedConvolution, responseChannels> convolution;
    int convolvedChannels = 0;
    bool impulseResponseLoaded = false;
    float impulseLatency = 0.0f;
    int resamplerDelay = 0;
    int responseLengthAtHostRate = 0;
    juce::String loadError;

    juce::AudioBuffer<float> dryBuffer, convolutionBuffer;
    WholeSampleDelay convolutionDelay;
};
} // namespace velmor::bus
