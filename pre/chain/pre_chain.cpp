#include "pre/chain/pre_chain.h"

#include "pre/chain/neural_weights.h"
#include "pre/colour_kernels.h"
#include "pre/delay_line_helpers.h"

#include "common/circuits.h"
#include "common/dsp_helpers.h"
#include "resources/pre_models.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace velmor::pre
{
namespace
{
// Sample counts from times: round half to even (the default rounding mode).
int samplesFromSeconds (double rate, double seconds) noexcept
{
    const double count = rate * seconds;
    return std::isfinite (count) ? static_cast<int> (std::nearbyint (std::clamp (count, 0.0, 1.0e9))) : 0;
}

float decibelsToGain (float db) noexcept
{
    return std::isfinite (db) && db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

juce::AudioBuffer<float> channelView (juce::AudioBuffer<float>& buffer, int channels, int start, int length) noexcept
{
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), channels, start, length);
}
} // namespace

struct PreChain::BlockValues
{
    int ch = 0, n = 0;
    Circuit circuit = Circuit::api512;
    int quality = 1;
    bool prime = false;
    float hA = 0.15f, texture = 100.0f, mixValue = 1.0f;
    float outDb = 0.0f, outGain = 1.0f;
    bool alive = false, linked = false;
    float drive = 0.0f, inPeak = 0.0f;
    bool preDriveActive = false, aliveRunning = false;
    bool neuralOn = false, neuralPath = false, holdTail = false, captureOn = false;
    int lowCutIndex = 0, lowCutSlope = 1;
    bool lowCutEnabled = false;
    float lowCutFrequency = 50.0f;
    bool heard = true;
};

PreChain::PreChain()
{
    for (auto& runner : runners)
        runner = std::make_unique<runner::NamQualitySlots> (false);
}

PreChain::~PreChain() = default;

int PreChain::getOversamplingFactor() const noexcept
{
    return prepared ? static_cast<int> (colourOversampler.getOversamplingFactor()) : 1;
}

