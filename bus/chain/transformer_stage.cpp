/*
 * Runs the neural transformer model beside a copy of the input delayed by the model's latency and
 * blends the two by iron. prepare loads the runner, records the load state and error text, and
 * sizes the delay and buffers; process reads that state on the audio thread and, if a ready runner
 * fails, marks the stage failed and from then on fades out what the model last added. getLoadError
 * and reportProblems read the same atomics from the message thread.
 */
#include "velmor/bus/chain/transformer_stage.h"

#include "velmor/bus/decibels.h"
#include "velmor/bus/stage_guard.h"
#include "velmor/resources/bus_resources.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace velmor::bus
{
const char* const TransformerStage::stoppedText = "M600-ST transformer: the model stopped while playing";

TransformerStage::TransformerStage() = default;

void TransformerStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    prepare (spec, resources::busTransformerModel (resources::ModelRate::rate96k),
             resources::busTransformerModel (resources::ModelRate::rate48k));
}

void TransformerStage::prepare (const juce::dsp::ProcessSpec& spec, resources::EmbeddedFile model96, resources::EmbeddedFile model48)
{
    const double sampleRate = spec.sampleRate;
    const int block = std::max (1, static_cast<int> (spec.maximumBlockSize));
    const int numChannels = std::max (1, static_cast<int> (spec.numChannels));

    // Any thread reading the state during preparation sees loading; the stop flag and its report
    // are rearmed so a new stop is written again.
    loadState.store (static_cast<int> (ModelLoadState::loading));
    stoppedWhilePlaying.store (false);
    stopReported = false;

    bool ok = false;
    loadError.clear();

    if (! model96.isValid() || ! model48.isValid())
    {
        loadError = juce::String (modelName) + ": the model file is missing from the plug-in";
    }
    else
    {
        ok = runner.prepare (sampleRate, block, model96.data, (size_t) model96.size, model48.data, (size_t) model48.size, modelName)
          && runner.isReady();

        // Searches the slots from the last down and keeps the first non-empty error any slot
        // reports; the loop ends once the runner is ok or an error is found.
        for (int slot = runner::NamQualitySlots::numSlots - 1; slot >= 0 && ! ok && loadError.isEmpty(); --slot)
            loadError = runner.getSlot (slot).getLastError();

        if (! ok && loadError.isEmpty())
            loadError = juce::String (modelName) + ": the model could not be prepared";
    }

    // Without a model the latency is 0, so the un-modelled path is not delayed at all.
    modelLatency = ok ? static_cast<float> (runner.getLatencySamples()) : 0.0f;
    loadState.store (static_cast<int> (ok ? ModelLoadState::ready : ModelLoadState::failed));

    if (! ok && reportedLoadError != loadError)
    {
        // The same failure at every preparation is written once.
        reportedLoadError = loadError;
        std::cerr << "VELMOR BUS: the iron stage has no transformer model: " << loadError << std::endl;
    }
    else if (ok)
    {
        reportedLoadError.clear();
    }

    // The delay line holds at least 1024 samples, or one more than the latency when that is
    // larger, so the whole-sample delay always fits.
    modelDelay.prepare (numChannels, std::max (1024, static_cast<int> (modelLatency) + 1));
    modelDelay.setDelay (static_cast<int> (modelLatency));

    modelBuffer.setSize (numChannels, block, false, true, false);
    modelDryBuffer.setSize (numChannels, block, false, true, false);
    modelBuffer.clear();
    modelDryBuffer.clear();

    contribution = {};
    lostOffset = {};
    // Per-sample decay of the lost contribution, a 6 ms time constant: at 48 kHz this is
    // e^(-1/288) ≈ 0.9965.
    lostDecay = static_cast<float> (std::exp (-1.0 / (sampleRate * 0.006)));
}

juce::String TransformerStage::getLoadError() const
{
    if (getLoadState() == ModelLoadState::failed)
        return stoppedWhilePlaying.load() ? juce::String (stoppedText) : loadError;

    return {};
}

void TransformerStage::reportProblems()
{
    if (stoppedWhilePlaying.load() && ! stopReported)
    {
        stopReported = true;
        std::cerr << "VELMOR BUS: " << stoppedText << std::endl;
    }
}

