#pragma once

// The channel strip's signal chain: Pre Drive and input gain, the alive
// stage, the circuit equaliser and the oversampled colour kernel in parallel
// with the circuit's neural model, their per-circuit blend, alive and Pre
// Drive make-up, stereo tilt, dry/wet mix, the model-change fade, low cut,
// output gain, gain match and meters.
//
// prepare() runs on the preparation thread with processing stopped and sizes
// everything the audio thread touches; process() then allocates nothing and
// takes no lock for blocks of up to the prepared size (the block frame cuts
// larger host blocks into sub-blocks).

#include "pre/chain/model_change_fade.h"
#include "pre/chain/neural_primer.h"
#include "pre/chain/pre_parameter_snapshot.h"

#include "pre/alive_engine.h"
#include "pre/circuit_colour_state.h"
#include "pre/circuit_equaliser.h"
#include "pre/low_cut_filter.h"
#include "pre/oversampler_phase_fir.h"
#include "pre/pre_drive_gain.h"
#include "pre/stereo_half_band_oversampler.h"
#include "pre/stereo_tilt.h"

#include "common/circuits.h"
#include "common/gain_match.h"
#include "common/model_load_state.h"
#include "console/audio_side.h"
#include "runner/nam_quality_slots.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace velmor::pre
{
using velmor::ModelLoadState;

// What the block frame tells the chain about the console for one block.
struct ChainConsole
{
    console::AudioSide* audio = nullptr; // null: no console link
    bool toneLinkValid = false;          // one live mix bus in this strip's console
    bool publish = false;                // the chain may publish this strip's load
    bool heard = true;                   // false: the output is not heard (fully dry); meters and gain match are left alone
    std::uint32_t now = 0;               // the block's millisecond counter
    float preDriveDb = 0.0f;             // the mix bus's Pre Drive
    float aliveAmount = 1.0f;            // the mix bus's alive amount
};

class PreChain
{
public:
    static constexpr int maximumLatency = 2048;

    PreChain();
    ~PreChain();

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
    float getTotalLatency() const noexcept { return totalLatency; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    int getPreparedChannels() const noexcept { return preparedChannels; }
    int getOversamplingFactor() const noexcept;

    // Any thread: per-circuit load state and the reason a circuit has no
    // neural stage (empty while it has one).
    ModelLoadState getModelState (Circuit circuit) const noexcept;
    juce::String getModelError (Circuit circuit) const;

    // Message thread: writes each circuit problem that arose while playing to
    // standard error, once. (Load failures are written by prepare.)
    void reportModelProblems();

    GainMatch& getGainMatch() noexcept { return gainMatch; }
    const GainMatch& getGainMatch() const noexcept { return gainMatch; }

    // Inspection for tests and the editor.
    Circuit getCurrentCircuit() const noexcept { return modelChangeFade.current; }
    float getModelBlend() const noexcept { return modelBlend.getCurrentValue(); }
    bool isNeuralActive() const noexcept { return neuralActive; }
    const runner::NamQualitySlots& getRunner (Circuit circuit) const noexcept { return *runners[circuitSlot (circuit)]; }

private:
    struct BlockValues;

    bool loadModel (Circuit circuit);
    void reportLoadFailure (Circuit circuit);
    void applyInputGain (juce::AudioBuffer<float>& view, BlockValues& values) noexcept;
    void makeDryReference (const juce::AudioBuffer<float>& view, const BlockValues& values) noexcept;
    void runAliveStage (juce::AudioBuffer<float>& view, BlockValues& values, const ChainConsole& console) noexcept;
    bool canRunModel (Circuit circuit, int quality) const noexcept;
    Circuit circuitToFadeTo (Circuit requested, int quality) noexcept;
    void adoptNewCircuit() noexcept;
    void restartNeural() noexcept;
    void decideNeuralStage (const juce::AudioBuffer<float>& view, BlockValues& values, Circuit requested) noexcept;
    void primeNeural (const juce::AudioBuffer<float>& view, const BlockValues& values) noexcept;
    void runColourPath (juce::AudioBuffer<float>& view, const BlockValues& values) noexcept;
    void runNeuralStage (juce::AudioBuffer<float>& view, const BlockValues& values) noexcept;
    void blendNeural (juce::AudioBuffer<float>& view, const BlockValues& values) noexcept;
    void fadeLostNeural (juce::AudioBuffer<float>& view, int channels) noexcept;
    void runOutputStages (juce::AudioBuffer<float>& view, const BlockValues& values) noexcept;
    void recoverNonFiniteState() noexcept;
    void resetPaths() noexcept;

    using LinearDelay = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    double sampleRate = 96000.0;
    double oversampledRate = 768000.0;
    int preparedBlockSize = 512;
    int preparedChannels = 2;
    float totalLatency = 0.0f;
    float modelLatency = 0.0f;
    float oversamplerLatency = 0.0f;
    int reportedLatency = 0;

    std::array<std::unique_ptr<runner::NamQualitySlots>, numCircuits> runners;
    std::array<std::atomic<int>, numCircuits> modelStates {};
    std::array<std::atomic<bool>, numCircuits> stoppedWhilePlaying {};
    std::array<bool, numCircuits> stopReported {};
    std::array<juce::String, numCircuits> loadErrors;
    std::array<juce::String, numCircuits> reportedLoadErrors;

    StereoHalfBandOversampler colourOversampler;
    StereoHalfBandOversampler harmonicOversampler;
    bool prepared = false;
    juce::dsp::AudioBlock<float> harmonicCapture;
    OversamplerPhaseFir phaseFir;

    LinearDelay modelLatencyDelay { maximumLatency };
    LinearDelay harmonicLatencyDelay { maximumLatency };
    LinearDelay oversamplerLatencyDelay { 512 };
    LinearDelay dryReferenceDelay { maximumLatency };
    AliveGainDelay aliveGainDelay { maximumLatency };
    juce::dsp::DryWetMixer<float> dryWetMixer { maximumLatency };

    juce::SmoothedValue<float> modelBlend, inputGainDb, headroomDb, texturePercent, mixAmount;

    juce::AudioBuffer<float> dryBuffer, neuralBuffer, harmonicBuffer, dryReferenceBuffer, aliveGainBuffer;

    ColourCoefficients colourCoefficients;
    std::array<CircuitColourState, 2> colourState {};
    NeuralDcState neuralDc;

    CircuitEqualiser circuitEqualiser;
    LowCutFilter lowCut;
    AliveEngine aliveEngine;
    StereoTilt stereoTilt;
    PreDriveGain preDriveGain;
    GainMatch gainMatch;

    ModelChangeFade modelChangeFade;
    float outputGain = 1.0f;
    float busAliveAmount = 1.0f;
    int aliveTailSamples = 0;
    bool neuralActive = false;
    int neuralHoldSamples = 0;
    bool harmonicCaptureActive = false;
    bool oversamplerDelayActive = false;

    // A circuit's model starts each stretch of use with history from its last
    // one: the primer brings it up to date from the recent input before it is
    // heard (a circuit change waits for it; a return from idle keeps the
    // blend closed until it has).
    NeuralPrimer neuralPrimer;
    bool neuralCurrent = true;    // the current circuit's model has heard the present input
    bool neuralReturning = false; // its blend opens after priming: a fade even offline

    // The neural contribution of the last sample that had one, faded out when
    // the model stops inside a block instead of vanishing in one sample.
    std::array<float, 2> neuralContribution {}, lostNeuralOffset {};
    float lostNeuralDecay = 0.0f;
};
} // namespace velmor::pre
