#pragma once

#include "velmor/bus/bus_kernels.h"
#include "velmor/common/thiran_block_delay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace velmor::bus
{
// One designed linear-phase half-band low-pass, kept in the form the polyphase
// loops need: the centre tap and every second tap of the first half (the taps
// between them are zero in a half-band design, the second half mirrors the first).
struct HalfBandFilter
{
    int order = 0;              // designed taps - 1
    int halfOrder = 0;          // order / 2, the index of the centre tap
    float centreTap = 0.0f;
    std::vector<float> taps;    // designed taps 0, 2, 4, ... below halfOrder
};

// Equiripple half-band design (transition width normalised to the high rate).
HalfBandFilter makeHalfBandFilter (float transitionWidth, float attenuationDb);

// One two-times stage: polyphase interpolation into its own high-rate buffer
// and polyphase decimation from it. Histories carry across calls of any
// length up to the prepared one.
class HalfBandOversampler
{
public:
    HalfBandOversampler (HalfBandFilter upFilter, HalfBandFilter downFilter);

    // Sizes for spec.numChannels x spec.maximumBlockSize input samples (reusing
    // memory when the size does not change) and clears the buffers. The filters
    // are designed relative to the rate, so the sample rate plays no part.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Upsamples input.getNumSamples() samples into the high-rate buffer and
    // returns a view of it: channels x 2n.
    juce::dsp::AudioBlock<float> processUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    // Decimates the high-rate buffer (2n samples) into output (n samples).
    void processDown (const juce::dsp::AudioBlock<float>& output) noexcept;

    int getNumChannels() const noexcept { return numChannels; }

    HalfBandFilter up, down;

private:
    void ensureCapacity (int samples);

    juce::AudioBuffer<float> upBuffer;      // channels x 2n: the stage's high-rate signal
    juce::AudioBuffer<float> upHistory;     // channels x (n + up.halfOrder)
    juce::AudioBuffer<float> downHistory;   // channels x (n + down.halfOrder): even high-rate samples
    juce::AudioBuffer<float> downOddDelay;  // channels x (n + down.halfOrder / 2 + 1): odd high-rate samples
    const BusKernels* kernels = &busKernels();
    int numChannels = 0;
    int maximumSamples = 0;
};

// Two cascaded two-times stages plus a Thiran fractional delay that rounds the
// total latency up to a whole number of host-rate samples.
class FourTimesOversampler
{
public:
    FourTimesOversampler (float stage1UpWidth, float stage1UpDb, float stage1DownWidth, float stage1DownDb,
                          float stage2UpWidth, float stage2UpDb, float stage2DownWidth, float stage2DownDb);

    // Stage 1 takes spec.maximumBlockSize host-rate samples, stage 2 twice as many.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Runs the fractional compensation delay over a host-rate block (in place).
    void compensate (const juce::dsp::AudioBlock<float>& block) noexcept;

    float getLatency() const noexcept { return totalLatency; }
    float getFractionalDelay() const noexcept { return fractionalDelay; }

    int numChannels = 1;
    HalfBandOversampler stage1, stage2;
    ThiranBlockDelay compensationDelay { 2 }; // the fraction stays below 1.618 samples
    float totalLatency = 0.0f;
    float fractionalDelay = 0.0f;
};

// The mix bus's oversampler: stage 1 up 0.05 / -90 dB, down 0.06 / -75 dB;
// stage 2 up 0.10 / -80 dB, down 0.12 / -65 dB. Latency 61 samples at every rate.
std::unique_ptr<FourTimesOversampler> makeMixBusOversampler();
} // namespace velmor::bus
