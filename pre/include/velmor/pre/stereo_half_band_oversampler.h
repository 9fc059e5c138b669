#pragma once

// The channel strip's oversampler for one or two channels: the same cascade
// of polyphase IIR half-band stages as juce::dsp::Oversampling with
// filterHalfBandPolyphaseIIR, maximum quality and integer latency (JUCE's own
// filter design and coefficients, the same order of operations, the same
// fractional-delay compensation), but computed four allpass chains at a time:
// the direct and the delayed path of both channels run side by side in one
// vector, where JUCE runs one channel and one path after the other. Its
// output equals JUCE's within float rounding (tests compare them).

#include "velmor/common/thiran_block_delay.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace velmor::pre
{
class StereoHalfBandOversampler
{
public:
    static constexpr int maximumOrder = 4;

    // Preparation at the host rate: channels 1..2, the largest block; order
    // 1..4 (factor 2^order).
    void prepare (const juce::dsp::ProcessSpec& spec, int order);

    // Up-samples the block (at most the prepared size, at most 2 channels)
    // and returns the oversampled samples: a view of this object's buffer.
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    // Down-samples what the last processSamplesUp returned (as changed since)
    // into output.
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    void reset() noexcept;

    // Runs the stereo x8 cascade with the build every x86-64 CPU runs instead
    // of the AVX2 one, which prepare otherwise chooses whenever the CPU has
    // it; for comparing the two (they give the same samples). Call after
    // prepare.
    void useBaselineCascade (bool shouldUseBaseline) noexcept;
    bool isUsingAvx2Cascade() const noexcept { return avx2Cascade; }

    float getLatencyInSamples() const noexcept { return latency; }
    size_t getOversamplingFactor() const noexcept { return static_cast<size_t> (1) << static_cast<size_t> (numStages); }
    int getNumChannels() const noexcept { return numChannels; }

private:
    // Four lanes of one allpass step, kept aligned for vector loads: left
    // direct, right direct, left delayed, right delayed. A mask holds
    // all-ones bits in the lanes that take part.
    struct alignas (16) Lanes
    {
        float lane[4];
    };
    using LaneMask = Lanes;

    struct Path
    {
        std::vector<float> direct;  // allpass coefficients of the direct path
        std::vector<float> delayed; // and of the delayed path (its pure delay left out)
    };

    struct Stage
    {
        Path up, down;
        std::vector<Lanes> upCoefficients, downCoefficients; // per step: {direct, direct, delayed, delayed}
        std::vector<LaneMask> upMasks, downMasks;            // lanes that take part in each step
        std::vector<Lanes> upState, downState;
        float downDelay[2] {};
        juce::AudioBuffer<float> buffer; // channels x (its input length x 2)
    };

    static void buildSteps (const Path& path, std::vector<Lanes>& coefficients, std::vector<LaneMask>& masks);
    void upStage (Stage& stage, const float* const* input, int n) noexcept;
    void downStage (Stage& stage, float* const* output, int n) noexcept;
    // The whole stereo x8 up-sampling (into the last stage's buffer) and
    // down-sampling (with its fractional delay) in one pass each when the
    // cascade has the shape of prepare's designs, with the build chosen for
    // this CPU; false (nothing done) otherwise.
    bool upThreeStagesAtOnce (const float* left, const float* right, int n) noexcept;
    bool downThreeStagesAtOnce (float* left, float* right, int n) noexcept;
    void compensateFractionalDelay (juce::dsp::AudioBlock<float>& output, int channels, int n) noexcept;

    std::array<Stage, maximumOrder> stages;
    int numStages = 0;
    int numChannels = 1;
    int maximumBlock = 1;
    int lastBlock = 0;
    int lastChannels = 0;
    float latency = 0.0f;
    float fractionalDelay = 0.0f;
    bool avx2Cascade = false;
    velmor::ThiranBlockDelay delay { 8 };
};
} // namespace velmor::pre
