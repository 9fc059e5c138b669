#pragma once

#include "velmor/common/model_load_state.h"
#include "velmor/common/whole_sample_delay.h"
#include "velmor/resources/resource_names.h"
#include "velmor/runner/nam_quality_slots.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace velmor::bus
{
// The iron stage: the neural transformer model ("M600-ST transformer"),
// blended in by "iron" up to 100 % and driven harder (with level
// compensation) above it, next to the un-modelled signal delayed by the
// model's latency.
//
// A model that cannot be loaded leaves the stage passing the aligned
// un-modelled signal; its load state and error text stay readable and the
// failure is written to standard error once. A model that stops while
// playing fades out over a few milliseconds instead of vanishing in one
// sample.
// How one sub-block drives the transformer.
struct TransformerControls
{
    float iron = 0.0f; // "iron" x 0.01
    int quality = 1;   // 0 ECO, 1 NORMAL, 2 HIGH
    bool prime = false; // the host renders offline
};

class TransformerStage
{
public:
    static constexpr const char* modelName = "M600-ST transformer";

    TransformerStage();

    // Preparation thread, processing stopped: loads both model files into
    // the runner (with its ECO slot) and sizes the delay and buffers. The
    // embedded model files unless others are given.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void prepare (const juce::dsp::ProcessSpec& spec, resources::EmbeddedFile model96, resources::EmbeddedFile model48);

    // Audio thread: one two-channel sub-block in place.
    void process (const juce::dsp::ProcessContextReplacing<float>& context, const TransformerControls& controls) noexcept;

    // Whole samples the stage delays the signal (0 without a model).
    float getLatency() const noexcept { return modelLatency; }

    // Any thread.
    ModelLoadState getLoadState() const noexcept { return static_cast<ModelLoadState> (loadState.load()); }

    // Message thread: why the stage has no model (empty while it has one).
    juce::String getLoadError() const;

    // Message thread: writes a model stop that happened while playing to
    // standard error, once.
    void reportProblems();

    const runner::NamQualitySlots& getRunner() const noexcept { return runner; }

    // The error text of a model that stopped while playing.
    static const char* const stoppedText;

private:
    runner::NamQualitySlots runner { true };
    std::atomic<int> loadState { static_cast<int> (ModelLoadState::none) };
    std::atomic<bool> stoppedWhilePlaying { false };
    bool stopReported = false;
    juce::String loadError, reportedLoadError;

    float modelLatency = 0.0f;
    WholeSampleDelay modelDelay;
    juce::AudioBuffer<float> modelBuffer, modelDryBuffer;

    // What the model added to the last sample, and what is left of it while
    // it fades after a stop.
    std::array<float, 2> contribution {}, lostOffset {};
    float lostDecay = 0.0f;
};
} // namespace velmor::bus