//==============================================================================
void PreChain::prepare (double hostRate, int maximumBlock, int inputChannels, const PreParameterSnapshot& parameters)
{
    sampleRate = std::isfinite (hostRate) ? (hostRate < 8000.0 ? 8000.0 : std::min (768000.0, hostRate)) : 48000.0;
    preparedBlockSize = std::max (1, maximumBlock);
    preparedChannels = std::clamp (inputChannels, 1, 2);
    const int b = preparedBlockSize;
    const auto blockSpec = [this, b] (int channels)
    {
        return juce::dsp::ProcessSpec { sampleRate, static_cast<juce::uint32> (b), static_cast<juce::uint32> (channels) };
    };

    for (size_t i = 0; i < runners.size(); ++i)
    {
        modelStates[i].store (static_cast<int> (ModelLoadState::none));
        stoppedWhilePlaying[i].store (false);
        stopReported[i] = false;
    }

    const Circuit m = parameters.circuit();
    const int order = colourOversamplingOrder (sampleRate);

    colourOversampler.prepare (preparedChannels, order, b);
    phaseFir.prepare (preparedChannels, b, order);
    harmonicOversampler.prepare (preparedChannels, order, b);
    oversampledRate = sampleRate * static_cast<double> (colourOversampler.getOversamplingFactor());

    dryWetMixer.prepare (blockSpec (preparedChannels));
    dryWetMixer.reset();
    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);

    for (const auto& row : circuits)
        loadModel (row.circuit);

    int largest = 0;
    for (const auto& runner : runners)
        if (runner->isReady())
            largest = std::max (largest, runner->getLatencySamples());
    modelLatency = static_cast<float> (largest);
    oversamplerLatency = colourOversampler.getLatencyInSamples();
    totalLatency = modelLatency + oversamplerLatency;

    for (auto* line : { &modelLatencyDelay, &harmonicLatencyDelay, &oversamplerLatencyDelay, &dryReferenceDelay })
    {
        line->prepare (blockSpec (preparedChannels));
        line->reset();
    }
    setDelayWithinMaximum (modelLatencyDelay, modelLatency);
    setDelayWithinMaximum (harmonicLatencyDelay, modelLatency);
    setDelayWithinMaximum (oversamplerLatencyDelay, oversamplerLatency);
    setDelayWithinMaximum (dryReferenceDelay, totalLatency);
    oversamplerDelayActive = false;
    dryWetMixer.setWetLatency (std::clamp (totalLatency, 0.0f, static_cast<float> (maximumLatency)));

    for (auto* buffer : { &dryBuffer, &neuralBuffer, &harmonicBuffer, &dryReferenceBuffer })
    {
        buffer->setSize (preparedChannels, b);
        buffer->clear();
    }
    {
        juce::dsp::AudioBlock<float> cleared (harmonicBuffer);
        harmonicCapture = harmonicOversampler.processSamplesUp (cleared);
        harmonicOversampler.reset();
    }

    circuitEqualiser.designCircuitEqualisers (sampleRate);
    lowCut.prepare (std::max (sampleRate, 8000.0), preparedChannels);
    colourCoefficients = makeColourCoefficients (oversampledRate, sampleRate);
    aliveEngine.prepare (sampleRate, preparedChannels);
    stereoTilt.prepare (sampleRate);

    aliveGainBuffer.setSize (2, b);
    aliveGainBuffer.clear();
    aliveGainDelay.prepare (blockSpec (2));
    aliveGainDelay.reset();
    setDelayWithinMaximum (aliveGainDelay, totalLatency);
    aliveTailSamples = 0;

    preDriveGain.prepare (sampleRate, b, totalLatency);

    outputGain = decibelsToGain (finiteOr (parameters.outputDb, 0.0f));

    const auto resetSmoother = [this] (juce::SmoothedValue<float>& smoother, double seconds, float value)
    {
        smoother.reset (static_cast<int> (std::floor (sampleRate * seconds)));
        smoother.setCurrentAndTargetValue (value);
    };
    resetSmoother (inputGainDb, 0.03, finiteOr (parameters.inputDb, 0.0f));
    resetSmoother (headroomDb, 0.04, finiteOr (parameters.headroomDb, 20.4f));
    resetSmoother (texturePercent, 0.04, finiteOr (parameters.texturePercent, 100.0f));
    resetSmoother (mixAmount, 0.03, finiteOr (parameters.mixPercent, 100.0f) * 0.01f);

    gainMatch.prepare (sampleRate, -24.0f, 12.0f); // the range of "output"

    colourState = {};
    neuralDc = {};

    modelChangeFade = {};
    modelChangeFade.current = m;
    modelChangeFade.step = 1.0f / static_cast<float> (std::max (1, samplesFromSeconds (sampleRate, 0.006)));

    const int quality = parameters.neuralQuality();
    const bool on = quality != 0 && getModelState (m) == ModelLoadState::ready;
    resetSmoother (modelBlend, 0.12, on ? 1.0f : 0.0f);
    harmonicCaptureActive = false;
    neuralActive = on;
    neuralHoldSamples = 0;

    neuralPrimer.prepare (sampleRate, b);
    neuralCurrent = true;
    neuralReturning = false;
    neuralContribution = {};
    lostNeuralOffset = {};
    lostNeuralDecay = std::exp (-1.0f / static_cast<float> (sampleRate * 0.006));

    // Round half away from zero; the total is finite and at most a few
    // thousand samples.
    reportedLatency = static_cast<int> (std::round (std::clamp (totalLatency, 0.0f, 1.0e6f)));
    prepared = true;
}

