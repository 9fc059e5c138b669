#include "circuit_rows.h"
#include "velmor/pre/circuit_equaliser.h"

#include "test_signals.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace velmor::pre::test
{
namespace
{
double magnitudeDb (const juce::dsp::IIR::Coefficients<double>& c, double frequency, double rate)
{
    return 20.0 * std::log10 (c.getMagnitudeForFrequency (frequency, rate));
}

TEST (CircuitEqualiser, Circuit12IsBypassedBitExactly)
{
    CircuitEqualiser eq;
    eq.designCircuitEqualisers (48000.0);
    auto buffer = makeSignal (TestSignal::noise, 48000.0, 2, 1024);
    const auto original = buffer;
    eq.processCircuitEqualiser (buffer, 2, circuitAt (0));

    EXPECT_EQ (eq.getStagesInUse(), 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
}

TEST (CircuitEqualiser, StagesPerKindAndUnusedStagesAreIdentity)
{
    CircuitEqualiser eq;
    eq.designCircuitEqualisers (48000.0);
    const int expectedStages[] { 0, 2, 1, 2, 2, 2, 2, 2 };
    for (int kind = 0; kind < 8; ++kind)
    {
        eq.selectCircuitEqualiser (circuitAt (kind));
        EXPECT_EQ (eq.getStagesInUse(), expectedStages[kind]) << "kind " << kind;
        for (int stage = 2; stage < 4; ++stage)
            for (double f : { 30.0, 1000.0, 15000.0 })
                EXPECT_NEAR (magnitudeDb (eq.getCoefficients (circuitAt (kind), stage), f, 48000.0), 0.0, 1e-9);
    }

    // "RED" runs two stages, the second the identity.
    for (double f : { 30.0, 1000.0, 15000.0 })
        EXPECT_NEAR (magnitudeDb (eq.getCoefficients (circuitAt (6), 1), f, 48000.0), 0.0, 1e-9);
}

TEST (CircuitEqualiser, ShelfGainsAtTheBandEdges)
{
    // Far below a low shelf and far above a high shelf the full gain applies.
    struct Case { int kind; int stage; double frequency; double expectedDb; };
    const Case cases[] {
        { 1, 0, 2.0, 0.62 }, { 1, 1, 23000.0, -1.32 }, { 2, 0, 2.0, -0.15 }, { 3, 0, 2.0, 0.2 }, { 4, 0, 2.0, 0.36 },
        { 4, 1, 23500.0, 0.95 }, { 5, 0, 4.0, -0.14 }, { 7, 0, 2.0, 1.18 }, { 7, 1, 23900.0, 2.18 },
    };
    CircuitEqualiser eq;
    eq.designCircuitEqualisers (48000.0);
    for (const auto& c : cases)
        EXPECT_NEAR (magnitudeDb (eq.getCoefficients (circuitAt (c.kind), c.stage), c.frequency, 48000.0), c.expectedDb, 0.05)
            << "kind " << c.kind << " stage " << c.stage;
}

// Every coefficient set of the bank, as designed at a rate: the shelves with
// their corner, Q and single-precision gain factor; unused stages the
// unity-gain peak at 1 kHz whose Q is the single-precision square root of two.
TEST (CircuitEqualiser, EveryDesignedSetHasItsCornerQAndGain)
{
    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    enum Shape { identity, lowShelf, highShelf };
    struct Case { int kind; int stage; Shape shape; double corner; double q; float exponent; };
    const Case cases[] {
        { 0, 0, identity, 0.0, 0.0, 0.0f },           { 0, 1, identity, 0.0, 0.0, 0.0f },
        { 1, 0, lowShelf, 21.182, 1.0, 0.03116f },    { 1, 1, highShelf, 12591.6, 1.0, -0.065785f },
        { 2, 0, lowShelf, 30.0, 0.72, -0.0075f },     { 2, 1, identity, 0.0, 0.0, 0.0f },
        { 3, 0, lowShelf, 30.0, 1.0, 0.01f },         { 3, 1, highShelf, 16000.0, 1.0, 0.012f },
        { 4, 0, lowShelf, 30.0, 1.0, 0.018f },        { 4, 1, highShelf, 13000.0, 1.0, 0.0475f },
        { 5, 0, lowShelf, 95.0, 0.55, -0.007f },      { 5, 1, highShelf, -1.0, 0.58, -0.007f }, // corner from the rate
        { 6, 0, highShelf, 15000.0, 0.7, 0.0035f },   { 6, 1, identity, 0.0, 0.0, 0.0f },
        { 7, 0, lowShelf, 42.0, 0.72, 0.059f },       { 7, 1, highShelf, 9800.0, 0.62, 0.109f },
        { 7, 2, identity, 0.0, 0.0, 0.0f },           { 7, 3, identity, 0.0, 0.0, 0.0f },
    };

    // At 32 kHz "TR"'s high shelf sits at 0.31 x rate (and "25"'s 16 kHz shelf
    // is held below Nyquist); at 44.1 kHz and above "TR"'s sits at 12 kHz.
    for (const double rate : { 8000.0, 32000.0, 44100.0, 96000.0 })
    {
        CircuitEqualiser eq;
        eq.designCircuitEqualisers (rate);
        for (const auto& c : cases)
        {
            const double corner = CircuitEqualiser::limitShelfFrequency (c.corner >= 0.0 ? c.corner : std::min (0.31 * rate, 12000.0), rate);
            const auto gain = static_cast<double> (std::pow (10.0f, c.exponent));
            const auto expected = c.shape == identity  ? Coefficients::makePeakFilter (rate, 1000.0, static_cast<double> (std::sqrt (2.0f)), 1.0)
                                : c.shape == lowShelf ? Coefficients::makeLowShelf (rate, corner, c.q, gain)
                                                      : Coefficients::makeHighShelf (rate, corner, c.q, gain);
            const auto* actual = eq.getCoefficients (circuitAt (c.kind), c.stage).getRawCoefficients();
            const auto* wanted = expected->getRawCoefficients();
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ (actual[i], wanted[i]) << "rate " << rate << ", kind " << c.kind << ", stage " << c.stage << ", coefficient " << i;
        }
    }
}

TEST (CircuitEqualiser, ShelvesAboveNyquistAreMovedBelowIt)
{
    // "25"'s 16 kHz shelf at 22.05 kHz: designed at 0.45 x rate.
    EXPECT_DOUBLE_EQ (CircuitEqualiser::limitShelfFrequency (16000.0, 22050.0), 9922.5);
    EXPECT_DOUBLE_EQ (CircuitEqualiser::limitShelfFrequency (16000.0, 44100.0), 16000.0);

    CircuitEqualiser eq;
    eq.designCircuitEqualisers (22050.0);
    // Still a +0.24 dB shelf at the top of the band, not a broken filter.
    EXPECT_NEAR (magnitudeDb (eq.getCoefficients (circuitAt (3), 1), 11000.0, 22050.0), 0.24, 0.05);
    EXPECT_NEAR (magnitudeDb (eq.getCoefficients (circuitAt (3), 1), 100.0, 22050.0), 0.0, 0.01);
}

TEST (CircuitEqualiser, NonFiniteInputResetsTheFiltersInsteadOfLatchingSilence)
{
    CircuitEqualiser eq;
    eq.designCircuitEqualisers (48000.0);
    auto buffer = makeSignal (TestSignal::sweep, 48000.0, 2, 512);
    buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 100, std::numeric_limits<float>::infinity());
    eq.processCircuitEqualiser (buffer, 2, circuitAt (7));

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (buffer.getSample (c, 100), 0.0f);
        EXPECT_TRUE (std::isfinite (peakOrInfinity (buffer)));
        EXPECT_GT (std::abs (buffer.getSample (c, 400)) + std::abs (buffer.getSample (c, 401)), 0.01f);
    }
}

TEST (CircuitEqualiser, SelectsLazilyAndRedesignClearsTheSelection)
{
    CircuitEqualiser eq;
    eq.designCircuitEqualisers (48000.0);
    EXPECT_FALSE (eq.getSelectedCircuit().has_value());
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    eq.processCircuitEqualiser (buffer, 2, velmor::Circuit::ssl4000);
    EXPECT_EQ (eq.getSelectedCircuit(), velmor::Circuit::ssl4000);
    eq.designCircuitEqualisers (96000.0);
    EXPECT_FALSE (eq.getSelectedCircuit().has_value());
    EXPECT_EQ (eq.getStagesInUse(), 0);
}

// Per channel, a chain of JUCE's double-precision filters run one sample at a
// time, with the equaliser's rules: the circuit is selected lazily and a
// change keeps the filters' state; a circuit without stages passes the
// signal untouched; an output that is not a finite float is written as 0 and
// zeroes that channel's filters only.
class FilterChainReference
{
public:
    void process (juce::AudioBuffer<float>& block, int channels, Circuit circuit, const CircuitEqualiser& designed)
    {
        if (selected != circuit)
            select (circuit, designed);
        if (stages == 0)
            return; // a circuit without stages leaves the signal as it is

        for (int c = 0; c < std::min ({ channels, block.getNumChannels(), 2 }); ++c)
        {
            auto& chain = filters[static_cast<size_t> (c)];
            float* data = block.getWritePointer (c);
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                auto a = static_cast<double> (data[i]);
                for (int s = 0; s < stages; ++s)
                    a = chain[static_cast<size_t> (s)].processSample (a);

                data[i] = static_cast<float> (a);
                if (! std::isfinite (data[i]))
                {
                    data[i] = 0.0f;
                    for (auto& filter : chain)
                        filter.reset();
                }
            }
        }
    }

    void reset()
    {
        for (auto& chain : filters)
            for (auto& filter : chain)
                filter.reset();
    }

private:
    void select (Circuit circuit, const CircuitEqualiser& designed)
    {
        for (auto& chain : filters)
            for (int s = 0; s < CircuitEqualiser::stagesPerCircuit; ++s)
                chain[static_cast<size_t> (s)].coefficients = new juce::dsp::IIR::Coefficients<double> (designed.getCoefficients (circuit, s));
        stages = designed.getStagesInUse();
        selected = circuit;
    }

    std::array<std::array<juce::dsp::IIR::Filter<double>, CircuitEqualiser::stagesPerCircuit>, 2> filters;
    std::optional<Circuit> selected;
    int stages = 0;
};

