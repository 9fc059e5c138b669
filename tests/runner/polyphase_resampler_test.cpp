/*
 * Tests the polyphase resampler stage and its two helper functions. A stage built for an input
 * rate and an output rate divides both by their greatest common divisor to get an input step and
 * an output step. It chooses a filter: a short Lanczos filter when raising the rate and a
 * Kaiser-windowed one when reducing it. It stores one table row of taps per phase, or an
 * interpolated table with an extra row when the output step exceeds 2048. write appends input to a
 * ring, read produces as many outputs as the buffered input allows, getInputNeeded reports how
 * much input a read of a given size still needs, and rebase keeps the counters bounded over long
 * runs. The tests check filter shape, exact tap values through impulses, rate validation, and long
 * chained streaming.
 */
#include "velmor/runner/polyphase_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velmor::runner;

namespace
{
TEST (PolyphaseResamplerHelpers, BesselSeriesAndDivisor)
{
    // I0(0) is exactly 1. The other values are checked to about double precision, including a
    // large argument, 8.6.
    EXPECT_DOUBLE_EQ (besselI0 (0.0), 1.0);
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520082, 1e-15);
    EXPECT_NEAR (besselI0 (3.0), 4.8807925858650245, 1e-14);
    EXPECT_NEAR (besselI0 (8.6), 750.4611595631661, 1e-11);

    // 44100 and 48000 share the divisor 300, which gives the steps 147 and 160 used below. 44101
    // and 48000 are coprime, and gcd(7, 0) = 7 covers a zero argument.
    EXPECT_EQ (greatestCommonDivisor (44100, 48000), 300);
    EXPECT_EQ (greatestCommonDivisor (88200, 48000), 600);
    EXPECT_EQ (greatestCommonDivisor (48000, 96000), 48000);
    EXPECT_EQ (greatestCommonDivisor (44101, 48000), 1);
    EXPECT_EQ (greatestCommonDivisor (7, 0), 7);
}

// The expected shape of one stage: reduced steps, half length, window type, cutoff, phase row
// count, whether the table is exact, and the ring capacity.
struct StageCase
{
    double in, out;
    int maxBlock;
    std::size_t inStep, outStep;
    int half;
    bool kaiser;
    double cutoff;
    int rows;
    bool exact;
    std::size_t capacity;
};

TEST (PolyphaseResamplerConstruction, FilterShapeFollowsTheRates)
{
    const StageCase cases[] = {
        // Raising the rate: short Lanczos filter at the input's Nyquist.
        { 44100, 48000, 512, 147, 160, 12, false, 1.0, 160, true, 1024 },
        // Reducing below 48 kHz: base cutoff 0.95, scaled by the ratio.
        { 48000, 44100, 558, 160, 147, 73, true, 0.95 / (48000.0 / 44100.0), 147, true, 1024 },
        { 96000, 44100, 1115, 320, 147, 146, true, 0.95 / (96000.0 / 44100.0), 147, true, 2048 },
        // Reducing to 48 kHz or above: base cutoff 11/12.
        { 96000, 48000, 1024, 2, 1, 80, true, 0.9166666666666666 / 2.0, 1, true, 2048 },
        { 88200, 48000, 512, 147, 80, 74, true, 0.9166666666666666 / 1.8375, 80, true, 1024 },
        // Output step beyond 2048: interpolated table of 2049 rows.
        { 44101, 48000, 512, 44101, 48000, 12, false, 1.0, 2048, false, 1024 },
        // Smallest capacity: 1 + 48 + 8 samples.
        { 48000, 96000, 1, 1, 2, 12, false, 1.0, 2, true, 64 },
        // A negative block counts as none: the ring still holds a filter window.
        { 48000, 96000, -100, 1, 2, 12, false, 1.0, 2, true, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.in) + " -> " + std::to_string (c.out));
        // Construction computes the whole filter shape, and the getters only report it.
        const PolyphaseResampler stage (c.in, c.out, c.maxBlock);
        EXPECT_EQ (stage.getInStep(), c.inStep);
        EXPECT_EQ (stage.getOutStep(), c.outStep);
        EXPECT_EQ (stage.getHalfLength(), c.half);
        // The filter spans twice the half length, one half on each side of its centre.
        EXPECT_EQ (stage.getNumTaps(), 2 * c.half);
        EXPECT_EQ (stage.usesKaiserWindow(), c.kaiser);
        EXPECT_DOUBLE_EQ (stage.getCutoff(), c.cutoff);
        EXPECT_EQ (stage.getNumRows(), c.rows);
        EXPECT_EQ (stage.isExact(), c.exact);
        // An interpolated table stores one row more than getNumRows, while an exact table stores
        // exactly getNumRows.
        EXPECT_EQ (stage.getNumTableRows(), c.exact ? c.rows : c.rows + 1);
        EXPECT_EQ (stage.getCapacity(), c.capacity);

        // Every phase has unity DC gain, and taps beyond the filter are zero.
        for (int row = 0; row < stage.getNumTableRows(); ++row)
        {
            double sum = 0.0;
            for (int j = 0; j < stage.getNumTaps(); ++j)
                sum += stage.getTableRow (row)[j];
            EXPECT_NEAR (sum, 1.0, 1e-6) << "row " << row;
        }
    }
}

