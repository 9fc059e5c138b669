/*
 * Builds and runs the strip's stages in a fixed order. prepare sizes the colour path first because
 * its oversampler latency feeds the neural stage. The model latency then aligns the colour path,
 * and the sum becomes the latency given to the input, alive and output stages so their delay lines
 * match. process clears channels past the second and cuts the view into prepared-size parts.
 * processBlock settles the circuit fade, then runs input, alive, neural planning and priming,
 * colour, neural, make-up and output, resetting every stage when the output is non-finite.
 */
#include "velmor/pre/chain/pre_chain.h"

#include "velmor/common/ramp.h"
#include "velmor/common/sample_rate.h"

#include <algorithm>
#include <cmath>

namespace velmor::pre
{
void PreChain::prepare (double hostRate, int maximumBlock, int inputChannels, const PreParameterSnapshot& parameters)
{
    // The rate is clamped, the block size is at least 1 and the channel count is 1 or 2.
    spec = { clampSampleRate (hostRate), static_cast<juce::uint32> (std::max (1, maximumBlock)),
             static_cast<juce::uint32> (std::clamp (inputChannels, 1, 2)) };
    const Circuit circuit = parameters.circuit();

    colour.prepare (spec);
    const float oversamplerLatency = colour.getOversamplerLatency();
    neural.prepare (spec, oversamplerLatency, colour.getCoefficients().neuralDcBlock, circuit, parameters.neuralQuality());
    const float modelLatency = neural.getModelLatency();
    colour.alignToModel (modelLatency);
    totalLatency = modelLatency + oversamplerLatency;

    input.prepare (spec, totalLatency, parameters);
    alive.prepare (spec, totalLatency, parameters.alive);
    output.prepare (spec, totalLatency, parameters);

    circuitFade = {};
    circuitFade.current = circuit;
    // One over the fade length in samples, with max(1, ...) keeping a zero-length fade finite. A
    // 4800-sample fade steps by 1/4800.
    circuitFade.step = 1.0f / static_cast<float> (std::max (1, samplesFromSeconds (spec.sampleRate, circuitFadeSeconds)));

    // Round half away from zero; the total is finite and at most a few
    // thousand samples.
    reportedLatency = static_cast<int> (std::round (std::clamp (totalLatency, 0.0f, 1.0e6f)));
    prepared = true;
}

void PreChain::process (juce::AudioBuffer<float>& view, const PreParameterSnapshot& parameters, const ChainConsole& console) noexcept
{
    const int total = view.getNumSamples();
    const int viewChannels = view.getNumChannels();
    // Does nothing before prepare or for an empty view.
    if (total <= 0 || viewChannels <= 0 || ! prepared)
        return;

    juce::ScopedNoDenormals noDenormals;

    const int ch = std::min ({ 2, viewChannels, static_cast<int> (spec.numChannels) });
    for (int c = ch; c < viewChannels; ++c)
        if (! view.hasBeenCleared())
            view.clear (c, 0, total);

    // Never more than the prepared size at once.
    const auto blockSize = static_cast<int> (spec.maximumBlockSize);
    // For example, 1300 samples with a prepared size of 512 run as 512, 512 and 276.
    for (int start = 0; start < total; start += blockSize)
    {
        // The part aliases the view's memory at offset start; nothing is copied.
        juce::AudioBuffer<float> part (view.getArrayOfWritePointers(), ch, start, std::min (blockSize, total - start));
        processBlock (part, parameters, console);
    }
}

void PreChain::processBlock (juce::AudioBuffer<float>& part, const PreParameterSnapshot& parameters, const ChainConsole& console) noexcept
{
    const int n = part.getNumSamples();
    juce::dsp::AudioBlock<float> block (part);
    const juce::dsp::ProcessContextReplacing<float> context (block);

    // A circuit change waits for the new circuit's model to catch up.
    NeuralControls neuralControls;
    neuralControls.quality = parameters.neuralQuality();
    neuralControls.offline = parameters.nonRealtime;
    const Circuit requested = parameters.circuit();
    // Captured before update so a circuit is adopted only when the fade switches and at least one
    // block has already run since prepare; primed is set at the end of each block.
    const bool wasPrimed = circuitFade.primed;
    if (circuitFade.update (neural.circuitToFadeTo (requested, circuitFade.current, circuitFade.primed, neuralControls.quality),
                            2 * reportedLatency)
        && wasPrimed)
        neural.adoptCircuit (circuitFade.current);
    neuralControls.circuit = circuitFade.current;

    input.setControls (parameters, n);
    // Output controls come before input.process, which needs this block's mix value.
    auto outputControls = output.setControls (parameters, n, console.heard);

    const auto drive = input.process (context, console.preDriveDb, outputControls.mix);
    outputControls.inputPeak = drive.inputPeak;
    neuralControls.hA = drive.hA;
    neuralControls.texture = drive.texture;
    neuralControls.drive = drive.drive;

    const AliveControls aliveControls { neuralControls.circuit, parameters.alive, parameters.linked, drive.hA, drive.drive };
    alive.process (context, aliveControls, console);

    const auto plan = neural.plan (part, requested, circuitFade.primed, neuralControls);
    neural.prime (part, neuralControls);

    // Harmonics are captured only for circuits that capture them, and only while the model runs or
    // its blend is audible.
    const bool withHarmonics = definitionOf (neuralControls.circuit).capturesHarmonics && (plan.modelOn || plan.blendAudible);
    colour.process (context, { neuralControls.circuit, drive.hA, drive.drive, drive.texture, withHarmonics });
    neural.process (part, plan, neuralControls, colour.getHarmonics(), withHarmonics);

    // Alive and Pre Drive make-up, after exactly the chain's latency.
    alive.applyMakeUp (block);
    input.applyPreDriveMakeUp (block);
    alive.applyTilt (block, aliveControls);

    const bool finite = output.process (context, outputControls, input.getDry(), input.getDryReference(), circuitFade);
    // From here on, the next circuit change can be adopted.
    circuitFade.primed = true;
    if (! finite)
        recoverNonFiniteState();
}

void PreChain::recoverNonFiniteState() noexcept
{
    // Something upstream overflowed; every filter starts again from silence
    // and the model is refilled, so the next block is clean.
    input.reset();
    alive.reset();
    colour.reset();
    neural.reset();
    output.reset();
    alive.recover();
    neural.restart();
}
} // namespace velmor::pre
