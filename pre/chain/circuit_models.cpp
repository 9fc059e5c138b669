/*
 * Owns one NamQualitySlots runner per circuit and keeps each circuit's model state in an atomic
 * holding none, loading, ready or failed. prepare resets every state to none and loads every
 * circuit. load claims a circuit with a compare-and-swap, so only one caller loads it at a time.
 * markStopped marks a model that stops while playing as failed, and it stays off until the next
 * prepare; each distinct load failure is written to standard error once.
 */
#include "velmor/pre/chain/circuit_models.h"

#include "velmor/resources/pre_models.h"

#include <algorithm>
#include <iostream>

namespace velmor::pre
{
CircuitModels::CircuitModels()
{
    for (auto& runner : runners)
        runner = std::make_unique<runner::NamQualitySlots> (false);
}

CircuitModels::~CircuitModels() = default;

void CircuitModels::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (size_t i = 0; i < runners.size(); ++i)
    {
        // Resetting to none lets load claim every circuit again, and clears a stop from the
        // previous run.
        states[i].store (static_cast<int> (ModelLoadState::none));
        stoppedWhilePlaying[i].store (false);
        stopReported[i] = false;
    }

    for (const auto& row : circuits)
        load (row.circuit, spec.sampleRate, static_cast<int> (spec.maximumBlockSize));
}

int CircuitModels::getLargestLatency() const noexcept
{
    int largest = 0;
    for (const auto& runner : runners)
        if (runner->isReady())
            largest = std::max (largest, runner->getLatencySamples());
    return largest;
}

bool CircuitModels::load (Circuit circuit, double sampleRate, int maximumBlock)
{
    const auto i = circuitSlot (circuit);
    int expected = static_cast<int> (ModelLoadState::none);
    // Only the caller that swaps none for loading does the work. Any other caller gets true only
    // when the circuit is already ready, and false while it is loading or after it has failed.
    if (! states[i].compare_exchange_strong (expected, static_cast<int> (ModelLoadState::loading)))
        return expected == static_cast<int> (ModelLoadState::ready);

    const auto model96 = resources::preModel (circuit, resources::ModelRate::rate96k);
    const auto model48 = resources::preModel (circuit, resources::ModelRate::rate48k);
    const juce::String name (definitionOf (circuit).displayName);

    bool ok = false;
    // Both the 96 kHz and the 48 kHz models must be present; if either is missing, the circuit
    // fails.
    if (! model96.isValid() || ! model48.isValid())
    {
        loadErrors[i] = name + ": the model file is missing from the plug-in";
    }
    else
    {
        ok = runners[i]->prepare (sampleRate, maximumBlock, model96.data, static_cast<std::size_t> (model96.size), model48.data,
                                  static_cast<std::size_t> (model48.size), name);
        loadErrors[i].clear();
        if (! ok)
        {
            // Searches from the highest slot down and keeps the first non-empty error it finds.
            for (int slot = runner::NamQualitySlots::numSlots - 1; slot >= 0 && loadErrors[i].isEmpty(); --slot)
                loadErrors[i] = runners[i]->getSlot (slot).getLastError();
            if (loadErrors[i].isEmpty())
                loadErrors[i] = name + ": the model could not be prepared";
        }
    }

    // The final state is stored only after loadErrors has been written.
    states[i].store (static_cast<int> (ok ? ModelLoadState::ready : ModelLoadState::failed));
    if (! ok)
        reportLoadFailure (circuit);
    else
        reportedLoadErrors[i].clear();
    return ok;
}

void CircuitModels::reportLoadFailure (Circuit circuit)
{
    const auto i = circuitSlot (circuit);
    // The same failure at every preparation is written once.
    if (reportedLoadErrors[i] == loadErrors[i])
        return;
    reportedLoadErrors[i] = loadErrors[i];
    std::cerr << "VELMOR PRE: circuit \"" << definitionOf (circuit).displayName << "\" has no neural stage: " << loadErrors[i] << std::endl;
}

bool CircuitModels::canRun (Circuit circuit, int quality) const noexcept
{
    // Quality 0 never runs the model.
    if (quality == 0)
        return false;
    const auto i = circuitSlot (circuit);
    // All three must hold: a ready state, a ready runner and no stop while playing.
    return states[i].load() == static_cast<int> (ModelLoadState::ready) && runners[i]->isReady() && ! stoppedWhilePlaying[i].load();
}

void CircuitModels::markStopped (Circuit circuit) noexcept
{
    const auto i = circuitSlot (circuit);
    // Only a ready circuit can be marked stopped; a stop while loading or after a failure is
    // ignored.
    if (states[i].load() != static_cast<int> (ModelLoadState::ready))
        return;
    stoppedWhilePlaying[i].store (true);
    states[i].store (static_cast<int> (ModelLoadState::failed));
}

ModelLoadState CircuitModels::getState (Circuit circuit) const noexcept
{
    return static_cast<ModelLoadState> (states[circuitSlot (circuit)].load());
}

juce::String CircuitModels::getError (Circuit circuit) const
{
    const auto i = circuitSlot (circuit);
    // A stop while playing takes precedence over a load error in the message.
    if (stoppedWhilePlaying[i].load())
        return juce::String (definitionOf (circuit).displayName) + ": the neural model stopped while playing; it runs again after the next preparation";
    if (getState (circuit) == ModelLoadState::failed)
        return loadErrors[i];
    return {};
}

void CircuitModels::reportProblems()
{
    for (const auto& row : circuits)
    {
        const auto i = circuitSlot (row.circuit);
        // stopReported makes each stop be written once, until prepare clears it.
        if (stoppedWhilePlaying[i].load() && ! stopReported[i])
        {
            stopReported[i] = true;
            std::cerr << "VELMOR PRE: " << getError (row.circuit) << std::endl;
        }
    }
}
} // namespace velmor::pre
