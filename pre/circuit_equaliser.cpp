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
} // namespace

double CircuitEqualiser::limitShelfFrequency (double frequency, double sampleRate) noexcept
{
    return std::min (frequency, 0.45 * sampleRate);
}

void CircuitEqualiser::designCircuitEqualisers (double sampleRate)
{
    const double rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;

    // Unused stages hold a unity-gain peak: the identity, with its Q at the
    // single-precision square root of two.
    const auto identityQ = static_cast<double> (juce::MathConstants<float>::sqrt2);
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
            const double designed = d.frequency > 0.0 ? d.frequency : std::min (0.31 * rate, 12000.0);
            const double frequency = limitShelfFrequency (designed, rate);
            const auto gain = static_cast<double> (std::pow (10.0f, d.exponent));
            bank[circuitSlot (row.circuit)][stage] = d.shape == Shape::lowShelf ? Coefficients::makeLowShelf (rate, frequency, d.q, gain)
                                                                                 : Coefficients::makeHighShelf (rate, frequency, d.q, gain);
        }

    for (auto& channel : filters)
        for (auto& filter : channel)
        {
            filter.coefficients = bank[0][0];
            filter.reset();
        }

    selected.reset();
    stagesInUse = 0;
}

void CircuitEqualiser::selectCircuitEqualiser (Circuit circuit)
{
    stagesInUse = stagesOf (circuit);

    for (auto& channel : filters)
        for (size_t stage = 0; stage < stagesPerCircuit; ++stage)
        {
            auto& next = bank[circuitSlot (circuit)][stage];
            if (next == nullptr)
                continue;
            const bool orderChanges = channel[stage].coefficients == nullptr
                                   || channel[stage].coefficients->getFilterOrder() != next->getFilterOrder();
            channel[stage].coefficients = next;
            if (orderChanges)
                channel[stage].reset();
        }

    selected = circuit;
}

const juce::dsp::IIR::Coefficients<double>& CircuitEqualiser::getCoefficients (Circuit circuit, int stage) const
{
    return *bank[circuitSlot (circuit)][static_cast<size_t> (std::clamp (stage, 0, stagesPerCircuit - 1))];
}

void CircuitEqualiser::reset() noexcept
{
    for (auto& channel : filters)
        for (auto& filter : channel)
            if (filter.coefficients != nullptr)
                filter.reset();
}

void CircuitEqualiser::processCircuitEqualiser (juce::AudioBuffer<float>& view, int channels, Circuit circuit) noexcept
{
    if (bank[0][0] == nullptr)
        return; // never designed

    if (selected != circuit)
        selectCircuitEqualiser (circuit);

    if (stagesInUse == 0)
        return;

    channels = std::min ({ channels, view.getNumChannels(), 2 });
    const int n = view.getNumSamples();

    for (int c = 0; c < channels; ++c)
    {
        auto& stages = filters[static_cast<size_t> (c)];
        float* data = view.getWritePointer (c);

        for (int i = 0; i < n; ++i)
        {
            auto a = static_cast<double> (data[i]);
            for (int s = 0; s < stagesInUse; ++s)
                a = stages[static_cast<size_t> (s)].processSample (a);

            const auto y = static_cast<float> (a);
            if (std::isfinite (y))
            {
                data[i] = y;
                continue;
            }

            // A non-finite or overflowing input leaves non-finite filter
            // states behind; start them again from silence rather than latch.
            data[i] = 0.0f;
            for (auto& filter : stages)
                filter.reset();
        }
    }
}
} // namespace velmor::pre