void TransformerStage::process (const juce::dsp::ProcessContextReplacing<float>& context, const TransformerControls& controls) noexcept
{
    const auto& view = context.getOutputBlock();
    const float iron = controls.iron;
    const int quality = controls.quality;
    const bool prime = controls.prime;
    const int n = static_cast<int> (view.getNumSamples());

    if (n <= 0 || view.getNumChannels() < 2 || modelBuffer.getNumChannels() < 2)
        return;

    // Within the prepared size this keeps the memory: nothing is allocated.
    modelBuffer.setSize (modelBuffer.getNumChannels(), n, false, false, true);
    modelDryBuffer.setSize (modelDryBuffer.getNumChannels(), n, false, false, true);

    // Above 100 % iron drives the model input harder, up to 8 dB: iron 1.5 gives extra = 0.5 × 16
    // = 8 dB, a gain of about 2.51; at or below 1 the gain is 1.
    const float extra = std::max (iron - 1.0f, 0.0f) * 2.0f * 8.0f;
    const float drive = dbToGain (extra);

    for (int c = 0; c < 2; ++c)
    {
        const float* in = view.getChannelPointer (static_cast<size_t> (c));
        float* dry = modelDryBuffer.getWritePointer (c);
        float* model = modelBuffer.getWritePointer (c);

        for (int i = 0; i < n; ++i)
            model[i] = in[i] * drive;

        std::copy (in, in + n, dry);
        modelDelay.process (c, dry, n);
    }

    const bool wasReady = runner.isReady();
    // The runner is called only while the state is ready, so once failed the stage stays on the
    // dry path until the next prepare.
    const bool ok = loadState.load() == static_cast<int> (ModelLoadState::ready)
                 && runner.process (modelBuffer, 2, quality, prime);

    // Only a runner that was ready and fails now counts as a stop; a model that never loaded keeps
    // its own load error.
    if (! ok && wasReady && loadState.load() == static_cast<int> (ModelLoadState::ready))
    {
        stoppedWhilePlaying.store (true);
        loadState.store (static_cast<int> (ModelLoadState::failed));
    }

    const float blend = std::clamp (iron, 0.0f, 1.0f);
    // Make-up falls as the drive rises: 8.05 dB at iron up to 1, 2.05 dB at iron 1.5. blend is
    // iron held to 0..1, so 0 leaves only the delayed dry signal.
    const float makeup = dbToGain (8.05f - 0.75f * extra);

    if (ok)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* out = view.getChannelPointer (static_cast<size_t> (c));
            const float* dry = modelDryBuffer.getReadPointer (c);
            const float* model = modelBuffer.getReadPointer (c);

            for (int i = 0; i < n; ++i)
                out[i] = sanitiseAndClamp8 (dry[i] + (model[i] * makeup - dry[i]) * blend);

            // What the model added last, should it stop.
            contribution[static_cast<size_t> (c)] = out[n - 1] - dry[n - 1];
        }
        return;
    }

    for (int c = 0; c < 2; ++c)
    {
        float* out = view.getChannelPointer (static_cast<size_t> (c));
        const float* dry = modelDryBuffer.getReadPointer (c);
        auto& added = contribution[static_cast<size_t> (c)];
        auto& lost = lostOffset[static_cast<size_t> (c)];

        // No model: the aligned un-modelled signal, with what the model last
        // added fading out.
        if (added != 0.0f)
        {
            // On the first failed block the last difference becomes the offset to fade, and
            // contribution is zeroed so later blocks do not restart the fade.
            lost = added;
            added = 0.0f;
        }

        for (int i = 0; i < n; ++i)
        {
            out[i] = sanitiseAndClamp8 (dry[i] + lost);
            lost *= lostDecay;
        }

        // A fully decayed or non-finite offset is zeroed so it neither lingers as a tiny value nor
        // carries a NaN into later blocks.
        if (! std::isfinite (lost) || std::abs (lost) < 1.0e-9f)
            lost = 0.0f;
    }
}
} // namespace velmor::bus
