#include "velmor/bus/loudness_meter.h"
#include "velmor/bus/output_stage.h"

#include "bus_test_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using namespace velmor::bus;
using velmor::bus::test::SineTable;

TEST (KWeighting, CoefficientsAt48kHzEqualTheBs1770Table)
{
    const auto shelf = makeKWeightingShelf (48000.0);
    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-12);

    const auto highPass = makeKWeightingHighPass (48000.0);
    EXPECT_EQ (highPass.b0, 1.0);
    EXPECT_EQ (highPass.b1, -2.0);
    EXPECT_EQ (highPass.b2, 1.0);
    EXPECT_NEAR (highPass.a1, -1.99004745483398, 1e-12);
    EXPECT_NEAR (highPass.a2, 0.99007225036621, 1e-12);
}

TEST (LoudnessMeter, WindowLengthsFollowTheRate)
{
    const struct
    {
        double rate;
        int momentary, shortTerm, hop;
    } cases[] {
        { 48000.0, 19200, 144000, 4800 },
        { 44100.0, 17640, 132300, 4410 },
        { 8000.0, 3200, 24000, 800 },
        { 768000.0, 307200, 2304000, 76800 },
    };

    for (const auto& c : cases)
    {
        LoudnessMeter meter;
        meter.prepare (c.rate);
        EXPECT_EQ (meter.getMomentaryLength(), c.momentary);
        EXPECT_EQ (meter.getShortTermLength(), c.shortTerm);
        EXPECT_EQ (meter.getHopLength(), c.hop);
    }
}

TEST (LoudnessMeter, NothingHappensBeforePreparation)
{
    LoudnessMeter meter;
    meter.addLoudnessSample (1.0);
    EXPECT_EQ (meter.getSamplesPushed(), 0);
    EXPECT_EQ (meter.getMomentaryLufs(), -100.0f);
    EXPECT_EQ (meter.computeIntegratedLoudness(), -100.0f);
}

//==============================================================================
// Stereo 1 kHz tone segments through the output stage (0 dB output gain),
// in blocks, calling back after every block with the seconds processed so far.
struct Segment
{
    double dBFS; // peak level of the sine on each channel; below -200 = silence
    double seconds;
};

class LoudnessRun
{
public:
    LoudnessRun (double rateToUse, int blockToUse = 512)
        : rate (rateToUse), block (blockToUse), sine (1000.0, rateToUse, static_cast<int> (rateToUse / 100.0)),
          stage (readings), left (static_cast<size_t> (blockToUse)), right (static_cast<size_t> (blockToUse))
    {
        stage.prepare ({ rate, 512, 2 }, 0.0f);
    }

    void play (const std::vector<Segment>& segments, const std::function<void (double)>& afterBlock = {})
    {
        for (const auto& segment : segments)
        {
            auto remaining = static_cast<std::int64_t> (std::llround (segment.seconds * rate));
            const auto amplitude = segment.dBFS < -200.0 ? 0.0f : static_cast<float> (std::pow (10.0, segment.dBFS / 20.0));

            while (remaining > 0)
            {
                const int n = static_cast<int> (std::min<std::int64_t> (remaining, block));
                std::int64_t rightPosition = position;
                sine.render (left.data(), n, amplitude, position);
                sine.render (right.data(), n, amplitude, rightPosition);

                float* channels[] { left.data(), right.data() };
                stage.processOutputStage (juce::dsp::AudioBlock<float> (channels, 2, static_cast<size_t> (n)), n, 0.0f,
                                          0.0, { 0.0, 0.0 }, 0.0f, { 0.0f, 0.0f });
                remaining -= n;
                samples += n;

                if (afterBlock)
                    afterBlock (static_cast<double> (samples) / rate);
            }
        }
    }

    float momentary() const { return readings.momentaryLufs.load(); }
    float shortTerm() const { return readings.shortTermLufs.load(); }
    float integrated() const { return readings.integratedLufs.load(); }

    double rate;
    int block;
    SineTable sine;
    BusMeterReadings readings;
    OutputStage stage;
    std::vector<float> left, right;
    std::int64_t position = 0, samples = 0;
};

