#pragma once

// Brings a circuit's model up to date before it is heard. The neural stage's
// input of the last 10 ms is kept; a circuit about to be heard replays it,
// followed by the live input, until it has caught up. Its model and the DC
// blocker after it then hold the present signal where it counts: measured
// on every circuit, the output is within -40 dB of a model that ran all
// along when first heard and within -60 dB some 60 ms later, as the older
// part of the model's memory (what it heard on its last use) runs out.
//
// A priming block runs the model on its live samples and half as many again
// of the backlog, so with the old circuit still sounding such a block costs
// about twice a normal one (the model is most of a block's cost); 10 ms of
// history at 48 kHz and blocks of 512 are caught up within two blocks.
// Offline rendering catches up in one block.

#include "velmor/pre/chain/neural_shaping.h"

#include "velmor/runner/nam_quality_slots.h"

#include <juce_dsp/juce_dsp.h>

#include <optional>

namespace velmor::pre
{
class NeuralPrimer
{
public:
    static constexpr double historySeconds = 0.01;

    // Preparation thread: history for the rate, nothing being primed.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Audio thread, every block: the neural stage's input before its drive
    // (channels beyond the block's are recorded as silence).
    void record (const juce::AudioBuffer<float>& input, int channels) noexcept;

    // Audio thread: begins priming circuit from the recorded history, or
    // stops priming.
    void start (Circuit circuit) noexcept;
    void stop() noexcept { circuit.reset(); }

    // The circuit being primed, if any, and whether it has caught up with
    // the live input (it is still fed every block until stopped).
    std::optional<Circuit> getCircuit() const noexcept { return circuit; }
    bool isCurrent (Circuit which) const noexcept { return circuit == which && backlog == 0; }

    // Audio thread, after record: runs the backlog through runner, at most
    // 1.5 x the block's length unless prime (offline). False when the runner
    // failed (priming stops).
    bool feed (runner::NamQualitySlots& runner, const NeuralShaping& shaping, int channels, int blockLength, int quality,
               bool prime) noexcept;

    // The DC blocker state the primed model's output left.
    const NeuralDcState& getDcState() const noexcept { return dc; }

private:
    juce::AudioBuffer<float> history, work;
    int historyLength = 1; // samples replayed at a start
    int writePos = 0;
    int backlog = 0;       // recorded samples the primed model has not heard yet
    int maxChunk = 1;
    std::optional<Circuit> circuit;
    NeuralDcState dc;
};
} // namespace velmor::pre
