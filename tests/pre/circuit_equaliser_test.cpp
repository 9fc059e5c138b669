#include "pre/circuit_equaliser.h"

#include "test_signals.h"

#include <gtest/gtest.h>

#include <complex>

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
    eq.processCircuitEqualiser (buffer, 2, 0);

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
        eq.selectCircuitEqualiser (kind);
        EXPECT_EQ (eq.getStagesInUse(), expectedStages[kind]) << "kind " << kind;
        for (int stage = 2; stage < 4; ++stage)
            for (double f : { 30.0, 1000.0, 15000.0 })
                EXPECT_NEAR (magnitudeDb (eq.getCoefficients (kind, stage), f, 48000.0), 0.0, 1e-9);
    }

    // "RED" runs two stages, the second the identity.
    for (double f : { 30.0, 1000.0, 15000.0 })
        EXPECT_NEAR (magnitudeDb (eq.getCoefficients (6, 1), f, 48000.0), 0.0, 1e-9);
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
        EXPECT_NEAR (magnitudeDb (eq.getCoefficients (c.kind, c.stage), c.frequency, 48000.0), c.expectedDb, 0.05)
            << "kind " << c.kind << " stage " << c.stage;
}

TEST (CircuitEqualiser, TRHighShelfFollowsTheRate)
{
    struct Case { double rate; double corner; };
    for (const auto& c : { Case { 44100.0, 12000.0 }, Case { 32000.0, 9920.0 }, Case { 8000.0, 2480.0 } })
    {
        CircuitEqualiser eq;
        eq.designCircuitEqualisers (c.rate);
        const auto expected = juce::dsp::IIR::Coefficients<double>::makeHighShelf (c.rate, c.corner, static_cast<double> (0.58f),
                                                                                  static_cast<double> (std::pow (10.0f, -0.007f)));
        const auto* a = eq.getCoefficients (5, 1).getRawCoefficients();
        const auto* b = expected->getRawCoefficients();
        for (int i = 0; i < 5; ++i)
            EXPECT_DOUBLE_EQ (a[i], b[i]) << "rate " << c.rate;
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
    EXPECT_NEAR (magnitudeDb (eq.getCoefficients (3, 1), 11000.0, 22050.0), 0.24, 0.05);
    EXPECT_NEAR (magnitudeDb (eq.getCoefficients (3, 1), 100.0, 22050.0), 0.0, 0.01);
}

TEST (CircuitEqualiser, NonFiniteInputResetsTheFiltersInsteadOfLatchingSilence)
{
    CircuitEqualiser eq;
    eq.designCircuitEqualisers (48000.0);
    auto buffer = makeSignal (TestSignal::sweep, 48000.0, 2, 512);
    buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 100, std::numeric_limits<float>::infinity());
    eq.processCircuitEqualiser (buffer, 2, 7);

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
    EXPECT_EQ (eq.getSelectedKind(), -1);
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    eq.processCircuitEqualiser (buffer, 2, 11);
    EXPECT_EQ (eq.getSelectedKind(), 7);
    eq.designCircuitEqualisers (96000.0);
    EXPECT_EQ (eq.getSelectedKind(), -1);
    EXPECT_EQ (eq.getStagesInUse(), 0);
}
} // namespace
} // namespace velmor::pre::test