bool PreChain::loadModel (Circuit circuit)
{
    const auto i = circuitSlot (circuit);
    int expected = static_cast<int> (ModelLoadState::none);
    if (! modelStates[i].compare_exchange_strong (expected, static_cast<int> (ModelLoadState::loading)))
        return expected == static_cast<int> (ModelLoadState::ready);

    const auto model96 = resources::preModel (circuit, resources::ModelRate::rate96k);
    const auto model48 = resources::preModel (circuit, resources::ModelRate::rate48k);
    const juce::String name (definitionOf (circuit).displayName);

    bool ok = false;
    if (! model96.isValid() || ! model48.isValid())
    {
        loadErrors[i] = name + ": the model file is missing from the plug-in";
    }
    else
    {
        ok = runners[i]->prepare (sampleRate, preparedBlockSize, model96.data, static_cast<std::size_t> (model96.size),
                                  model48.data, static_cast<std::size_t> (model48.size), name);
        loadErrors[i].clear();
        if (! ok)
        {
            for (int slot = runner::NamQualitySlots::numSlots - 1; slot >= 0 && loadErrors[i].isEmpty(); --slot)
                loadErrors[i] = runners[i]->getSlot (slot).getLastError();
            if (loadErrors[i].isEmpty())
                loadErrors[i] = name + ": the model could not be prepared";
        }
    }

    modelStates[i].store (static_cast<int> (ok ? ModelLoadState::ready : ModelLoadState::failed));
    if (! ok)
        reportLoadFailure (circuit);
    else
        reportedLoadErrors[i].clear();
    return ok;
}

void PreChain::reportLoadFailure (Circuit circuit)
{
    const auto i = circuitSlot (circuit);
    // The same failure at every preparation is written once.
    if (reportedLoadErrors[i] == loadErrors[i])
        return;
    reportedLoadErrors[i] = loadErrors[i];
    std::cerr << "VELMOR PRE: circuit \"" << definitionOf (circuit).displayName << "\" has no neural stage: " << loadErrors[i] << std::endl;
}

ModelLoadState PreChain::getModelState (Circuit circuit) const noexcept
{
    return static_cast<ModelLoadState> (modelStates[circuitSlot (circuit)].load());
}

juce::String PreChain::getModelError (Circuit circuit) const
{
    const auto i = circuitSlot (circuit);
    if (stoppedWhilePlaying[i].load())
        return juce::String (definitionOf (circuit).displayName) + ": the neural model stopped while playing; it runs again after the next preparation";
    if (getModelState (circuit) == ModelLoadState::failed)
        return loadErrors[i];
    return {};
}

void PreChain::reportModelProblems()
{
    for (const auto& row : circuits)
    {
        const auto i = circuitSlot (row.circuit);
        if (stoppedWhilePlaying[i].load() && ! stopReported[i])
        {
            stopReported[i] = true;
            std::cerr << "VELMOR PRE: " << getModelError (row.circuit) << std::endl;
        }
    }
}

