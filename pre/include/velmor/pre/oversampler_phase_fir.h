#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

namespace velmor::pre
{
// Oversampling order for a working rate: 1 (x2) from 176.4 kHz, 2 (x4) from
// 88.2 kHz, else 3 (x8).
int colourOversamplingOrder (double sampleRate) noexcept;

// The colour path's oversampler: half-band polyphase IIR stages at maximum
// quality with an integer overall latency.
std::unique_ptr<juce::dsp::Oversampling<float>> makeColourOversampler (int channels, int order);

// A 256-tap FIR whose taps are the measured impulse response of the
// oversampling round trip, so a path that is not oversampled lines up in time
// and phase with one that is.
class OversamplerPhaseFir
{
public:
    static constexpr int numTaps = 256;

    // order: the colour oversampler's (1..4).
    void prepare (const juce::dsp::ProcessSpec& spec, int order);

    // Filters every channel of the block (up to the prepared channel count)
    // in place. Blocks longer than prepared run in prepared-size pieces.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    void reset() noexcept;

    // Convolves with the build every x86-64 CPU runs instead of the AVX2 one,
    // which prepare otherwise chooses whenever the CPU has it; for comparing
    // the two (they give the same samples). Call after prepare.
    void useBaselineConvolution (bool shouldUseBaseline) noexcept;
    bool isUsingAvx2Convolution() const noexcept;

    // h[0..255], the round trip's impulse response measured by prepare.
    std::array<float, numTaps> getImpulseResponse() const noexcept;

private:
    void processChannel (float* data, int n, float* history) noexcept;

    using Convolution = void (*) (const float*, const float*, float*, int) noexcept;

    alignas (32) std::array<float, numTaps> taps {};
    Convolution convolve = nullptr; // the build for this processor, chosen by prepare
    juce::AudioBuffer<float> history;
    int blockSize = 0;
};
} // namespace velmor::pre
