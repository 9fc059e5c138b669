#pragma once

// The strip's input: the untouched dry copy, the mix bus's Pre Drive and the
// input gain, and the headroom and texture that set how hard the circuit is
// driven. It also keeps the dry reference the model-change fade moves to and
// gives back the Pre Drive make-up after the chain's latency.

#include "velmor/pre/chain/pre_parameter_snapshot.h"

#include "velmor/pre/pre_drive_gain.h"

#include "velmor/common/linear_block_delay.h"

#include <juce_dsp/juce_dsp.h>

namespace velmor::pre
{
// How one block drives the circuit.
struct DriveControls
{
    float hA = 0.15f;         // headroom amount: 1 at 0 dB, 0 at 24 dB
    float texture = 100.0f;   // %
    float drive = 0.0f;       // input drive 0..0.2 from input gain above 12 dB
    float inputPeak = 0.0f;   // after the input gain
    bool preDriveActive = false;
};

class InputStage
{
public:
    static constexpr double inputRampSeconds = 0.03;
    static constexpr double toneRampSeconds = 0.04; // headroom and texture

    // latency: the chain's total latency, which the dry reference and the
    // Pre Drive make-up wait for.
    void prepare (const juce::dsp::ProcessSpec& spec, float latency, const PreParameterSnapshot& parameters);
    void reset() noexcept;

    // Once per block, before process: the targets, and headroom and texture
    // moved on by the block's length.
    void setControls (const PreParameterSnapshot& parameters, int numSamples) noexcept;
    float getHeadroomAmount() const noexcept;

    // Keeps the dry copy, applies Pre Drive and input gain in place and
    // writes the dry reference (mixValue: this block's wet share).
    DriveControls process (const juce::dsp::ProcessContextReplacing<float>& context, float preDriveDb, float mixValue) noexcept;

    // After the chain's latency: undoes the Pre Drive gain of that time.
    void applyPreDriveMakeUp (juce::dsp::AudioBlock<float> block) const noexcept;

    const juce::AudioBuffer<float>& getDry() const noexcept { return dryBuffer; }
    const juce::AudioBuffer<float>& getDryReference() const noexcept { return dryReferenceBuffer; }

private:
    using LinearDelay = velmor::LinearBlockDelay;
    static constexpr int maximumLatency = 2048;

    void makeDryReference (const juce::dsp::AudioBlock<float>& wet, int channels, int n, bool preDriveActive, float mixValue) noexcept;

    double sampleRate = 48000.0;
    juce::SmoothedValue<float> inputGainDb, headroomDb, texturePercent;
    PreDriveGain preDriveGain;
    juce::AudioBuffer<float> dryBuffer, dryReferenceBuffer;
    LinearDelay dryReferenceDelay { maximumLatency };
};
} // namespace velmor::pre