//==============================================================================
void PreChain::process (juce::AudioBuffer<float>& view, const PreParameterSnapshot& parameters, const ChainConsole& console) noexcept
{
    const int total = view.getNumSamples();
    const int viewChannels = view.getNumChannels();
    if (total <= 0 || viewChannels <= 0 || ! prepared)
        return;

    juce::ScopedNoDenormals noDenormals;

    const int ch = std::min ({ 2, viewChannels, preparedChannels });
    for (int c = ch; c < viewChannels; ++c)
        if (! view.hasBeenCleared())
            view.clear (c, 0, total);

    // Never more than the prepared size at once.
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        const int n = std::min (preparedBlockSize, total - start);
        auto part = channelView (view, ch, start, n);

        BlockValues values;
        values.ch = ch;
        values.n = n;
        values.heard = console.heard;

        // Parameters and the model-change fade.
        inputGainDb.setTargetValue (std::clamp (finiteOr (parameters.inputDb, 0.0f), -24.0f, 24.0f));
        values.quality = parameters.neuralQuality();
        values.prime = parameters.nonRealtime;
        const Circuit requested = parameters.circuit();
        const bool wasPrimed = modelChangeFade.primed;
        if (modelChangeFade.update (circuitToFadeTo (requested, values.quality), 2 * reportedLatency) && wasPrimed)
            adoptNewCircuit();
        values.circuit = modelChangeFade.current;

        headroomDb.setTargetValue (std::clamp (finiteOr (parameters.headroomDb, 20.4f), 0.0f, 24.0f));
        texturePercent.setTargetValue (std::clamp (finiteOr (parameters.texturePercent, 100.0f), 0.0f, 150.0f));
        mixAmount.setTargetValue (std::clamp (finiteOr (parameters.mixPercent, 100.0f), 0.0f, 100.0f) * 0.01f);
        headroomDb.skip (n);
        texturePercent.skip (n);
        mixAmount.skip (n);
        values.hA = 1.0f - std::clamp (headroomDb.getCurrentValue(), 0.0f, 24.0f) / 24.0f;
        values.texture = texturePercent.getCurrentValue();
        values.mixValue = mixAmount.getCurrentValue();

        values.outDb = std::clamp (finiteOr (parameters.outputDb, 0.0f), -100.0f, 12.0f);
        values.outGain = decibelsToGain (values.outDb);
        values.alive = parameters.alive;
        values.linked = parameters.linked;
        values.lowCutIndex = std::clamp (PreParameterSnapshot::roundedChoice (parameters.lowCut), 0, 12);
        values.lowCutSlope = std::clamp (PreParameterSnapshot::roundedChoice (parameters.lowCutSlope), 0, 2);
        values.lowCutEnabled = parameters.lowCutEnabled;
        values.lowCutFrequency = finiteOr (parameters.lowCutFrequency, 50.0f);

        // Unheard, the block frame keeps the meters and the measurement.
        if (values.heard)
            gainMatch.arm (parameters.levelMatch);
        aliveEngine.setRampTarget (console.aliveAmount);
        busAliveAmount = std::isfinite (console.aliveAmount) ? std::clamp (console.aliveAmount, 0.0f, 4.0f) : 1.0f;

        // The untouched input: the mix's dry signal and the gain match's reference.
        dryBuffer.setSize (ch, n, false, false, true);
        for (int c = 0; c < ch; ++c)
            dryBuffer.copyFrom (c, 0, part, c, 0, n);

        values.preDriveActive = preDriveGain.update (console.preDriveDb, n);
        applyInputGain (part, values);
        values.drive = 0.2f * smoothStep ((inputGainDb.getCurrentValue() - 12.0f) / 12.0f);

        runAliveStage (part, values, console);
        decideNeuralStage (part, values, requested);
        primeNeural (part, values);

        values.captureOn = definitionOf (values.circuit).capturesHarmonics && (values.neuralOn || modelBlend.getCurrentValue() > 0.0001f);
        if (values.captureOn && ! harmonicCaptureActive)
        {
            harmonicOversampler.reset();
            harmonicLatencyDelay.reset();
        }
        harmonicCaptureActive = values.captureOn;

        dryWetMixer.pushDrySamples (juce::dsp::AudioBlock<float> (dryBuffer));

        runColourPath (part, values);
        runNeuralStage (part, values);
        runOutputStages (part, values);
    }
}

void PreChain::applyInputGain (juce::AudioBuffer<float>& view, BlockValues& values) noexcept
{
    const bool ramping = inputGainDb.isSmoothing();
    const float staticGain = decibelsToGain (inputGainDb.getCurrentValue());
    float peak = 0.0f;

    for (int i = 0; i < values.n; ++i)
    {
        float g = ramping ? decibelsToGain (inputGainDb.getNextValue()) : staticGain;
        if (values.preDriveActive)
            g *= preDriveGain.nextGain (i);

        for (int c = 0; c < values.ch; ++c)
        {
            float* data = view.getWritePointer (c);
            data[i] = sanitiseSample (data[i] * g);
            peak = std::max (peak, std::abs (data[i]));
        }
    }
    values.inPeak = peak;

    makeDryReference (view, values);
}

void PreChain::makeDryReference (const juce::AudioBuffer<float>& view, const BlockValues& values) noexcept
{
    // What the strip would put out if it were transparent, aligned to the
    // total latency: the model-change fade moves to it and back.
    dryReferenceBuffer.setSize (values.ch, values.n, false, false, true);
    const auto& preDriveGains = preDriveGain.getGainBuffer();

    for (int c = 0; c < values.ch; ++c)
    {
        const float* wet = view.getReadPointer (c);
        const float* dry = dryBuffer.getReadPointer (c);
        float* out = dryReferenceBuffer.getWritePointer (c);
        for (int i = 0; i < values.n; ++i)
        {
            const float inverse = values.preDriveActive ? preDriveGains.getSample (0, i) : 1.0f;
            const float v = wet[i] * inverse * values.mixValue + (1.0f - values.mixValue) * dry[i];
            dryReferenceDelay.pushSample (c, sanitiseSample (v));
            out[i] = sanitiseSample (dryReferenceDelay.popSample (c));
        }
    }
}

