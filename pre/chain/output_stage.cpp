/*
 * Mixes the delayed dry input back into the processed block, fades toward a dry reference during a
 * model change, then applies the low cut, a per-block output gain ramp and gain-match metering.
 * Each block calls setControls first: it advances the mix ramp, arms gain match and returns the
 * controls that process then uses. The dry delay is set to the chain's latency in prepare so the
 * dry copy lines up with the wet signal. wetProportion is shared by mixDryInto and
 * resetMixVolumes, and outputGain carries one block's final gain to the start of the next block's
 * ramp.
 */
#include "velmor/pre/chain/output_stage.h"

#include "velmor/common/decibels.h"
#include "velmor/common/ramp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor::pre
{
namespace
{
// The corners of the legacy "lowcut" choice ("OFF" keeps the default corner).
constexpr std::array<float, ranges::lowCutChoices> legacyLowCutCorners { 50, 30, 40, 50, 60, 70, 80, 100, 120, 160, 220, 300, 400 };
} // namespace

void OutputStage::prepare (const juce::dsp::ProcessSpec& spec, float latency, const PreParameterSnapshot& parameters)
{
    sampleRate = spec.sampleRate;

    dryDelay.prepare (spec);
    // The delay is clamped to 0..maximumLatency, so a latency beyond that leaves the dry copy
    // earlier than the wet signal.
    dryDelay.setDelay (std::clamp (latency, 0.0f, static_cast<float> (maximumLatency)));
    // Sizing to the prepared block here lets mixDryInto shrink the buffer later without
    // reallocating on the audio thread.
    delayedDry.setSize (static_cast<int> (spec.numChannels), static_cast<int> (spec.maximumBlockSize));
    delayedDry.clear();
    // The mix starts where it stands, not ramping from the last one.
    wetProportion = std::clamp (parameters.mix() * 0.01f, 0.0f, 1.0f);
    resetMixVolumes();

    lowCut.prepare (spec);
    // Set directly rather than ramped, so the first block's gain ramp starts from the parameter's
    // value (-6 dB gives about 0.501) and not from unity.
    outputGain = decibelsToGain (parameters.output());
    // A separate per-block ramp on the mix: a mix of 50 gives 0.5. Its result feeds mixDryInto
    // through setControls.
    resetRamp (mixAmount, sampleRate, mixRampSeconds, parameters.mix() * 0.01f);
    gainMatch.prepare (spec, ranges::output.minimum, ranges::output.maximum);
}

void OutputStage::reset() noexcept
{
    dryDelay.reset();
    resetMixVolumes();
    lowCut.reset();
}

void OutputStage::resetMixVolumes() noexcept
{
    // Both volumes stand at the last proportion set, without a ramp.
    dryVolume.reset (sampleRate, mixVolumeRampSeconds);
    wetVolume.reset (sampleRate, mixVolumeRampSeconds);
    dryVolume.setCurrentAndTargetValue (1.0f - wetProportion);
    wetVolume.setCurrentAndTargetValue (wetProportion);
}

// The wet and dry volume targets always sum to 1, and each ramps over mixVolumeRampSeconds. For
// example, a mix of 0.3 heads to wet 0.3 and dry 0.7.
void OutputStage::mixDryInto (const juce::dsp::AudioBlock<float>& block, const juce::AudioBuffer<float>& dry, float mix) noexcept
{
    const auto ch = static_cast<int> (block.getNumChannels());
    const auto n = static_cast<int> (block.getNumSamples());

    wetProportion = std::clamp (mix, 0.0f, 1.0f);
    dryVolume.setTargetValue (1.0f - wetProportion);
    wetVolume.setTargetValue (wetProportion);

    // The flags keep no old content and use avoidReallocating, so a block no larger than the
    // prepared size only changes the buffer's view.
    delayedDry.setSize (ch, n, false, false, true);
    for (int c = 0; c < ch; ++c)
        std::copy_n (dry.getReadPointer (c), n, delayedDry.getWritePointer (c));
    if (ch == 2)
        dryDelay.processPair (delayedDry.getWritePointer (0), delayedDry.getWritePointer (1), n);
    else
        for (int c = 0; c < ch; ++c)
            dryDelay.process (c, delayedDry.getWritePointer (c), n);

    // Wet first, then dry, each by its volume: the order the samples and the
    // ramps advance in.
    juce::dsp::AudioBlock<float> dryBlock (delayedDry);
    // Multiplying by a SmoothedValue advances its ramp one step per sample.
    block.multiplyBy (wetVolume);
    dryBlock.multiplyBy (dryVolume);
    block.add (dryBlock);
}

OutputControls OutputStage::setControls (const PreParameterSnapshot& parameters, int numSamples, bool heard) noexcept
{
    // The ramp jumps a whole block ahead and only its end value is used, so the mix is held
    // constant within a block and moves in block-sized steps.
    mixAmount.setTargetValue (parameters.mix() * 0.01f);
    mixAmount.skip (numSamples);

    OutputControls controls;
    controls.mix = mixAmount.getCurrentValue();
    controls.outputDb = parameters.output();
    controls.lowCutEnabled = parameters.lowCutEnabled;
    controls.lowCutFrequency = parameters.lowCutCorner();
    controls.lowCutChoice = parameters.lowCutChoice();
    controls.lowCutSlope = parameters.lowCutSlopeChoice();
    controls.heard = heard;

    // Unheard, the block frame keeps the meters and the measurement.
    if (heard)
        gainMatch.arm (parameters.gainMatch);
    return controls;
}

bool OutputStage::process (const juce::dsp::ProcessContextReplacing<float>& context, const OutputControls& controls,
                           const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& dryReference, ModelChangeFade& fade) noexcept
{
    auto& block = context.getOutputBlock();
    const auto ch = static_cast<int> (block.getNumChannels());
    const auto n = static_cast<int> (block.getNumSamples());

    mixDryInto (block, dry, controls.mix);

    // While the fade runs, each sample moves from the dry reference (s = 0) to the mixed signal (s
    // = 1). fade.next is called once per sample and shared by both channels. For example, d = 0.4,
    // x = 0.8, s = 0.25 gives 0.5.
    if (fade.isActive())
        for (int i = 0; i < n; ++i)
        {
            const float s = fade.next();
            for (int c = 0; c < ch; ++c)
            {
                float* data = block.getChannelPointer (static_cast<size_t> (c));
                const float d = dryReference.getSample (c, i);
                data[i] = d + (data[i] - d) * s;
            }
        }

    // Wraps the block's first one or two channels as an AudioBuffer without copying, for the gain
    // loop and gain match.
    float* pointers[2] { block.getChannelPointer (0), ch > 1 ? block.getChannelPointer (1) : nullptr };
    juce::AudioBuffer<float> view (pointers, ch, n);

    // The low cut is on when its switch is enabled or the legacy choice is non-zero, and an
    // enabled switch's frequency wins. With the switch off and choice 3, the corner is 50 Hz from
    // the table.
    const bool enabled = controls.lowCutEnabled || controls.lowCutChoice > 0;
    const float corner = controls.lowCutEnabled ? controls.lowCutFrequency : legacyLowCutCorners[static_cast<size_t> (controls.lowCutChoice)];
    lowCut.setParameters (enabled, corner, controls.lowCutSlope);
    lowCut.process (context);

    bool finite = true;
    const float from = outputGain;
    const float to = decibelsToGain (controls.outputDb);
    // Sample i gets from + i*step, so the block ends one step short of the target and the next
    // block starts exactly at it. From 1 to 0.5 over 4 samples gives 1, 0.875, 0.75, 0.625.
    const float stepPerSample = (to - from) / static_cast<float> (n);
    for (int c = 0; c < ch; ++c)
    {
        float* data = view.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            const float y = data[i] * (from + static_cast<float> (i) * stepPerSample);
            // Non-finite samples are still written; the flag is returned so the chain can reset
            // its state.
            finite = finite && std::isfinite (y);
            data[i] = y;
        }
    }
    outputGain = to;

    if (controls.heard)
        gainMatch.measureOutput (view, dry, ch, controls.outputDb, controls.inputPeak);
    return finite;
}
} // namespace velmor::pre