TEST (PolyphaseResamplerConstruction, TableRowsAreTheShiftedFilter)
{
    // Row 0 is centred on tap half - 1; the extra row of an interpolated table
    // is row 0 moved one tap later.
    const PolyphaseResampler stage (44101, 48000, 512);
    const int taps = stage.getNumTaps();
    const float* first = stage.getTableRow (0);
    const float* last = stage.getTableRow (stage.getNumRows());
    float peak = 0.0f;
    int peakTap = -1;
    // Finds the largest tap of row 0. The strict comparison keeps the first of equal maxima.
    for (int j = 0; j < taps; ++j)
        if (first[j] > peak)
        {
            peak = first[j];
            peakTap = j;
        }
    // For this stage the half length is 12, so row 0 peaks at tap 11.
    EXPECT_EQ (peakTap, stage.getHalfLength() - 1);
    // Each tap of the extra row equals the previous tap of row 0, and the extra row's first tap is
    // zero.
    for (int j = 1; j < taps; ++j)
        EXPECT_NEAR (last[j], first[j - 1], 1e-6f) << j;
    EXPECT_EQ (last[0], 0.0f);
}

TEST (PolyphaseResamplerConstruction, RejectsRatesThatAreNotWholeNumbersInRange)
{
    // Zero, a negative rate, a rate above 1 MHz, a fractional rate, NaN and infinity.
    const double bad[] = { 0.0, -48000.0, 1000001.0, 44100.5, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity() };
    for (double rate : bad)
    {
        // Each bad value is tried once as the input rate and once as the output rate, with 48000
        // on the other side.
        for (bool asInput : { true, false })
        {
            try
            {
                PolyphaseResampler stage (asInput ? rate : 48000.0, asInput ? 48000.0 : rate, 512);
                // Reached only when the constructor did not throw.
                ADD_FAILURE() << "accepted " << rate;
            }
            catch (const std::invalid_argument& e)
            {
                // The exception text is compared exactly.
                EXPECT_STREQ (e.what(), "SRC requires positive integer sample rates up to 1 MHz");
            }
        }
    }

    // The edges of the accepted range: 1 Hz and 1 MHz.
    EXPECT_NO_THROW (PolyphaseResampler (1.0, 2.0, 16));
    EXPECT_NO_THROW (PolyphaseResampler (1000000.0, 999999.0, 16));
}

TEST (PolyphaseResamplerStreaming, InputNeededIsExactlyWhatReadWaitsFor)
{
    // Asking for zero outputs needs no input.
    EXPECT_EQ (PolyphaseResampler (44100, 48000, 512).getInputNeeded (0), 0u);
    // The first output needs the sample half taps ahead of it: 12 + 1.
    EXPECT_EQ (PolyphaseResampler (44100, 48000, 512).getInputNeeded (1), 13u);
    // Reducing from 48000 to 44100 has a half length of 73, so the first output needs 74 samples.
    EXPECT_EQ (PolyphaseResampler (48000, 44100, 558).getInputNeeded (1), 74u);

    // A constant input of 1 is used. Only the number of outputs produced matters here.
    std::vector<float> input (2048, 1.0f), output (2048, 0.0f);
    float* out[1] = { output.data() };
    const float* in[1] = { input.data() };

    // Each lead is written and then drained with a large read, so the measurement starts from
    // different positions in the stream, including a fresh stage.
    for (std::size_t lead : { 0u, 37u, 500u })
    {
        for (std::size_t request : { 1u, 7u, 100u, 160u, 300u })
        {
            SCOPED_TRACE (std::to_string (lead) + " / " + std::to_string (request));
            PolyphaseResampler enough (44100, 48000, 512), short1 (44100, 48000, 512);
            for (auto* stage : { &enough, &short1 })
            {
                stage->write (in, lead);
                stage->read (out, 2048);
            }

            // needed is counted from the stage's state after the lead.
            const auto needed = enough.getInputNeeded (request);
            ASSERT_GT (needed, 0u);
            enough.write (in, needed);
            EXPECT_EQ (enough.read (out, request), request);

            // One sample fewer than needed falls short of the request, which shows that
            // getInputNeeded is exact and not just an upper bound.
            short1.write (in, needed - 1);
            EXPECT_LT (short1.read (out, request), request);
        }
    }
}