void PreChain::runAliveStage (juce::AudioBuffer<float>& view, BlockValues& values, const ChainConsole& console) noexcept
{
    float sum = 0.0f;
    if (values.linked && console.toneLinkValid && console.audio != nullptr)
        sum = console.audio->readTelemetry (console.now).sum;

    aliveEngine.setCircuitMode (values.circuit);
    aliveEngine.setSupply (std::max (0.0, clampToRange (sum, 16.0)));

    values.aliveRunning = values.alive || aliveEngine.getOnRamp() != 0.0 || aliveTailSamples > 0;
    if (values.alive || aliveEngine.getOnRamp() != 0.0)
        aliveTailSamples = static_cast<int> (std::ceil (aliveGainDelay.getDelay())) + 1;
    else
        aliveTailSamples = std::max (0, aliveTailSamples - values.n);

    const float gainFactor = 1.0f + 1.5f * values.hA + values.drive;
    if (values.aliveRunning)
    {
        aliveGainBuffer.setSize (2, values.n, false, false, true);
        aliveDetectAndCompensateBlock (aliveEngine, { view, aliveGainDelay, aliveGainBuffer, values.alive, values.ch, gainFactor });
    }
    else
    {
        aliveDetectBlock (aliveEngine, { view, aliveGainDelay, aliveGainBuffer, values.alive, values.ch, gainFactor });
    }

    if (console.publish && console.audio != nullptr)
    {
        const auto load = static_cast<float> (aliveEngine.getLoad());
        console.audio->publishTelemetry (values.linked, std::isfinite (load) ? load : 0.0f, console.now);
    }
}

bool PreChain::canRunModel (Circuit circuit, int quality) const noexcept
{
    if (quality == 0)
        return false;
    const auto i = circuitSlot (circuit);
    return modelStates[i].load() == static_cast<int> (ModelLoadState::ready) && runners[i]->isReady() && ! stoppedWhilePlaying[i].load();
}

Circuit PreChain::circuitToFadeTo (Circuit requested, int quality) noexcept
{
    // A circuit with a model is faded to once its model has caught up with
    // the live input; until then the current circuit keeps sounding.
    const Circuit current = modelChangeFade.current;
    if (! modelChangeFade.primed || requested == current || ! canRunModel (requested, quality))
        return requested;
    return neuralPrimer.isCurrent (requested) ? requested : current;
}

void PreChain::adoptNewCircuit() noexcept
{
    neuralContribution = {};
    if (neuralPrimer.isCurrent (modelChangeFade.current))
    {
        // Primed: its model and DC blocker are where they would be had it
        // run all along, and it is heard at once.
        neuralDc = neuralPrimer.getDcState();
        neuralPrimer.stop();
        neuralCurrent = true;
        return;
    }
    restartNeural();
}

void PreChain::restartNeural() noexcept
{
    // The model's history is not the present one: it is primed before its
    // blend opens again.
    neuralCurrent = false;
    neuralReturning = true;
    modelBlend.setCurrentAndTargetValue (0.0f);
    neuralDc = {};
    neuralContribution = {};
    phaseFir.reset();
    oversamplerLatencyDelay.reset();
    oversamplerDelayActive = false;
}

void PreChain::primeNeural (const juce::AudioBuffer<float>& view, const BlockValues& values) noexcept
{
    neuralPrimer.record (view, values.ch);

    const auto circuit = neuralPrimer.getCircuit();
    if (! circuit.has_value())
        return;
    const auto i = circuitSlot (*circuit);
    const auto shaping = NeuralShaping::forCircuit (*circuit, values.hA, values.texture, colourCoefficients.neuralDcBlock);
    if (! neuralPrimer.feed (*runners[i], shaping, values.ch, values.n, values.quality, values.prime)
        && modelStates[i].load() == static_cast<int> (ModelLoadState::ready))
    {
        stoppedWhilePlaying[i].store (true);
        modelStates[i].store (static_cast<int> (ModelLoadState::failed));
    }
}

