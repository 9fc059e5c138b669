/*
 * Runs a circuit's neural model beside the colour path and blends its output into it. In each
 * block, plan decides whether the model runs, points the primer at the circuit asked for next (or
 * at the current one when its model has missed live input), and copies the input into modelBuffer.
 * process then drives the model on modelBuffer, so plan must come first. It aligns the model to
 * the colour path with a phase FIR or a latency delay, and mixes it in through the blend ramp.
 * prime records every block's input and lets the primer catch its circuit's model up.
 * circuitToFadeTo and adoptCircuit handle a circuit swap: a primed circuit is heard at once, and
 * any other fades in from silence.
 */
#include "velmor/pre/chain/neural_stage.h"

#include "velmor/pre/chain/neural_weights.h"
#include "velmor/pre/delay_line_helpers.h"

#include "velmor/common/dsp_helpers.h"
#include "velmor/common/ramp.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
void NeuralStage::prepare (const juce::dsp::ProcessSpec& spec, float oversamplerLatency, float dcBlockPole, Circuit startCircuit,
                           int quality)
{
    sampleRate = spec.sampleRate;
    dcBlock = dcBlockPole;
    const int channels = static_cast<int> (spec.numChannels);
    const int block = static_cast<int> (spec.maximumBlockSize);

    // phaseFir gets the colour path's oversampling order at this rate; align runs it for circuits
    // that are not delay-aligned.
    phaseFir.prepare (spec, colourOversamplingOrder (sampleRate));
    models.prepare (spec);
    modelLatency = static_cast<float> (models.getLargestLatency());

    oversamplerLatencyDelay.prepare (spec);
    oversamplerLatencyDelay.reset();
    setDelayWithinMaximum (oversamplerLatencyDelay, oversamplerLatency);
    delayAlignActive = false;

    modelBuffer.setSize (channels, block);
    modelBuffer.clear();
    dc = {};

    // Quality 0 (ECO), or a model that is not ready, starts with the blend at 0 and the stage
    // inactive.
    const bool on = quality != 0 && models.getState (startCircuit) == ModelLoadState::ready;
    resetRamp (blend, sampleRate, blendRampSeconds, on ? 1.0f : 0.0f);
    active = on;
    holdSamples = 0;

    primer.prepare (spec);
    modelCurrent = true;
    returning = false;
    contribution = {};
    lostOffset = {};
    // A per-sample factor that shrinks a lost contribution to 1/e of its size after
    // lostFadeSeconds' worth of samples.
    lostDecay = std::exp (-1.0f / static_cast<float> (sampleRate * lostFadeSeconds));
}

void NeuralStage::reset() noexcept
{
    // Only filter and offset state is cleared; the blend, the hold count and the primer keep
    // theirs.
    phaseFir.reset();
    oversamplerLatencyDelay.reset();
    dc = {};
    lostOffset = {};
    contribution = {};
    delayAlignActive = false;
}

void NeuralStage::restart() noexcept
{
    // The model has missed live input, so its blend drops to 0 at once. returning makes the way
    // back a ramp, even offline.
    modelCurrent = false;
    returning = true;
    blend.setCurrentAndTargetValue (0.0f);
    dc = {};
    contribution = {};
    phaseFir.reset();
    oversamplerLatencyDelay.reset();
    delayAlignActive = false;
}

Circuit NeuralStage::circuitToFadeTo (Circuit requested, Circuit current, bool fadePrimed, int quality) const noexcept
{
    // Swaps straight to the requested circuit unless a primed fade asks for a different circuit
    // whose model can run. In that case the current circuit stays until the primer has caught the
    // requested one up.
    if (! fadePrimed || requested == current || ! models.canRun (requested, quality))
        return requested;
    return primer.isCurrent (requested) ? requested : current;
}

void NeuralStage::adoptCircuit (Circuit current) noexcept
{
    contribution = {};
    if (primer.isCurrent (current))
    {
        // Primed: its model and DC blocker are where they would be had it
        // run all along, and it is heard at once.
        dc = primer.getDcState();
        primer.stop();
        modelCurrent = true;
        return;
    }
    // Not primed: the model fades in from silence.
    restart();
}

NeuralShaping NeuralStage::shapingFor (Circuit circuit, const NeuralControls& controls) const noexcept
{
    return NeuralShaping::forCircuit (circuit, controls.hA, controls.texture, dcBlock);
}