constexpr double silence = -1000.0;
constexpr double tolerance = 0.1; // EBU Tech 3341 minimum requirement

class EbuTech3341 : public ::testing::TestWithParam<double>
{
};

// Cases 1 and 2: a steady stereo sine reads its level on all three scales.
TEST_P (EbuTech3341, SteadyTonesReadTheirLevel)
{
    for (const double level : { -23.0, -33.0 })
    {
        SCOPED_TRACE (level);
        LoudnessRun run (GetParam());
        run.play ({ { level, 20.0 } });
        EXPECT_NEAR (run.momentary(), level, tolerance);
        EXPECT_NEAR (run.shortTerm(), level, tolerance);
        EXPECT_NEAR (run.integrated(), level, tolerance);
    }
}

// Cases 3 to 5: the absolute and relative gates.
TEST_P (EbuTech3341, GatedIntegratedLoudness)
{
    const std::vector<Segment> sequences[] {
        { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } },
        { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } },
        { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } },
    };

    for (size_t i = 0; i < std::size (sequences); ++i)
    {
        SCOPED_TRACE (i + 3);
        LoudnessRun run (GetParam());
        run.play (sequences[i]);
        EXPECT_NEAR (run.integrated(), -23.0, tolerance);
    }
}

// Case 9: a 3 s period of 1.34 s at -20 dBFS and 1.66 s at -30 dBFS reads
// -23 short-term at every moment once the window has filled.
TEST_P (EbuTech3341, ShortTermIsConstantOverAThreeSecondPeriod)
{
    std::vector<Segment> sequence;
    for (int i = 0; i < 5; ++i)
    {
        sequence.push_back ({ -20.0, 1.34 });
        sequence.push_back ({ -30.0, 1.66 });
    }

    LoudnessRun run (GetParam());
    int checked = 0;
    run.play (sequence, [&] (double t)
    {
        if (t >= 3.0)
        {
            ASSERT_NEAR (run.shortTerm(), -23.0, tolerance) << t;
            ++checked;
        }
    });
    EXPECT_GT (checked, 100);
}

// Case 12: a 0.4 s period of 0.18 s at -20 dBFS and 0.22 s at -30 dBFS reads
// -23 momentary at every moment after 1 s.
TEST_P (EbuTech3341, MomentaryIsConstantOverAFourHundredMillisecondPeriod)
{
    std::vector<Segment> sequence;
    for (int i = 0; i < 25; ++i)
    {
        sequence.push_back ({ -20.0, 0.18 });
        sequence.push_back ({ -30.0, 0.22 });
    }

    LoudnessRun run (GetParam());
    int checked = 0;
    run.play (sequence, [&] (double t)
    {
        if (t >= 1.0)
        {
            ASSERT_NEAR (run.momentary(), -23.0, tolerance) << t;
            ++checked;
        }
    });
    EXPECT_GT (checked, 100);
}