void PreChain::decideNeuralStage (const juce::AudioBuffer<float>& view, BlockValues& values, Circuit requested) noexcept
{
    const Circuit current = modelChangeFade.current;
    values.neuralOn = canRunModel (current, values.quality);

    // The primer serves the circuit asked for next, else the current one
    // while its model has missed the live input (back from idle).
    std::optional<Circuit> primed;
    if (modelChangeFade.primed && requested != current && canRunModel (requested, values.quality))
        primed = requested;
    else if (values.neuralOn && ! neuralCurrent)
        primed = current;
    if (! primed.has_value())
        neuralPrimer.stop();
    else if (neuralPrimer.getCircuit() != primed)
    {
        neuralPrimer.start (*primed);
        neuralReturning = neuralReturning || *primed == current;
    }

    if (values.neuralOn && ! neuralCurrent && neuralPrimer.isCurrent (current))
    {
        // Caught up in the last block: from this block on the chain runs it.
        neuralDc = neuralPrimer.getDcState();
        neuralPrimer.stop();
        neuralCurrent = true;
    }

    if (neuralActive && ! values.neuralOn)
        neuralHoldSamples = samplesFromSeconds (sampleRate, 0.35);
    if (values.neuralOn)
        neuralHoldSamples = 0;
    neuralActive = values.neuralOn;

    if (! values.neuralOn || (neuralCurrent && ! modelBlend.isSmoothing() && modelBlend.getCurrentValue() >= 1.0f))
        neuralReturning = false;

    const float target = values.neuralOn && neuralCurrent ? 1.0f : 0.0f;
    modelBlend.setTargetValue (target);
    // Offline rendering jumps to the target, except when a primed model
    // comes back in: that is a fade in any case.
    if (values.prime && ! neuralReturning)
        modelBlend.setCurrentAndTargetValue (target);

    // While the primer brings the current model up to date, it alone runs it.
    const bool blendAudible = modelBlend.getCurrentValue() > 0.0001f;
    values.holdTail = ! values.neuralOn && ! blendAudible && neuralHoldSamples > 0;
    values.neuralPath = (values.neuralOn && neuralCurrent) || blendAudible || values.holdTail;
    // A model that does not hear this block's input falls behind it.
    if (! values.neuralPath || values.holdTail)
        neuralCurrent = false;

    if (values.neuralPath)
    {
        neuralBuffer.setSize (values.ch, values.n, false, false, true);
        if (values.holdTail)
            neuralBuffer.clear();
        else
            for (int c = 0; c < values.ch; ++c)
                neuralBuffer.copyFrom (c, 0, view, c, 0, values.n);
    }
}

void PreChain::runColourPath (juce::AudioBuffer<float>& view, const BlockValues& values) noexcept
{
    circuitEqualiser.processCircuitEqualiser (view, values.ch, values.circuit);

    juce::dsp::AudioBlock<float> block (view);
    auto up = colourOversampler.processSamplesUp (block);

    harmonicBuffer.setSize (values.ch, values.n, false, true, true);
    harmonicBuffer.clear();

    float params[3];
    makeColourKernelParams (values.circuit, values.hA, params);

    auto capture = harmonicCapture.getSubsetChannelBlock (0, static_cast<size_t> (values.ch)).getSubBlock (0, up.getNumSamples());
    processColourKernelBlock (values.circuit, colourCoefficients, up, values.ch, colourState.data(), values.hA, values.drive, values.texture,
                              params, values.captureOn ? &capture : nullptr);

    colourOversampler.processSamplesDown (block);
    if (values.captureOn)
    {
        juce::dsp::AudioBlock<float> harmonicBlock (harmonicBuffer);
        harmonicOversampler.processSamplesDown (harmonicBlock);
    }

    // The colour path is now as late as the oversampler; the model latency
    // makes it as late as the neural path.
    for (int c = 0; c < values.ch; ++c)
    {
        float* data = view.getWritePointer (c);
        for (int i = 0; i < values.n; ++i)
        {
            modelLatencyDelay.pushSample (c, sanitiseSample (data[i]));
            data[i] = sanitiseSample (modelLatencyDelay.popSample (c));
        }
        if (values.captureOn)
        {
            float* h = harmonicBuffer.getWritePointer (c);
            for (int i = 0; i < values.n; ++i)
            {
                harmonicLatencyDelay.pushSample (c, sanitiseSample (h[i]));
                h[i] = sanitiseSample (harmonicLatencyDelay.popSample (c));
            }
        }
    }
}

