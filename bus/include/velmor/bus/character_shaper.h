#pragma once

#include "velmor/bus/bus_kernels.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>

namespace velmor::bus
{
// Shaper settings that depend only on the sub-block, computed once per sub-block.
struct ShaperParams
{
    float amount = 0.0f;     // G, drive amount 0..1
    float load = 0.0f;       // Le, effective console load
    float character = 0.0f;  // c, smoothed character 0..2
    float push = 0.0f;       // F = clamp (Le x 0.34 + G, 0, 1)
    float preGain = 1.0f;    // 0 to +16 dB
    float curve = 1.0f;      // k
    float bias = 0.0f;       // b
    float biasOffset = 0.0f; // tanh (k x b)
    float postGain = 1.0f;   // 0 to -3 dB
    float slew = 0.0f;       // one-pole slew factor at the four-times rate
};

// drive: smoothed "drive" 0..1; effectiveLoad: Le; character: smoothed 0..2;
// rateRatio48k: 48000 / host rate.
ShaperParams makeShaperParams (float drive, float effectiveLoad, float character, double rateRatio48k) noexcept;

// Weight with which the shaped signal returns to the chain.
float shaperMixWeight (float effectiveLoad, float amount) noexcept;

// The saturating character shaper, per sample at four times the host rate,
// with its per-channel slew state and transient ring (two channels).
class CharacterShaper
{
public:
    static constexpr int ringSize = 32;

    // hostRate is clamped to 8000..768000 Hz.
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    void reset() noexcept;

    float characterShaper (float v, int channel, const ShaperParams& params, float breathe) noexcept;

    // The same over n samples of channel 0 (left) and channel 1 (right, or
    // null for one channel) in place, in order; breathe holds each sample's
    // breathe gain, or is null for a gain of 1 throughout.
    void processBlock (float* left, float* right, int n, const ShaperParams& params, const float* breathe) noexcept;

    double getRateRatio48k() const noexcept { return rateRatio48k; }

private:
    // Samples whose curve is computed together in processBlock.
    static constexpr int scratchLength = 256;

    // The input's difference over 1/48000 s, advancing the channel's ring.
    float transientDifference (float input, size_t channel) noexcept;
    // The same for n samples into differenceScratch.
    void transientDifferences (const float* input, int n, size_t channel) noexcept;
    // The slew over n samples of the channels' curve outputs in curvedScratch into slewedScratch.
    void slew (int n, size_t numChannels, float factor) noexcept;
    // One sample through the shaper, given the tanh of its curve argument.
    float shape (float input, float curved, size_t channel, const ShaperParams& params, float breathe) noexcept;

    const BusKernels* kernels = &busKernels();
    double rateRatio48k = 1.0;
    int lagInteger = 1;
    float lagFraction = 0.0f;
    std::array<float, 2> slewState {};
    std::array<std::array<float, ringSize>, 2> ring {};
    std::array<int, 2> writePosition {};
    // processBlock's pieces: the curve (its argument, tanh and output), the
    // slewed curve, and the transient differences.
    std::array<std::array<float, scratchLength>, 2> curvedScratch {}, slewedScratch {};
    std::array<float, scratchLength> differenceScratch {};
};
} // namespace velmor::bus