// Like cases 10 and 13: a burst exactly one window long, starting at varied
// offsets, reaches -23 at its highest reading, whatever its alignment with the blocks.
TEST_P (EbuTech3341, BurstsOfOneWindowPeakAtTheirLevel)
{
    const double rate = GetParam();
    const struct
    {
        double window;
        bool shortTerm;
    } windows[] { { 0.4, false }, { 3.0, true } };

    for (const auto& w : windows)
    {
        for (int offset = 0; offset < 10; ++offset)
        {
            SCOPED_TRACE (w.window);
            SCOPED_TRACE (offset);
            LoudnessRun run (rate, 64);
            float highest = -100.0f;
            run.play ({ { silence, 0.5 + offset * 0.0137 }, { -23.0, w.window }, { silence, 0.3 } },
                      [&] (double) { highest = std::max (highest, w.shortTerm ? run.shortTerm() : run.momentary()); });
            EXPECT_NEAR (highest, -23.0, tolerance);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, EbuTech3341, ::testing::Values (48000.0, 44100.0),
                          [] (const auto& info) { return std::to_string (static_cast<int> (info.param)); });

//==============================================================================
TEST (Loudness, SilenceReadsMinusOneHundred)
{
    LoudnessRun run (48000.0);
    std::vector<float> momentary;
    run.play ({ { silence, 4.0 } }, [&] (double) { momentary.push_back (run.momentary()); });

    EXPECT_EQ (run.momentary(), -100.0f);
    EXPECT_EQ (run.shortTerm(), -100.0f);
    EXPECT_EQ (run.integrated(), -100.0f);
    for (const float m : momentary)
        ASSERT_EQ (m, -100.0f);
}

TEST (Loudness, WindowsReadMinusOneHundredUntilTheyHaveFilled)
{
    LoudnessRun run (48000.0);
    run.play ({ { -23.0, 0.39 } });
    EXPECT_EQ (run.momentary(), -100.0f);
    run.play ({ { -23.0, 0.02 } });
    EXPECT_NEAR (run.momentary(), -23.0, tolerance);
    EXPECT_EQ (run.shortTerm(), -100.0f);
}

TEST (Loudness, LoudSignalsClampAtTwelve)
{
    LoudnessRun run (48000.0);
    // A full-scale square-ish tone at +18 dBFS is clamped to 8 by the stage
    // and reads above +12 LUFS, so all three readings hit the ceiling.
    run.play ({ { 24.0, 3.5 } });
    EXPECT_EQ (run.momentary(), 12.0f);
    EXPECT_EQ (run.shortTerm(), 12.0f);
    EXPECT_EQ (run.integrated(), 12.0f);
}

// At the highest rate the ring holds 2.3 million samples and every window
// and histogram position must still land inside it.
TEST (Loudness, ReadsCorrectlyAt768kHz)
{
    LoudnessRun run (768000.0, 4096);
    run.play ({ { -23.0, 3.2 } });
    EXPECT_NEAR (run.momentary(), -23.0, tolerance);
    EXPECT_NEAR (run.shortTerm(), -23.0, tolerance);
    EXPECT_NEAR (run.integrated(), -23.0, tolerance);

    run.play ({ { 24.0, 0.5 }, { -23.0, 3.1 } });
    EXPECT_NEAR (run.shortTerm(), -23.0, tolerance);
}

TEST (Loudness, MeterResetClearsTheHistoryAtTheNextBlock)
{
    LoudnessRun run (48000.0);
    run.play ({ { -10.0, 5.0 } });
    ASSERT_NEAR (run.integrated(), -10.0, tolerance);
    ASSERT_GT (run.readings.maxPeakDb.load(), -11.0f);

    run.stage.requestMeterReset();
    run.play ({ { -30.0, 0.2 } });
    // The windows restart: not filled yet.
    EXPECT_EQ (run.momentary(), -100.0f);
    EXPECT_EQ (run.shortTerm(), -100.0f);
    EXPECT_EQ (run.integrated(), -100.0f);
    EXPECT_NEAR (run.readings.maxPeakDb.load(), -30.0f, 0.05f);

    run.play ({ { -30.0, 3.0 } });
    EXPECT_NEAR (run.integrated(), -30.0, tolerance);
    EXPECT_NEAR (run.shortTerm(), -30.0, tolerance);
}

// Direct histogram cases: a block of exactly the gate level counts, and
// blocks far above the range land in the top bin.
TEST (LoudnessMeter, IntegratedLoudnessFromDirectEnergies)
{
    LoudnessMeter meter;
    meter.prepare (8000.0);

    const struct
    {
        double energy;
        float expected;
    } cases[] {
        { 1e-9, -100.0f },                                  // -90.7 LUFS: below the absolute gate
        { std::pow (10.0, (-23.0 + 0.691) / 10.0), -23.0f },
        { 1e6, 12.0f },                                     // beyond +30: top bin, clamped reading
        { std::nan (""), -100.0f },                         // non-finite energy counts as silence
    };

    for (const auto& c : cases)
    {
        meter.reset();
        for (int i = 0; i < 8000; ++i)
            meter.addLoudnessSample (c.energy);
        EXPECT_NEAR (meter.computeIntegratedLoudness(), c.expected, 0.01f) << c.energy;
    }
}
} // namespace