NeuralPlan NeuralStage::plan (const juce::AudioBuffer<float>& input, Circuit requested, bool fadePrimed, const NeuralControls& controls) noexcept
{
    const Circuit current = controls.circuit;
    NeuralPlan plan;
    plan.modelOn = models.canRun (current, controls.quality);

    // The primer serves the circuit asked for next, else the current one
    // while its model has missed the live input (back from idle).
    std::optional<Circuit> primed;
    if (fadePrimed && requested != current && models.canRun (requested, controls.quality))
        primed = requested;
    else if (plan.modelOn && ! modelCurrent)
        primed = current;
    if (! primed.has_value())
        primer.stop();
    else if (primer.getCircuit() != primed)
    {
        primer.start (*primed);
        // Priming the current circuit means its model is coming back in, so returning stays set
        // until the blend is fully up again.
        returning = returning || *primed == current;
    }

    if (plan.modelOn && ! modelCurrent && primer.isCurrent (current))
    {
        // Caught up in the last block: from this block on the stage runs it.
        dc = primer.getDcState();
        primer.stop();
        modelCurrent = true;
    }

    // Switching the model off starts a hold of tailHoldSeconds; switching it on cancels the hold.
    if (active && ! plan.modelOn)
        holdSamples = samplesFromSeconds (sampleRate, tailHoldSeconds);
    if (plan.modelOn)
        holdSamples = 0;
    active = plan.modelOn;

    if (! plan.modelOn || (modelCurrent && ! blend.isSmoothing() && blend.getCurrentValue() >= 1.0f))
        returning = false;

    const float target = plan.modelOn && modelCurrent ? 1.0f : 0.0f;
    blend.setTargetValue (target);
    // Offline rendering jumps to the target, except when a primed model
    // comes back in: that is a fade in any case.
    if (controls.offline && ! returning)
        blend.setCurrentAndTargetValue (target);

    // While the primer brings the current model up to date, it alone runs it.
    plan.blendAudible = blend.getCurrentValue() > 0.0001f;
    // Example, switching off with the blend at 1: the blend ramps down while the model still hears
    // the input. Once the blend is under 0.0001 and hold samples remain, the model runs on a
    // cleared buffer.
    plan.holdTail = ! plan.modelOn && ! plan.blendAudible && holdSamples > 0;
    plan.runs = (plan.modelOn && modelCurrent) || plan.blendAudible || plan.holdTail;
    // A model that does not hear this block's input falls behind it.
    if (! plan.runs || plan.holdTail)
        modelCurrent = false;

    if (plan.runs)
    {
        const int ch = input.getNumChannels();
        const int n = input.getNumSamples();
        // Reuses the prepared allocation while the block is no larger than the prepared size.
        modelBuffer.setSize (ch, n, false, false, true);
        if (plan.holdTail)
            modelBuffer.clear();
        else
            for (int c = 0; c < ch; ++c)
                modelBuffer.copyFrom (c, 0, input, c, 0, n);
    }
    return plan;
}

void NeuralStage::prime (const juce::AudioBuffer<float>& input, const NeuralControls& controls) noexcept
{
    const int ch = input.getNumChannels();
    // History is recorded every block, even when no circuit is primed, so a primer started later
    // has past input to work through.
    primer.record (input, ch);

    const auto circuit = primer.getCircuit();
    if (! circuit.has_value())
        return;
    // Offline, the primer gets its whole backlog at once. A model that fails while being primed is
    // marked stopped.
    if (! primer.feed (models.getRunner (*circuit), shapingFor (*circuit, controls), ch, input.getNumSamples(), controls.quality,
                       controls.offline))
        models.markStopped (*circuit);
}

void NeuralStage::process (juce::AudioBuffer<float>& colour, const NeuralPlan& plan, const NeuralControls& controls,
                           const juce::AudioBuffer<float>& harmonics, bool withHarmonics) noexcept
{
    const int ch = colour.getNumChannels();
    const int n = colour.getNumSamples();
    if (! plan.runs)
    {
        // Even when the model does not run, the blend moves on by the block and a lost
        // contribution keeps decaying.
        blend.skip (n);
        fadeLost (colour, ch);
        return;
    }

    const auto shaping = shapingFor (controls.circuit, controls);
    if (! plan.holdTail)
        shaping.driveInput (modelBuffer, ch);

    auto& runner = models.getRunner (controls.circuit);
    const bool wasReady = runner.isReady();
    if (! runner.process (modelBuffer, ch, controls.quality, controls.offline))
    {
        // The model stopped (or was never there): the colour path carries on
        // alone, and what the model added fades out instead of vanishing.
        if (wasReady)
            models.markStopped (controls.circuit);
        // lostOffset takes the last per-channel difference the model made. fadeLost then adds it
        // back with decay, so the output does not step.
        holdSamples = 0;
        blend.skip (n);
        lostOffset = contribution;
        contribution = {};
        fadeLost (colour, ch);
        return;
    }

    shaping.finishOutput (modelBuffer, ch, dc);
    align (definitionOf (controls.circuit).neural, ch, n);
    blendInto (colour, controls, harmonics, withHarmonics);

    // Only the silent tail counts the hold down.
    if (plan.holdTail)
        holdSamples = std::max (0, holdSamples - n);
}

