#pragma once

// The strip's neural stage: the circuit's model in parallel with the colour
// path, driven and normalised (NeuralShaping), aligned to the colour path and
// blended into it by the circuit's weights. It owns how a model comes and
// goes: the primer brings a model up to date before it is heard, its blend
// opens and closes over a ramp, a model switched off keeps its tail for a
// moment, and what a model that stops inside a block added fades out instead
// of vanishing in one sample.

#include "velmor/pre/chain/circuit_models.h"
#include "velmor/pre/chain/neural_primer.h"
#include "velmor/pre/chain/neural_shaping.h"

#include "velmor/pre/oversampler_phase_fir.h"

#include "velmor/common/circuits.h"
#include "velmor/common/linear_block_delay.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace velmor::pre
{
struct NeuralControls
{
    Circuit circuit = Circuit::api512; // the circuit heard now
    float hA = 0.15f;
    float texture = 100.0f;
    float drive = 0.0f;
    int quality = 1;    // 0 ECO (no model), 1 NORMAL, 2 HIGH
    bool offline = false; // the host renders offline: ramps jump, priming catches up at once
};

// What the stage does in one block, decided before the colour path runs.
struct NeuralPlan
{
    bool modelOn = false;  // the current circuit's model can run
    bool holdTail = false; // the model is off, but its tail still sounds
    bool runs = false;     // the model runs this block
    bool blendAudible = false;
};

class NeuralStage
{
public:
    static constexpr double blendRampSeconds = 0.12;
    static constexpr double tailHoldSeconds = 0.35;
    static constexpr double lostFadeSeconds = 0.006;

    // Loads every circuit's model. oversamplerLatency: what the circuits
    // aligned by a pure delay wait for; dcBlock: the DC blocker's pole.
    void prepare (const juce::dsp::ProcessSpec& spec, float oversamplerLatency, float dcBlock, Circuit startCircuit, int quality);
    void reset() noexcept;

    // A model whose history is not the present input: primed again before
    // its blend opens.
    void restart() noexcept;

    float getModelLatency() const noexcept { return modelLatency; }

    // The circuit a change may fade to: one with a model once its model has
    // caught up with the live input; until then the current one keeps sounding.
    Circuit circuitToFadeTo (Circuit requested, Circuit current, bool fadePrimed, int quality) const noexcept;

    // The model-change fade swapped to `current` while nothing was heard.
    void adoptCircuit (Circuit current) noexcept;

    // Before the colour path: what the model does this block, with the
    // requested circuit primed while the current one sounds; keeps the
    // model's input.
    NeuralPlan plan (const juce::AudioBuffer<float>& input, Circuit requested, bool fadePrimed, const NeuralControls& controls) noexcept;

    // Feeds the primed model its backlog and this block's input.
    void prime (const juce::AudioBuffer<float>& input, const NeuralControls& controls) noexcept;

    // Runs the model and blends it into the colour path in place.
    void process (juce::AudioBuffer<float>& colour, const NeuralPlan& plan, const NeuralControls& controls,
                  const juce::AudioBuffer<float>& harmonics, bool withHarmonics) noexcept;

    CircuitModels& getModels() noexcept { return models; }
    const CircuitModels& getModels() const noexcept { return models; }
    float getBlend() const noexcept { return blend.getCurrentValue(); }
    bool isActive() const noexcept { return active; }

private:
    using LinearDelay = velmor::LinearBlockDelay;

    void align (const NeuralConstants& neural, int channels, int n) noexcept;
    void blendInto (juce::AudioBuffer<float>& colour, const NeuralControls& controls, const juce::AudioBuffer<float>& harmonics,
                    bool withHarmonics) noexcept;
    void fadeLost (juce::AudioBuffer<float>& view, int channels) noexcept;
    NeuralShaping shapingFor (Circuit circuit, const NeuralControls& controls) const noexcept;

    double sampleRate = 48000.0;
    float modelLatency = 0.0f;
    float dcBlock = 0.0f;
    CircuitModels models;
    NeuralPrimer primer;
    juce::SmoothedValue<float> blend;
    juce::AudioBuffer<float> modelBuffer;
    NeuralDcState dc;
    OversamplerPhaseFir phaseFir;
    LinearDelay oversamplerLatencyDelay { 512 };
    bool delayAlignActive = false;

    bool active = false;          // the current circuit's model could run last block
    int holdSamples = 0;          // tail still to be heard after the model went off
    bool modelCurrent = true;     // the current circuit's model has heard the present input
    bool returning = false;       // its blend opens after priming: a fade even offline

    // The neural contribution of the last sample that had one, faded out when
    // the model stops inside a block.
    std::array<float, 2> contribution {}, lostOffset {};
    float lostDecay = 0.0f;
};
} // namespace velmor::pre
