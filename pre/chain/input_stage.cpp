/*
 * Applies the input gain and the Pre Drive gain to each block in place and measures the peak after
 * them. It keeps two copies for later stages: the untouched input, for the dry/wet mix and the
 * gain match, and a latency-delayed dry reference that the model-change fade moves to. setControls
 * must run before process in each block. process reads the headroom and texture ramps where
 * setControls left them, and steps the input ramp sample by sample. The Pre Drive make-up comes
 * later through applyPreDriveMakeUp.
 */
#include "velmor/pre/chain/input_stage.h"

#include "velmor/pre/delay_line_helpers.h"

#include "velmor/common/decibels.h"
#include "velmor/common/dsp_helpers.h"
#include "velmor/common/ramp.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
void InputStage::prepare (const juce::dsp::ProcessSpec& spec, float latency, const PreParameterSnapshot& parameters)
{
    sampleRate = spec.sampleRate;
    const auto channels = static_cast<int> (spec.numChannels);
    const auto block = static_cast<int> (spec.maximumBlockSize);

    for (auto* buffer : { &dryBuffer, &dryReferenceBuffer })
    {
        buffer->setSize (channels, block);
        buffer->clear();
    }
    dryReferenceDelay.prepare (spec);
    dryReferenceDelay.reset();
    setDelayWithinMaximum (dryReferenceDelay, latency);

    preDriveGain.prepare (spec, latency);

    // Ramps start at the current parameter values, so the first block does not glide up from a
    // default.
    resetRamp (inputGainDb, sampleRate, inputRampSeconds, parameters.input());
    resetRamp (headroomDb, sampleRate, toneRampSeconds, parameters.headroom());
    resetRamp (texturePercent, sampleRate, toneRampSeconds, parameters.texture());
}

void InputStage::reset() noexcept
{
    // Only the dry reference delay is cleared; the ramps, the buffers and the Pre Drive gain keep
    // their state.
    dryReferenceDelay.reset();
}

void InputStage::setControls (const PreParameterSnapshot& parameters, int numSamples) noexcept
{
    inputGainDb.setTargetValue (parameters.input());
    headroomDb.setTargetValue (parameters.headroom());
    texturePercent.setTargetValue (parameters.texture());
    // Headroom and texture are read once per block at their current value, so here they move on by
    // the whole block. The input gain is not skipped, because process takes its ramp one sample at
    // a time.
    headroomDb.skip (numSamples);
    texturePercent.skip (numSamples);
}

// Maps headroom 0..24 dB to 1..0; the default 20.4 dB gives 1 - 20.4 / 24 = 0.15.
float InputStage::getHeadroomAmount() const noexcept
{
    // The ramp's own rounding may step past the range's ends.
    return 1.0f - std::clamp (headroomDb.getCurrentValue(), ranges::headroom.minimum, ranges::headroom.maximum) / ranges::headroom.maximum;
}

DriveControls InputStage::process (const juce::dsp::ProcessContextReplacing<float>& context, float preDriveDb, float mixValue) noexcept
{
    auto& block = context.getOutputBlock();
    const auto ch = static_cast<int> (block.getNumChannels());
    const auto n = static_cast<int> (block.getNumSamples());

    // The untouched input: the mix's dry signal and the gain match's reference.
    dryBuffer.setSize (ch, n, false, false, true);
    // The setSize above reuses the prepared allocation as long as n is no larger than the prepared
    // block size.
    for (int c = 0; c < ch; ++c)
        std::copy_n (block.getChannelPointer (static_cast<size_t> (c)), n, dryBuffer.getWritePointer (c));

    DriveControls controls;
    controls.preDriveActive = preDriveGain.update (preDriveDb, n);

    const bool ramping = inputGainDb.isSmoothing();
    const float staticGain = decibelsToGain (inputGainDb.getCurrentValue());
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float g = ramping ? decibelsToGain (inputGainDb.getNextValue()) : staticGain;
        if (controls.preDriveActive)
            g *= preDriveGain.nextGain (i);

        for (int c = 0; c < ch; ++c)
        {
            float* data = block.getChannelPointer (static_cast<size_t> (c));
            data[i] = sanitiseSample (data[i] * g);
            // The peak is taken after the input and Pre Drive gains, across all channels.
            peak = std::max (peak, std::abs (data[i]));
        }
    }
    controls.inputPeak = peak;

    makeDryReference (block, ch, n, controls.preDriveActive, mixValue);

    controls.hA = getHeadroomAmount();
    controls.texture = texturePercent.getCurrentValue();
    // (input - 12) / 12 runs from 0 at +12 dB to 1 at +24 dB. It is scaled to the 0..0.2 drive
    // that neuralBlendWeights takes, using the input ramp's value at the end of the block.
    controls.drive = 0.2f * smoothStep ((inputGainDb.getCurrentValue() - 12.0f) / 12.0f);
    return controls;
}

void InputStage::makeDryReference (const juce::dsp::AudioBlock<float>& wet, int channels, int n, bool preDriveActive, float mixValue) noexcept
{
    // What the strip would put out if it were transparent, aligned to the
    // total latency: the model-change fade moves to it and back.
    dryReferenceBuffer.setSize (channels, n, false, false, true);
    const auto& preDriveGains = preDriveGain.getGainBuffer();

    for (int c = 0; c < channels; ++c)
    {
        const float* processed = wet.getChannelPointer (static_cast<size_t> (c));
        const float* dry = dryBuffer.getReadPointer (c);
        float* out = dryReferenceBuffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            // The processed sample is weighted by channel 0 of the Pre Drive gain buffer and then
            // mixed by mixValue. With mixValue 0.25 the result is a quarter of that plus three
            // quarters of the untouched input.
            const float inverse = preDriveActive ? preDriveGains.getSample (0, i) : 1.0f;
            const float v = processed[i] * inverse * mixValue + (1.0f - mixValue) * dry[i];
            out[i] = sanitiseSample (v);
        }
        // Delaying by the total latency lines the reference up with the chain's output.
        dryReferenceDelay.process (c, out, n);
        for (int i = 0; i < n; ++i)
            out[i] = sanitiseSample (out[i]);
    }
}

void InputStage::applyPreDriveMakeUp (juce::dsp::AudioBlock<float> block) const noexcept
{
    if (! preDriveGain.isActive())
        return;
    // The make-up uses channel 1 of the gain buffer: one gain per sample, shared by every channel.
    const float* gains = preDriveGain.getGainBuffer().getReadPointer (1);
    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        float* data = block.getChannelPointer (c);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            data[i] *= gains[i];
    }
}
} // namespace velmor::pre
