// The phase filter gives the path that is not oversampled the oversampling
// round trip's own impulse response, so both paths line up in time and phase.

#include "velmor/pre/oversampler_phase_fir.h"

#include "test_signals.h"

#include "support/processor_features.h"

#include <gtest/gtest.h>

namespace velmor::pre::test
{
namespace
{
// Fixture whose only content is the oversampling order, 1, 2 or 3 per the instantiation at the
// end, so each parameterised test runs once per order with no shared state.
class PhaseFir : public ::testing::TestWithParam<int>
{
};

TEST_P (PhaseFir, UnitImpulseGivesTheMeasuredRoundTripResponse)
{
    const int order = GetParam();
    OversamplerPhaseFir fir;
    fir.prepare ({ 48000.0, static_cast<juce::uint32> (100), 2 }, order); // blocks shorter than the response: history carries across calls

    // The taps are read before any sample is processed, and the checks below index them from 0 to
    // numTaps - 1.
    const auto h = fir.getImpulseResponse();
    juce::AudioBuffer<float> buffer (2, 100);
    std::vector<float> response;
    // Three blocks of 100 give 300 output samples; the tap loop reads response[k] for every k
    // below numTaps, so numTaps must not exceed 300, and every sample past it is checked as exact
    // silence.
    for (int block = 0; block < 3; ++block)
    {
        buffer.clear();
        // Only channel 0 gets the impulse, at the very first sample; later blocks are cleared, so
        // any output they hold comes from history the filter carried over from earlier calls.
        if (block == 0)
            buffer.setSample (0, 0, 1.0f);
        processInPlace (fir, buffer);
        for (int i = 0; i < 100; ++i)
        {
            response.push_back (buffer.getSample (0, i));
            // Channel 1 must stay exactly zero while channel 0 rings, so the channels cannot share
            // history and silence in gives silence out.
            EXPECT_EQ (buffer.getSample (1, i), 0.0f);
        }
    }

    for (size_t k = 0; k < OversamplerPhaseFir::numTaps; ++k)
        EXPECT_FLOAT_EQ (response[k], h[k]) << "tap " << k;
    // A finite filter fed one impulse must be exactly zero once its last tap has passed.
    for (size_t k = OversamplerPhaseFir::numTaps; k < response.size(); ++k)
        EXPECT_EQ (response[k], 0.0f);
}

TEST_P (PhaseFir, LinesUpWithTheColourOversamplerRoundTrip)
{
    // A signal through the real oversampler (up and straight back down) and
    // through the phase filter comes out the same: same delay, same phase.
    const int order = GetParam();
    constexpr int block = 480; // exercises the 32-, 8- and 1-output paths
    // The rate is picked so that colourOversamplingOrder returns this order: 48 kHz for 3, 96 kHz
    // for 2, 192 kHz for 1. The phase filter is still prepared at 48000 below.
    const double rate = order == 3 ? 48000.0 : (order == 2 ? 96000.0 : 192000.0);
    ASSERT_EQ (colourOversamplingOrder (rate), order);

    // Eight blocks of 480 give 3840 samples of noise with seed 7, copied so both paths start from
    // identical input.
    auto input = makeSignal (TestSignal::noise, rate, 2, 8 * block, 7);
    auto viaOversampler = input;
    auto viaFir = input;

    auto oversampler = makeColourOversampler (2, order);
    oversampler->initProcessing (block);
    OversamplerPhaseFir fir;
    fir.prepare ({ 48000.0, static_cast<juce::uint32> (block), 2 }, order);

    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        // The view covers one block from start, so both paths work in place and the buffers hold
        // their outputs once the loop ends.
        juce::dsp::AudioBlock<float> view (viaOversampler.getArrayOfWritePointers(), 2, static_cast<size_t> (start), block);
        // Up and straight back down, with nothing in between, leaves only the linear round trip
        // the phase filter must reproduce.
        oversampler->processSamplesUp (view);
        oversampler->processSamplesDown (view);

        juce::dsp::AudioBlock<float> firView (viaFir.getArrayOfWritePointers(), 2, static_cast<size_t> (start), block);
        fir.process (juce::dsp::ProcessContextReplacing<float> (firView));
    }

    double errorEnergy = 0.0, signalEnergy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = OversamplerPhaseFir::numTaps; i < input.getNumSamples(); ++i)
        {
            const double d = viaOversampler.getSample (c, i) - viaFir.getSample (c, i);
            errorEnergy += d * d;
            signalEnergy += static_cast<double> (viaOversampler.getSample (c, i)) * viaOversampler.getSample (c, i);
        }

