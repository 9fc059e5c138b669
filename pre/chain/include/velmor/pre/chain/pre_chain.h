#pragma once

// The channel strip's signal chain, a row of stages:
//
//   input      Pre Drive and input gain; headroom and texture
//   alive      the alive engine's dip on the driven input
//   colour     circuit equaliser and oversampled colour kernel
//   neural     the circuit's model beside the colour path, and its blend
//   output     alive and Pre Drive make-up, stereo tilt, dry/wet mix,
//              model-change fade, low cut, output gain and gain match
//
// A circuit change runs through the model-change fade the chain keeps: the
// output moves to the dry reference, the circuit is swapped unheard, and it
// moves back.
//
// prepare() runs on the preparation thread with processing stopped and sizes
// everything the audio thread touches; process() then allocates nothing and
// takes no lock for blocks of up to the prepared size (the block frame cuts
// larger host blocks into sub-blocks).

#include "velmor/pre/chain/alive_stage.h"
#include "velmor/pre/chain/chain_console.h"
#include "velmor/pre/chain/colour_path_stage.h"
#include "velmor/pre/chain/input_stage.h"
#include "velmor/pre/chain/model_change_fade.h"
#include "velmor/pre/chain/neural_stage.h"
#include "velmor/pre/chain/output_stage.h"
#include "velmor/pre/chain/pre_parameter_snapshot.h"

#include "velmor/common/circuits.h"
#include "velmor/common/gain_match.h"
#include "velmor/common/model_load_state.h"
#include "velmor/runner/nam_quality_slots.h"

#include <juce_dsp/juce_dsp.h>

namespace velmor::pre
{
using velmor::ModelLoadState;

class PreChain
{
public:
    static constexpr int maximumLatency = 2048;
    static constexpr double circuitFadeSeconds = 0.006;

    PreChain() = default;

    PreChain (const PreChain&) = delete;
    PreChain& operator= (const PreChain&) = delete;

    // Preparation thread, processing stopped: working rate (clamped to
    // 8000..768000 Hz), block size, channels (the chain runs at most two),
    // and the parameter values the first block starts from. Loads all eight
    // circuits' models.
    void prepare (double hostRate, int maximumBlock, int inputChannels, const PreParameterSnapshot& parameters);

    // Audio thread: one sub-block of at most the prepared block size, in
    // place. Channels beyond the second are cleared.
    void process (juce::AudioBuffer<float>& view, const PreParameterSnapshot& parameters, const ChainConsole& console) noexcept;

    // The latency reported to the host: round(model latency + oversampler
    // latency). Valid after prepare.
    int getLatencySamples() const noexcept { return reportedLatency; }
    double getSampleRate() const noexcept { return spec.sampleRate; }
    int getPreparedBlockSize() const noexcept { return static_cast<int> (spec.maximumBlockSize); }
    int getPreparedChannels() const noexcept { return static_cast<int> (spec.numChannels); }
    int getOversamplingFactor() const noexcept { return prepared ? colour.getOversamplingFactor() : 1; }

    // Any thread: per-circuit load state and the reason a circuit has no
    // neural stage (empty while it has one).
    ModelLoadState getModelState (Circuit circuit) const noexcept { return neural.getModels().getState (circuit); }
    juce::String getModelError (Circuit circuit) const { return neural.getModels().getError (circuit); }

    // Message thread: writes each circuit problem that arose while playing to
    // standard error, once. (Load failures are written by prepare.)
    void reportModelProblems() { neural.getModels().reportProblems(); }

    GainMatch& getGainMatch() noexcept { return output.getGainMatch(); }
    const GainMatch& getGainMatch() const noexcept { return output.getGainMatch(); }

    // Inspection for tests and the editor.
    float getModelBlend() const noexcept { return neural.getBlend(); }
    bool isNeuralActive() const noexcept { return neural.isActive(); }
    const runner::NamQualitySlots& getRunner (Circuit circuit) const noexcept { return neural.getModels().getRunner (circuit); }

private:
    void processBlock (juce::AudioBuffer<float>& part, const PreParameterSnapshot& parameters, const ChainConsole& console) noexcept;
    void recoverNonFiniteState() noexcept;

    juce::dsp::ProcessSpec spec { 96000.0, 512, 2 };
    float totalLatency = 0.0f;
    int reportedLatency = 0;
    bool prepared = false;

    InputStage input;
    AliveStage alive;
    ColourPathStage colour;
    NeuralStage neural;
    OutputStage output;
    ModelChangeFade circuitFade;
};
} // namespace velmor::pre
