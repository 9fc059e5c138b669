#include "pre/circuit_equaliser.h"

#include "common/dsp_helpers.h"

#include <cmath>

namespace velmor::pre
{
namespace
{
enum class Shelf
{
    low,
    high
};

struct ShelfDesign
{
    int kind;
    int stage;
    Shelf shelf;
    double frequency; // 0: the "TR" high shelf, which follows the rate
    double q;
    float exponent; // gain factor 10^exponent
};

const ShelfDesign shelfDesigns[] {
    { 1, 0, Shelf::low, 21.182, 1.0, 0.03116f },
    { 1, 1, Shelf::high, 12591.6, 1.0, -0.065785f },
    { 2, 0, Shelf::low, 30.0, 0.72, -0.0075f },
    { 3, 0, Shelf::low, 30.0, 1.0, 0.01f },
    { 3, 1, Shelf::high, 16000.0, 1.0, 0.012f },
    { 4, 0, Shelf::low, 30.0, 1.0, 0.018f },
    { 4, 1, Shelf::high, 13000.0, 1.0, 0.0475f },
    { 5, 0, Shelf::low, 95.0, 0.55, -0.007f },
    { 5, 1, Shelf::high, 0.0, 0.58, -0.007f },
    { 6, 0, Shelf::high, 15000.0, 0.7, 0.0035f },
    { 7, 0, Shelf::low, 42.0, 0.72, 0.059f },
    { 7, 1, Shelf::high, 9800.0, 0.62, 0.109f },
};
} // namespace

double CircuitEqualiser::limitShelfFrequency (double frequency, double sampleRate) noexcept
{
    return std::min (frequency, 0.45 * sampleRate);
}

int CircuitEqualiser::stagesForKind (int kind) noexcept
{
    switch (kind)
    {
        case 0: return 0;
        case 2: return 1;
        default: return 2;
    }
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

    for (const auto& d : shelfDesigns)
    {
        const double designed = d.frequency > 0.0 ? d.frequency : std::min (0.31 * rate, 12000.0);
        const double frequency = limitShelfFrequency (designed, rate);
        const auto gain = static_cast<double> (std::pow (10.0f, d.exponent));
        auto& set = bank[static_cast<size_t> (d.kind)][static_cast<size_t> (d.stage)];
        set = d.shelf == Shelf::low ? Coefficients::makeLowShelf (rate, frequency, d.q, gain)
                                    : Coefficients::makeHighShelf (rate, frequency, d.q, gain);
    }

    for (auto& channel : filters)
        for (auto& filter : channel)
        {
            filter.coefficients = bank[0][0];
            filter.reset();
        }

    selectedKind = -1;
    stagesInUse = 0;
}

void CircuitEqualiser::selectCircuitEqualiser (int kind)
{
    kind = std::clamp (kind, 0, numKinds - 1);
    stagesInUse = stagesForKind (kind);

    for (auto& channel : filters)
        for (size_t stage = 0; stage < stagesPerKind; ++stage)
        {
            auto& next = bank[static_cast<size_t> (kind)][stage];
            if (next == nullptr)
                continue;
            const bool orderChanges = channel[stage].coefficients == nullptr
                                   || channel[stage].coefficients->getFilterOrder() != next->getFilterOrder();
            channel[stage].coefficients = next;
            if (orderChanges)
                channel[stage].reset();
        }

    selectedKind = kind;
}

const juce::dsp::IIR::Coefficients<double>& CircuitEqualiser::getCoefficients (int kind, int stage) const
{
    return *bank[static_cast<size_t> (std::clamp (kind, 0, numKinds - 1))][static_cast<size_t> (std::clamp (stage, 0, stagesPerKind - 1))];
}

void CircuitEqualiser::reset() noexcept
{
    for (auto& channel : filters)
        for (auto& filter : channel)
            if (filter.coefficients != nullptr)
                filter.reset();
}

void CircuitEqualiser::processCircuitEqualiser (juce::AudioBuffer<float>& view, int channels, int kind) noexcept
{
    if (bank[0][0] == nullptr)
        return; // never designed

    if (kind != selectedKind)
        selectCircuitEqualiser (kind);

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
