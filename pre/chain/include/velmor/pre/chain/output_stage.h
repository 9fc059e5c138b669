#pragma once

// The strip's output: dry/wet mix against the latency-aligned dry input, the
// model-change fade to the dry reference, low cut, output gain (ramped over
// each block), and the gain match measured on what leaves the strip.

#include "velmor/pre/chain/model_change_fade.h"
#include "velmor/pre/chain/pre_parameter_snapshot.h"

#include "velmor/pre/low_cut_filter.h"

#include "velmor/common/gain_match.h"
#include "velmor/common/thiran_block_delay.h"

#include <juce_dsp/juce_dsp.h>

namespace velmor::pre
{
struct OutputControls
{
    float mix = 1.0f;        // wet share
    float outputDb = 0.0f;
    bool lowCutEnabled = false;
    float lowCutFrequency = 50.0f;
    int lowCutChoice = 0;    // the legacy low cut choice, heard while the low cut is off
    int lowCutSlope = 1;
    float inputPeak = 0.0f;  // for the gain match
    bool heard = true;       // false: meters and gain match are left alone
};

class OutputStage
{
public:
    static constexpr double mixRampSeconds = 0.03;

    // latency: the chain's total latency, by which the dry signal is delayed.
    void prepare (const juce::dsp::ProcessSpec& spec, float latency, const PreParameterSnapshot& parameters);
    void reset() noexcept;

    // Once per block, before anything else: the mix ramp moved on by the
    // block's length, and the gain match armed by its switch.
    OutputControls setControls (const PreParameterSnapshot& parameters, int numSamples, bool heard) noexcept;

    // dry: the block's untouched input; dryReference: what a transparent
    // strip would put out now. False when the output turned non-finite.
    bool process (const juce::dsp::ProcessContextReplacing<float>& context, const OutputControls& controls, const juce::AudioBuffer<float>& dry,
                  const juce::AudioBuffer<float>& dryReference, ModelChangeFade& fade) noexcept;

    GainMatch& getGainMatch() noexcept { return gainMatch; }
    const GainMatch& getGainMatch() const noexcept { return gainMatch; }

private:
    static constexpr int maximumLatency = 2048;

    static constexpr double mixVolumeRampSeconds = 0.05;

    void resetMixVolumes() noexcept;
    void mixDryInto (const juce::dsp::AudioBlock<float>& block, const juce::AudioBuffer<float>& dry, float mix) noexcept;

    double sampleRate = 48000.0;
    // The dry/wet mix, as JUCE's DryWetMixer with the linear rule mixes: the
    // dry signal delayed by the latency through a Thiran line, the wet and
    // the dry volumes each ramped linearly over 50 ms to a new proportion.
    ThiranBlockDelay dryDelay { maximumLatency };
    juce::AudioBuffer<float> delayedDry;
    juce::SmoothedValue<float> dryVolume, wetVolume;
    float wetProportion = 1.0f;
    juce::SmoothedValue<float> mixAmount;
    LowCutFilter lowCut;
    float outputGain = 1.0f;
    GainMatch gainMatch;
};
} // namespace velmor::pre