std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

// Quiet, denormal, full-scale and loud stretches, with samples that are not
// finite or overflow on one channel only.
juce::AudioBuffer<float> makeEqualiserStressSignal (int samples)
{
    auto buffer = makeSignal (TestSignal::noise, 48000.0, 2, samples, 7);
    struct Stretch { int start; int end; float gain; };
    const Stretch stretches[] { { 0, 301, 1.0e-5f }, { 1158, 1300, 1.0e-39f }, { 1555, samples, 1000.0f } };
    for (const auto& stretch : stretches)
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c, stretch.start), stretch.gain, stretch.end - stretch.start);

    struct Event { int channel; int sample; float value; };
    const Event events[] {
        { 0, 120, std::numeric_limits<float>::quiet_NaN() },   { 1, 800, std::numeric_limits<float>::infinity() },
        { 0, 1500, std::numeric_limits<float>::quiet_NaN() },  { 1, 1700, std::numeric_limits<float>::max() },
        { 1, 1701, -std::numeric_limits<float>::max() },      { 0, 1800, 1.0e30f },
        { 0, 1900, -std::numeric_limits<float>::infinity() }, { 1, 1900, std::numeric_limits<float>::quiet_NaN() },
    };
    for (const auto& event : events)
        buffer.setSample (event.channel, event.sample, event.value);
    return buffer;
}