void NeuralStage::align (const NeuralConstants& neural, int channels, int n) noexcept
{
    if (! neural.delayAligned)
    {
        delayAlignActive = false;
        juce::dsp::AudioBlock<float> block (modelBuffer);
        phaseFir.process (juce::dsp::ProcessContextReplacing<float> (block));
        return;
    }

    // Entering delay-aligned mode clears the delay, so samples from an earlier delay-aligned run
    // are not heard.
    if (! delayAlignActive)
        oversamplerLatencyDelay.reset();
    for (int c = 0; c < channels; ++c)
    {
        float* data = modelBuffer.getWritePointer (c);
        oversamplerLatencyDelay.process (c, data, n);
        for (int i = 0; i < n; ++i)
            data[i] = sanitiseSample (data[i]);
    }
    delayAlignActive = true;
}

void NeuralStage::blendInto (juce::AudioBuffer<float>& colour, const NeuralControls& controls, const juce::AudioBuffer<float>& harmonics,
                             bool withHarmonics) noexcept
{
    const auto weights = neuralBlendWeights (controls.circuit, controls.hA, controls.drive);
    const int ch = std::min (colour.getNumChannels(), 2);
    const int n = colour.getNumSamples();

    float* data[2] {};
    const float* model[2] {};
    const float* harmonic[2] {};
    for (int c = 0; c < ch; ++c)
    {
        data[c] = colour.getWritePointer (c);
        model[c] = modelBuffer.getReadPointer (c);
        harmonic[c] = withHarmonics ? harmonics.getReadPointer (c) : nullptr;
    }

    const auto blendSample = [&weights, withHarmonics] (float x, float m, const float* h, int i, float beta) noexcept
    {
        // The model pulls the colour sample toward itself by weights.neural times beta, and the
        // harmonics come in with beta squared. With beta 0.5 and a neural weight of 0.6, x moves
        // 30 % of the way to m and the harmonics get a quarter of their weight.
        float out = x + (m - x) * weights.neural * beta;
        if (withHarmonics)
            out += weights.harmonic * h[i] * beta * beta;
        return sanitiseSample (out);
    };

    if (! blend.isSmoothing())
    {
        // A steady blend: one beta for the whole block, a channel at a time.
        const float beta = std::clamp (blend.getTargetValue(), 0.0f, 1.0f);
        for (int c = 0; c < ch && n > 0; ++c)
        {
            const float lastColour = data[c][n - 1];
            for (int i = 0; i < n; ++i)
                data[c][i] = blendSample (data[c][i], model[c][i], harmonic[c], i, beta);
            // contribution keeps what the model added to each channel's last sample: the offset
            // fadeLost would release if the model stopped in the next block.
            contribution[static_cast<size_t> (c)] = data[c][n - 1] - lastColour;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float beta = std::clamp (blend.getNextValue(), 0.0f, 1.0f);
            for (int c = 0; c < ch; ++c)
            {
                const float x = data[c][i];
                const float out = blendSample (x, model[c][i], harmonic[c], i, beta);
                contribution[static_cast<size_t> (c)] = out - x;
                data[c][i] = out;
            }
        }
    }

    // A lost offset from an earlier stop keeps fading on top of the blended signal.
    fadeLost (colour, ch);
}

void NeuralStage::fadeLost (juce::AudioBuffer<float>& view, int channels) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        float& offset = lostOffset[static_cast<size_t> (c)];
        if (offset == 0.0f)
            continue;
        float* data = view.getWritePointer (c);
        for (int i = 0; i < view.getNumSamples(); ++i)
        {
            data[i] = sanitiseSample (data[i] + offset);
            // Example: an offset of 0.1 with lostDecay 0.999 falls to about 0.037 after 1000
            // samples.
            offset *= lostDecay;
        }
        // Once the offset is below 1e-9 or non-finite it is dropped, so later blocks skip this
        // channel.
        if (! std::isfinite (offset) || std::abs (offset) < 1.0e-9f)
            offset = 0.0f;
    }
}
} // namespace velmor::pre
