#pragma once

// The circuits' neural models: one model runner per circuit, loaded at
// preparation, with each circuit's load state and the reason it has none.
// A model that stops while playing is marked failed until the next
// preparation, and its problem is written to standard error once.

#include "velmor/common/circuits.h"
#include "velmor/common/model_load_state.h"
#include "velmor/runner/nam_quality_slots.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

namespace velmor::pre
{
using velmor::ModelLoadState;

class CircuitModels
{
public:
    CircuitModels();
    ~CircuitModels();

    // Preparation thread, processing stopped: loads every circuit's model.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // The largest latency of the loaded models, in samples.
    int getLargestLatency() const noexcept;

    // Whether the circuit's model may run at this quality (0, ECO, never does).
    bool canRun (Circuit circuit, int quality) const noexcept;

    runner::NamQualitySlots& getRunner (Circuit circuit) noexcept { return *runners[circuitSlot (circuit)]; }
    const runner::NamQualitySlots& getRunner (Circuit circuit) const noexcept { return *runners[circuitSlot (circuit)]; }

    // Audio thread: a ready model that failed while playing.
    void markStopped (Circuit circuit) noexcept;

    // Any thread.
    ModelLoadState getState (Circuit circuit) const noexcept;
    juce::String getError (Circuit circuit) const;

    // Message thread: writes each problem that arose while playing once.
    void reportProblems();

private:
    bool load (Circuit circuit, double sampleRate, int maximumBlock);
    void reportLoadFailure (Circuit circuit);

    std::array<std::unique_ptr<runner::NamQualitySlots>, numCircuits> runners;
    std::array<std::atomic<int>, numCircuits> states {};
    std::array<std::atomic<bool>, numCircuits> stoppedWhilePlaying {};
    std::array<bool, numCircuits> stopReported {};
    std::array<juce::String, numCircuits> loadErrors;
    std::array<juce::String, numCircuits> reportedLoadErrors;
};
} // namespace velmor::pre