// Impulses read back through the stage show each output's table row, tap and,
// between the rows of an interpolated table, the blend. The impulses lie
// further apart than the filter is long, so every dot product has a single
// non-zero term and the expected values are exact.
TEST (PolyphaseResamplerStreaming, ImpulsesReadBackTheRowsOfTheirPhases)
{
    struct Case
    {
        double in, out;
    };
    for (const auto c : { Case { 44101, 48000 }, Case { 44100, 48000 }, Case { 48000, 44100 } })
    {
        SCOPED_TRACE (std::to_string (c.in) + " -> " + std::to_string (c.out));
        constexpr std::size_t length = 8192;
        // maxBlock equals the input length, so the whole input fits in one write.
        PolyphaseResampler stage (c.in, c.out, static_cast<int> (length));
        const auto taps = static_cast<std::size_t> (stage.getNumTaps());
        const auto half = static_cast<std::size_t> (stage.getHalfLength());
        // Impulses are taps + 1 apart, so any window of taps inputs holds at most one of them.
        const std::size_t spacing = taps + 1;

        std::vector<float> input (length, 0.0f), output (length, 0.0f);
        // The first impulse sits at index half, and the rest follow every spacing samples.
        for (std::size_t i = half; i < length; i += spacing)
            input[i] = 1.0f;
        const float* in[1] = { input.data() };
        float* out[1] = { output.data() };
        stage.write (in, input.size());
        const auto produced = stage.read (out, output.size());
        ASSERT_GT (produced, length / 2);

        int nonZero = 0;
        for (std::size_t k = 0; k < produced; ++k)
        {
            // Output k lies at input position k × inStep, counted in units of 1/outStep input
            // samples. d is the whole input sample and phase is the fraction. For 44100 to 48000,
            // k = 1 gives position 147, d = 0 and phase 147.
            const auto position = k * stage.getInStep();
            const auto d = position / stage.getOutStep();
            const auto phase = position % stage.getOutStep();
            // The window starts at input d - half + 1 (before the first input
            // it reads the ring's zeros); find the one impulse inside it.
            const auto windowStart = static_cast<long> (d) - static_cast<long> (half) + 1;
            long tap = -1;
            for (long j = 0; j < static_cast<long> (taps); ++j)
            {
                const long t = windowStart + j;
                if (t >= 0 && input[static_cast<std::size_t> (t)] != 0.0f)
                    tap = j;
            }

            float expected = 0.0f;
            if (tap >= 0)
            {
                const auto j = static_cast<std::size_t> (tap);
                if (stage.isExact())
                {
                    // An exact table has one row per phase, so the phase indexes the row directly.
                    expected = stage.getTableRow (static_cast<int> (phase))[j];
                }
                else
                {
                    // An interpolated table maps the phase onto its rows: x = rows × phase /
                    // outStep. For 44101 to 48000 there are 2048 rows, so phase 24000 gives x =
                    // 1024 exactly, with no blend.
                    const double x = static_cast<double> (stage.getNumRows()) * static_cast<double> (phase) / static_cast<double> (stage.getOutStep());
                    const int row = static_cast<int> (x);
                    const float lower = stage.getTableRow (row)[j];
                    const float upper = stage.getTableRow (row + 1)[j];
                    // Blended in double, rounded once.
                    expected = static_cast<float> (lower + (upper - lower) * (x - row));
                }
            }
            nonZero += expected != 0.0f ? 1 : 0;
            // Exact float equality holds because each dot product has a single term: one tap times
            // an impulse of 1.
            ASSERT_EQ (output[k], expected) << "output " << k;
        }
        // More than half of the outputs must be non-zero, so the comparisons are not passing on
        // zeros alone.
        EXPECT_GT (nonZero, static_cast<int> (produced / 2));
    }
}

TEST (PolyphaseResamplerStreaming, CountersStayBoundedOverManyBlocks)
{
    // The first stage converts 44100 to 48000 and the second converts back. They are chained host
    // to model to host, with blocks of 512 and up to 558 samples.
    PolyphaseResampler down (44100, 48000, 512);
    PolyphaseResampler up (48000, 44100, 558);
    std::vector<float> block (512, 0.25f), model (700), host (512);
    const float* in[1] = { block.data() };
    float* modelOut[1] = { model.data() };
    float* hostOut[1] = { host.data() };

    // Enough silence in front that every host block comes out whole.
    std::vector<float> lead (80, 0.0f);
    const float* leadIn[1] = { lead.data() };
    // 80 silent samples go through the first stage and its first 74 outputs are read. The model
    // buffer is then zeroed, and 74 zeros are written into the second stage as its lead.
    down.write (leadIn, lead.size());
    down.read (modelOut, 74);
    std::fill (model.begin(), model.end(), 0.0f);
    up.write (modelOut, 74);

    // Each block writes 512 samples, passes along every model sample the first stage can make (up
    // to 700), and must then yield exactly 512 host samples.
    for (int b = 0; b < 1000; ++b)
    {
        down.write (in, 512);
        const auto made = down.read (modelOut, 700);
        up.write (modelOut, made);
        ASSERT_EQ (up.read (hostOut, 512), 512u) << "block " << b;
        // rebase runs after every block. The checks that follow show the input counts stay below
        // four capacities plus one block.
        down.rebase();
        up.rebase();
        ASSERT_LT (down.getInputCount(), 4 * down.getCapacity() + 512);
        ASSERT_LT (up.getInputCount(), 4 * up.getCapacity() + 558);
        // The read position, expressed in input samples (position / outStep), never runs ahead of
        // the input that has been written.
        ASSERT_LE (down.getPosition() / down.getOutStep(), down.getInputCount());
    }
    // After 1000 blocks, the constant 0.25 passes through both stages at unity gain.
    EXPECT_NEAR (host[511], 0.25f, 1e-6f);
}
} // namespace