void PreChain::runNeuralStage (juce::AudioBuffer<float>& view, const BlockValues& values) noexcept
{
    if (! values.neuralPath)
    {
        modelBlend.skip (values.n);
        fadeLostNeural (view, values.ch);
        return;
    }

    const auto current = circuitSlot (values.circuit);
    const auto& neural = definitionOf (values.circuit).neural;
    const auto shaping = NeuralShaping::forCircuit (values.circuit, values.hA, values.texture, colourCoefficients.neuralDcBlock);

    if (! values.holdTail)
        shaping.driveInput (neuralBuffer, values.ch);

    auto& runner = *runners[current];
    const bool wasReady = runner.isReady();
    const bool ok = runner.process (neuralBuffer, values.ch, values.quality, values.prime);

    if (! ok)
    {
        // The model stopped (or was never there): the colour path carries on
        // alone, and what the model added fades out instead of vanishing.
        if (wasReady && modelStates[current].load() == static_cast<int> (ModelLoadState::ready))
        {
            stoppedWhilePlaying[current].store (true);
            modelStates[current].store (static_cast<int> (ModelLoadState::failed));
        }
        neuralHoldSamples = 0;
        modelBlend.skip (values.n);
        lostNeuralOffset = neuralContribution;
        neuralContribution = {};
        fadeLostNeural (view, values.ch);
        return;
    }

    shaping.finishOutput (neuralBuffer, values.ch, neuralDc);

    if (neural.delayAligned)
    {
        if (! oversamplerDelayActive)
            oversamplerLatencyDelay.reset();
        for (int c = 0; c < values.ch; ++c)
        {
            float* data = neuralBuffer.getWritePointer (c);
            for (int i = 0; i < values.n; ++i)
            {
                oversamplerLatencyDelay.pushSample (c, data[i]);
                data[i] = sanitiseSample (oversamplerLatencyDelay.popSample (c));
            }
        }
        oversamplerDelayActive = true;
    }
    else
    {
        oversamplerDelayActive = false;
        phaseFir.process (neuralBuffer);
    }

    blendNeural (view, values);

    if (values.holdTail)
        neuralHoldSamples = std::max (0, neuralHoldSamples - values.n);
}

void PreChain::blendNeural (juce::AudioBuffer<float>& view, const BlockValues& values) noexcept
{
    const auto weights = neuralBlendWeights (values.circuit, values.hA, values.drive);

    for (int i = 0; i < values.n; ++i)
    {
        const float beta = std::clamp (modelBlend.getNextValue(), 0.0f, 1.0f);
        for (int c = 0; c < values.ch; ++c)
        {
            float* data = view.getWritePointer (c);
            const float x = data[i];
            const float m = neuralBuffer.getSample (c, i);
            float out = x + (m - x) * weights.neural * beta;
            if (values.captureOn)
                out += weights.harmonic * harmonicBuffer.getSample (c, i) * beta * beta;
            out = sanitiseSample (out);
            neuralContribution[static_cast<size_t> (c)] = out - x;
            data[i] = out;
        }
    }

    fadeLostNeural (view, values.ch);
}

