/*
 * Designs each circuit's fixed shelves at the host rate into a bank of double-precision
 * coefficient sets, mirrored as raw sections for the stereo cascade. processCircuitEqualiser
 * selects a circuit's sections on first use or when the circuit changes, then runs only the stages
 * its row lists. Because design clears the selection, the next process call after a redesign
 * always reselects.
 */
#include "velmor/pre/circuit_equaliser.h"

#include "velmor/common/dsp_helpers.h"

#include <cmath>

namespace velmor::pre
{
namespace
{
// The stages a circuit's row lists, identity stages included.
int stagesOf (Circuit circuit) noexcept
{
    int count = 0;
    for (const auto& stage : definitionOf (circuit).equaliser)
        if (stage.shape != EqualiserStage::Shape::none)
            ++count;
    return count;
}

// A designed set as the stereo cascade runs it. Every set the bank holds is
// a second-order peak or shelf: raw coefficients b0, b1, b2, a1, a2.
StereoBiquadCascade::Section sectionOf (const juce::dsp::IIR::Coefficients<double>& set) noexcept
{
    jassert (set.getFilterOrder() == 2);
    const auto* c = set.getRawCoefficients();
    return { c[0], c[1], c[2], c[3], c[4] };
}
} // namespace

double CircuitEqualiser::limitShelfFrequency (double frequency, double sampleRate) noexcept
{
    return std::min (frequency, 0.45 * sampleRate);
}

void CircuitEqualiser::designCircuitEqualisers (double sampleRate)
{
    // A non-finite or non-positive rate falls back to 44100 Hz, so the design always has a usable
    // rate.
    const double rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;

    // Unused stages hold a unity-gain peak: the identity, with its Q at the
    // single-precision square root of two.
    const auto identityQ = static_cast<double> (juce::MathConstants<float>::sqrt2);
    // Every slot starts as the identity, so any stage that is not a shelf, or that no row
    // mentions, passes audio unchanged.
    for (auto& stages : bank)
        for (auto& set : stages)
            set = Coefficients::makePeakFilter (rate, 1000.0, identityQ, 1.0);

    using Shape = EqualiserStage::Shape;
    for (const auto& row : circuits)
        for (size_t stage = 0; stage < row.equaliser.size(); ++stage)
        {
            const auto& d = row.equaliser[stage];
            if (d.shape != Shape::lowShelf && d.shape != Shape::highShelf)
                continue;
            // A shelf with no positive frequency takes 0.31 x rate capped at 12 kHz. At 44100 Hz
            // this gives 13671, capped to 12000; at 32000 Hz it gives 9920.
            const double designed = d.frequency > 0.0 ? d.frequency : std::min (0.31 * rate, 12000.0);
            const double frequency = limitShelfFrequency (designed, rate);
            // The gain is 10 to the power of the exponent, computed in float. An exponent of 0.1
            // gives about 1.2589; an exponent of 0 gives unity.
            const auto gain = static_cast<double> (std::pow (10.0f, d.exponent));
            bank[circuitSlot (row.circuit)][stage] = d.shape == Shape::lowShelf ? Coefficients::makeLowShelf (rate, frequency, d.q, gain)
                                                                                 : Coefficients::makeHighShelf (rate, frequency, d.q, gain);
        }

    // The raw sections are copied only after all shelves are designed, so each slot mirrors its
    // final sets.
    for (size_t slot = 0; slot < bank.size(); ++slot)
        for (size_t stage = 0; stage < stagesPerCircuit; ++stage)
            sectionBank[slot][stage] = sectionOf (*bank[slot][stage]);

    // The filter history and the selection are cleared, and no stages are counted, until the next
    // process call reselects.
    cascade.reset();
    selected.reset();
    stagesInUse = 0;
}

void CircuitEqualiser::selectCircuitEqualiser (Circuit circuit)
{
    // The count includes identity stages, so the cascade runs every listed stage in order.
    stagesInUse = stagesOf (circuit);
    cascade.setSections (sectionBank[circuitSlot (circuit)]);
    selected = circuit;
}

const juce::dsp::IIR::Coefficients<double>& CircuitEqualiser::getCoefficients (Circuit circuit, int stage) const
{
    // An out-of-range stage is clamped to the first or last set rather than indexing past the
    // bank.
    return *bank[circuitSlot (circuit)][static_cast<size_t> (std::clamp (stage, 0, stagesPerCircuit - 1))];
}

void CircuitEqualiser::reset() noexcept
{
    cascade.reset();
}

void CircuitEqualiser::processCircuitEqualiser (juce::AudioBuffer<float>& view, int channels, Circuit circuit) noexcept
{
    // A null first pointer means the bank was never designed.
    if (bank[0][0] == nullptr)
        return; // never designed

    // An empty selection after a design never equals a circuit, so the first call after a design
    // always selects one.
    if (selected != circuit)
        selectCircuitEqualiser (circuit);

    if (stagesInUse == 0)
        return;

    // At most two channels are filtered. With one channel the cascade gets a null right pointer.
    channels = std::min ({ channels, view.getNumChannels(), 2 });
    if (channels <= 0)
        return;

    cascade.process (view.getWritePointer (0), channels > 1 ? view.getWritePointer (1) : nullptr, view.getNumSamples(), stagesInUse);
}
} // namespace velmor::pre