TEST (CircuitEqualiser, StereoCascadeIsBitIdenticalToPerChannelJuceFilters)
{
    // Blocks in stream order: their length, the channels processed, whether
    // they run the circuit under test or the next one, and whether the
    // filters are reset first.
    struct Block { int length; int channels; bool nextCircuit; bool resetFirst; };
    const Block blocks[] {
        { 300, 2, false, false }, { 1, 2, false, false }, { 257, 1, false, false }, { 200, 0, true, false },
        { 400, 2, true, false },  { 333, 2, false, false }, { 64, 1, true, false },  { 100, 2, false, true },
        { 393, 2, false, false },
    };
    int total = 0;
    for (const auto& block : blocks)
        total += block.length;
    const auto input = makeEqualiserStressSignal (total);

    for (int kind = 0; kind < numCircuits; ++kind)
    {
        CircuitEqualiser equaliser;
        equaliser.designCircuitEqualisers (48000.0);
        FilterChainReference reference;
        auto actual = input;
        auto expected = input;

        int start = 0;
        for (const auto& block : blocks)
        {
            const auto circuit = circuitAt (block.nextCircuit ? (kind + 1) % numCircuits : kind);
            if (block.resetFirst)
            {
                equaliser.reset();
                reference.reset();
            }
            juce::AudioBuffer<float> actualView (actual.getArrayOfWritePointers(), 2, start, block.length);
            juce::AudioBuffer<float> expectedView (expected.getArrayOfWritePointers(), 2, start, block.length);
            equaliser.processCircuitEqualiser (actualView, block.channels, circuit);
            reference.process (expectedView, block.channels, circuit, equaliser);
            start += block.length;
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (bitsOf (actual.getSample (c, i)), bitsOf (expected.getSample (c, i)))
                    << "kind " << kind << ", channel " << c << ", sample " << i << ": " << actual.getSample (c, i)
                    << " instead of " << expected.getSample (c, i);
    }
}
} // namespace
} // namespace velmor::pre::test