    // What the 256 taps leave of the recursive filters' tail is far below the signal.
    EXPECT_LT (10.0 * std::log10 (errorEnergy / signalEnergy), -60.0);
}

TEST (PhaseFirDelay, PeakOfTheResponseSitsAtTheOversamplerLatency)
{
    for (int order = 1; order <= 3; ++order)
    {
        OversamplerPhaseFir fir;
        fir.prepare ({ 48000.0, static_cast<juce::uint32> (64), 1 }, order);
        const auto h = fir.getImpulseResponse();
        // The peak is found by absolute value, so a negative main lobe counts too; among equal
        // maxima std::max_element returns the first index.
        const auto peak = std::distance (h.begin(), std::max_element (h.begin(), h.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));

        auto oversampler = makeColourOversampler (1, order);
        oversampler->initProcessing (64);
        EXPECT_NEAR (static_cast<double> (peak), oversampler->getLatencyInSamples(), 2.0) << "order " << order;
    }
}

TEST (PhaseFirInput, NonFiniteSamplesEnterAsSilence)
{
    OversamplerPhaseFir fir;
    fir.prepare ({ 48000.0, static_cast<juce::uint32> (64), 1 }, 3);
    juce::AudioBuffer<float> buffer (1, 64);
    buffer.clear();
    // A NaN enters at sample 3 of the first block; the output of that block is not checked.
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    processInPlace (fir, buffer);
    // The second block is pure silence, so any nonzero or non-finite sample in it could come only
    // from the NaN having been kept in the filter history.
    buffer.clear();
    processInPlace (fir, buffer);
    EXPECT_EQ (peakOrInfinity (buffer), 0.0f);
}

TEST (PhaseFirBuilds, TheAvx2ConvolutionRunsWhereTheProcessorHasIt)
{
    OversamplerPhaseFir fir;
    fir.prepare ({ 48000.0, static_cast<juce::uint32> (64), 2 }, 3);
    // The AVX2 path must be chosen at prepare exactly when the processor reports both AVX2 and
    // FMA.
    EXPECT_EQ (fir.isUsingAvx2Convolution(), velmor::test::processorRunsAvx2AndFma());
    // Forcing the baseline after prepare turns the AVX2 path off.
    fir.useBaselineConvolution (true);
    EXPECT_FALSE (fir.isUsingAvx2Convolution());
}

TEST (PhaseFirBuilds, BothConvolutionsGiveTheSameSamplesBitForBit)
{
    // Blocks of every length the convolution cuts differently (whole groups
    // of 32 outputs, of 8, single ones), a loud signal and a quiet one.
    constexpr int prepared = 512;
    for (const float level : { 1.0f, 1.0e-6f })
    {
        OversamplerPhaseFir baseline, chosen;
        for (auto* fir : { &baseline, &chosen })
            fir->prepare ({ 48000.0, static_cast<juce::uint32> (prepared), 2 }, 3);
        // Only one filter is forced to the baseline; the other keeps what prepare chose, so on a
        // processor without AVX2 and FMA both run the same code.
        baseline.useBaselineConvolution (true);

        auto input = makeSignal (TestSignal::noise, 48000.0, 2, 4000, 11);
        input.applyGain (level);
        auto expected = input;
        int start = 0;
        // Each length is at most the prepared 512 and mixes the groups: 33 = 32 + 1, 40 = 32 + 8,
        // 255 = 7·32 + 3·8 + 7. They add up to 1730, so only the first 1730 of the 4000 samples
        // are processed and checked.
        for (const int n : { 512, 1, 7, 8, 33, 40, 255, 300, 511, 31, 32 })
        {
            juce::dsp::AudioBlock<float> viaBaseline (expected.getArrayOfWritePointers(), 2, static_cast<size_t> (start), static_cast<size_t> (n));
            juce::dsp::AudioBlock<float> viaChosen (input.getArrayOfWritePointers(), 2, static_cast<size_t> (start), static_cast<size_t> (n));
            baseline.process (juce::dsp::ProcessContextReplacing<float> (viaBaseline));
            chosen.process (juce::dsp::ProcessContextReplacing<float> (viaChosen));
            start += n;
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < start; ++i)
                ASSERT_EQ (input.getSample (c, i), expected.getSample (c, i)) << "level " << level << ", channel " << c << ", sample " << i;
    }
}

// Names the instances order1, order2 and order3.
INSTANTIATE_TEST_SUITE_P (Orders, PhaseFir, ::testing::Values (1, 2, 3),
                          [] (const auto& info) { return "order" + std::to_string (info.param); });
} // namespace
} // namespace velmor::pre::test
