/*
 * Checks the two-stage four-times half-band oversampler by running host-rate stereo signals up
 * through stage1 and stage2, back down in reverse order and through the compensation delay. The
 * tests pin the filter orders and latency of the mix-bus design, the layout of the stored taps,
 * unity gain at DC, an exact 61-sample delay at rates from 8 kHz to 768 kHz, continuity across
 * uneven block lengths, and that prepare clears the filter histories.
 */
#include "velmor/bus/half_band_oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace velmor::bus;

// Runs a host-rate signal up through both stages, back down and through the
// compensation delay, in blocks of the given lengths (cycled).
std::vector<float> roundTrip (FourTimesOversampler& os, const std::vector<float>& input, const std::vector<int>& blockLengths)
{
    // Both channels get the same input and the final loop checks they come out identical, so any
    // mix-up of per-channel state shows.
    std::vector<float> left (input), right (input);
    size_t start = 0;

    for (size_t b = 0; start < input.size(); ++b)
    {
        // Block lengths cycle through the list; the last block is cut to what is left of the
        // input.
        const auto n = std::min (static_cast<size_t> (blockLengths[b % blockLengths.size()]), input.size() - start);
        float* channels[] { left.data() + start, right.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 2, n);

        auto twice = os.stage1.processUp (block);
        auto fourTimes = os.stage2.processUp (twice);
        EXPECT_EQ (fourTimes.getNumSamples(), 4 * n);
        // Down-sampling mirrors the up order, stage2 back into the twice-rate buffer and then
        // stage1 back into the host block, before compensate adds the fractional delay.
        os.stage2.processDown (twice);
        os.stage1.processDown (block);
        os.compensate (block);
        start += n;
    }

    for (size_t i = 0; i < left.size(); ++i)
        EXPECT_EQ (left[i], right[i]);

    return left;
}

TEST (HalfBandOversampler, MixBusDesignHasTheExpectedOrdersAndWholeSampleLatency)
{
    const auto os = makeMixBusOversampler();
    EXPECT_EQ (os->stage1.up.order, 118);
    EXPECT_EQ (os->stage1.down.order, 78);
    EXPECT_EQ (os->stage2.up.order, 50);
    EXPECT_EQ (os->stage2.down.order, 34);
    // Order 118 has a half order of 59; keeping only the even positions 0..58 leaves 30 taps.
    EXPECT_EQ (os->stage1.up.taps.size(), 30u);
    // Linear-phase delays are half the orders: (59 + 39) samples at twice the rate and (25 + 17)
    // at four times give 49 + 10.5 = 59.5 host samples, and the extra 1.5 makes a whole 61.
    EXPECT_FLOAT_EQ (os->getFractionalDelay(), 1.5f);
    EXPECT_EQ (os->getLatency(), 61.0f);
}

TEST (HalfBandOversampler, TapsAreTheNonZeroHalfOfTheDesign)
{
    const auto filter = makeHalfBandFilter (0.05f, -90.0f);
    const auto designed = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (0.05f, -90.0f);
    const auto& c = designed->coefficients;

    ASSERT_EQ (filter.order, c.size() - 1);
    EXPECT_EQ (filter.centreTap, c[filter.halfOrder]);
    // Symmetric, and zero between the kept taps.
    for (int j = 0; j < filter.halfOrder; ++j)
    {
        EXPECT_EQ (c[j], c[filter.order - j]);
        // Even positions below the centre are stored in taps at j / 2; the odd positions of this
        // half-band design are zero and are not stored.
        if (j % 2 == 0)
            EXPECT_EQ (filter.taps[static_cast<size_t> (j / 2)], c[j]);
        else
            EXPECT_NEAR (c[j], 0.0f, 1e-7f);
    }
}

TEST (HalfBandOversampler, UnityGainAtDc)
{
    auto os = makeMixBusOversampler();
    os->prepare ({ 48000.0, 256, 2 });

    const auto out = roundTrip (*os, std::vector<float> (4096, 1.0f), { 256 });
    // The first 1000 samples are skipped to cover the 61-sample latency and the filters' start-up.
    for (size_t i = 1000; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 1.0f, 1e-3f) << i;
}

// The round trip reproduces an in-band sine exactly 61 samples late: the
// latency the host is told is the one the signal has, at every rate.
TEST (HalfBandOversampler, RoundTripDelaysByExactlySixtyOneSamplesAtEveryRate)
{
    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0 })
    {
        SCOPED_TRACE (rate);
        auto os = makeMixBusOversampler();
        os->prepare ({ rate, 512, 2 });
        ASSERT_EQ (os->getLatency(), 61.0f);

        // A sine at 3 % of the rate: well inside every pass band.
        std::vector<float> input (6000);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 0.03 * static_cast<double> (i)));

        const auto out = roundTrip (*os, input, { 512 });

        double errorAt61 = 0.0, errorAt60 = 0.0, errorAt62 = 0.0;
        for (size_t i = 1000; i < out.size(); ++i)
        {
            // At 0.03 cycles per sample a one-sample misalignment gives errors up to 2 × 0.5 × sin
            // (π × 0.03) ≈ 0.094, so only the 61-sample offset can pass.
            errorAt61 = std::max (errorAt61, static_cast<double> (std::abs (out[i] - input[i - 61])));
            errorAt60 = std::max (errorAt60, static_cast<double> (std::abs (out[i] - input[i - 60])));
            errorAt62 = std::max (errorAt62, static_cast<double> (std::abs (out[i] - input[i - 62])));
        }

        EXPECT_LT (errorAt61, 2e-3);
        EXPECT_GT (errorAt60, 0.05);
        EXPECT_GT (errorAt62, 0.05);
    }
}

TEST (HalfBandOversampler, HistoriesStayContinuousAcrossBlocksOfDifferentLengths)
{
    std::vector<float> input (5000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float> (std::sin (0.011 * static_cast<double> (i)) + 0.3 * std::sin (0.37 * static_cast<double> (i)));

    auto whole = makeMixBusOversampler();
    whole->prepare ({ 48000.0, 512, 2 });
    const auto reference = roundTrip (*whole, input, { 512 });

    auto pieces = makeMixBusOversampler();
    pieces->prepare ({ 48000.0, 512, 2 });
    // Lengths as short as 1 and up to the 512 block hint force filter state to carry between
    // calls; the result must match the uniform-block run.
    const auto cut = roundTrip (*pieces, input, { 1, 7, 512, 33, 100, 2, 255 });

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (cut[i], reference[i], 1e-5f) << i;
}

TEST (HalfBandOversampler, PrepareClearsTheHistories)
{
    auto os = makeMixBusOversampler();
    os->prepare ({ 48000.0, 64, 2 });
    roundTrip (*os, std::vector<float> (640, 0.9f), { 64 });

    // Re-preparing after a DC run at 0.9 must make silence come out exactly 0, so no old history
    // leaks through.
    os->prepare ({ 48000.0, 64, 2 });
    const auto out = roundTrip (*os, std::vector<float> (64, 0.0f), { 64 });
    for (const float v : out)
        EXPECT_EQ (v, 0.0f);
}
} // namespace