void PreChain::fadeLostNeural (juce::AudioBuffer<float>& view, int channels) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        float& offset = lostNeuralOffset[static_cast<size_t> (c)];
        if (offset == 0.0f)
            continue;
        float* data = view.getWritePointer (c);
        for (int i = 0; i < view.getNumSamples(); ++i)
        {
            data[i] = sanitiseSample (data[i] + offset);
            offset *= lostNeuralDecay;
        }
        if (! std::isfinite (offset) || std::abs (offset) < 1.0e-9f)
            offset = 0.0f;
    }
}

void PreChain::runOutputStages (juce::AudioBuffer<float>& view, const BlockValues& values) noexcept
{
    const int n = values.n;
    const int ch = values.ch;

    // Alive and Pre Drive make-up, after exactly the chain's latency.
    if (values.aliveRunning)
        for (int c = 0; c < ch; ++c)
        {
            float* data = view.getWritePointer (c);
            const float* gains = aliveGainBuffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                data[i] = sanitiseSample (data[i] * (1.0f - gains[i]));
        }
    if (values.preDriveActive)
    {
        const float* gains = preDriveGain.getGainBuffer().getReadPointer (1);
        for (int c = 0; c < ch; ++c)
        {
            float* data = view.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                data[i] *= gains[i];
        }
    }

    if (ch == 2)
    {
        stereoTilt.setRampTarget (values.alive ? std::max (busAliveAmount, 1.0f) : 1.0f);
        stereoTilt.setSign (definitionOf (values.circuit).tiltSign);
        stereoTilt.process (view.getWritePointer (0), view.getWritePointer (1), n);
    }

    juce::dsp::AudioBlock<float> block (view);
    dryWetMixer.setWetMixProportion (std::clamp (values.mixValue, 0.0f, 1.0f));
    dryWetMixer.mixWetSamples (block);

    if (modelChangeFade.isActive())
        for (int i = 0; i < n; ++i)
        {
            const float s = modelChangeFade.next();
            for (int c = 0; c < ch; ++c)
            {
                const float d = dryReferenceBuffer.getSample (c, i);
                const float x = view.getSample (c, i);
                view.setSample (c, i, d + (x - d) * s);
            }
        }

    bool enabled = values.lowCutEnabled;
    float frequency = values.lowCutFrequency;
    if (! enabled)
    {
        static constexpr float legacy[13] { 50, 30, 40, 50, 60, 70, 80, 100, 120, 160, 220, 300, 400 };
        frequency = legacy[values.lowCutIndex];
        enabled = values.lowCutIndex > 0;
    }
    lowCut.setParameters (enabled, std::clamp (frequency, 20.0f, 400.0f), values.lowCutSlope);
    lowCut.process (view);

    bool finite = true;
    const float from = outputGain;
    const float stepPerSample = (values.outGain - from) / static_cast<float> (n);
    for (int c = 0; c < ch; ++c)
    {
        float* data = view.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            const float y = data[i] * (from + static_cast<float> (i) * stepPerSample);
            finite = finite && std::isfinite (y);
            data[i] = y;
        }
    }
    outputGain = values.outGain;
    modelChangeFade.primed = true;

    if (values.heard)
        gainMatch.measureOutput (view, dryBuffer, ch, values.outDb, values.inPeak);

    if (! finite)
        recoverNonFiniteState();
}

void PreChain::resetPaths() noexcept
{
    colourOversampler.reset();
    harmonicOversampler.reset();
    phaseFir.reset();
    for (auto* line : { &modelLatencyDelay, &harmonicLatencyDelay, &oversamplerLatencyDelay, &dryReferenceDelay })
        line->reset();
    aliveGainDelay.reset();
    dryWetMixer.reset();
    circuitEqualiser.reset();
    lowCut.prepare (std::max (sampleRate, 8000.0), preparedChannels);
    stereoTilt.prepare (sampleRate);
    colourState = {};
    neuralDc = {};
    lostNeuralOffset = {};
    neuralContribution = {};
    harmonicCaptureActive = false;
    oversamplerDelayActive = false;
}

void PreChain::recoverNonFiniteState() noexcept
{
    // Something upstream overflowed; every filter starts again from silence
    // and the model is refilled, so the next block is clean.
    resetPaths();
    aliveEngine.recoverIfNotFinite();
    restartNeural();
}
} // namespace velmor::pre
