#include "velmor/bus/output_stage.h"
#include "velmor/common/gain_match.h"

#include "bus_test_signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace velmor::bus;
using velmor::GainMatch;
using velmor::GainMatchOutcome;
using velmor::bus::test::Noise;

constexpr double rate = 48000.0;
constexpr int block = 480;

// The bus changes the level by busGainDb; the output stage applies outputDb;
// the gain match compares the dry input with the result.
struct GainMatchRun
{
    BusMeterReadings readings;
    OutputStage stage { readings };
    GainMatch match;
    juce::AudioBuffer<float> dry { 2, block }, wet { 2, block };
    Noise noise { 11 };
    int blocks = 0;

    explicit GainMatchRun (float outputDb = 0.0f)
    {
        stage.prepare ({ rate, 512, 2 }, outputDb);
        match.prepare ({ rate, 512, 2 }, -12.0f, 12.0f); // the mix bus's "output" range
    }

    // Runs until the measurement finishes or maxSeconds pass; returns the seconds run.
    double run (float dryRms, float busGainDb, float outputDb, double maxSeconds = 6.0)
    {
        const float busGain = std::pow (10.0f, busGainDb / 20.0f);
        match.arm (true);
        const int start = blocks;

        while (match.isMeasuring() && (blocks - start) * block < maxSeconds * rate)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const float v = dryRms * noise.gaussian();
                    dry.setSample (ch, i, v);
                    wet.setSample (ch, i, v * busGain);
                }

            match.arm (true);
            juce::dsp::AudioBlock<float> view (wet);
            const double energy = stage.processOutputStage (view, block, outputDb, 0.0, { 0.0, 0.0 }, 0.0f, { 0.0f, 0.0f });
            match.measureAgainst (dry, 0, block, 2, energy, outputDb);
            ++blocks;
        }

        return (blocks - start) * block / rate;
    }
};

TEST (BusGainMatch, DurationsRoundHalfAwayFromZero)
{
    GainMatch match;
    match.prepare ({ 44100.0, 512, 2 }, -12.0f, 12.0f);
    EXPECT_EQ (match.getNeededSamples(), 28665); // 28665.0
    EXPECT_EQ (match.getLimitSamples(), 176400);

    match.prepare ({ 8010.0, 512, 2 }, -12.0f, 12.0f); // 5206.5 and 32040
    EXPECT_EQ (match.getNeededSamples(), 5207);
}

TEST (BusGainMatch, CorrectsAKnownLevelDifference)
{
    const struct
    {
        float busGainDb, outputDb, expected;
    } cases[] {
        { 6.0f, 0.0f, -6.0f },
        { -4.5f, 0.0f, 4.5f },
        { 3.0f, -2.0f, -3.0f },  // the proposal replaces the current output value
        { 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.busGainDb);
        GainMatchRun run (c.outputDb);
        const double seconds = run.run (0.1f, c.busGainDb, c.outputDb);
        EXPECT_NEAR (seconds, 0.65, 0.011);
        EXPECT_TRUE (run.match.succeeded.load());
        EXPECT_TRUE (run.match.success.exchange (false));
        EXPECT_TRUE (run.match.done.exchange (false));
        EXPECT_EQ (run.match.count.load(), 1);
        EXPECT_EQ (run.match.outcome.load(), static_cast<int> (GainMatchOutcome::matched));
        EXPECT_NEAR (run.match.resultDb.load(), c.expected, 0.1f);
    }
}

// A level beyond the output range is applied at the range's end and
// reported as limited, not as a plain match.
TEST (BusGainMatch, AResultBeyondTheOutputRangeIsAppliedAtItsEndAndReportedLimited)
{
    const struct
    {
        float busGainDb, expected;
    } cases[] { { -15.0f, 12.0f }, { 20.0f, -12.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.busGainDb);
        GainMatchRun run;
        run.run (0.05f, c.busGainDb, 0.0f);
        EXPECT_TRUE (run.match.succeeded.load());
        EXPECT_TRUE (run.match.success.load());
        EXPECT_TRUE (run.match.lastWasLimited());
        EXPECT_EQ (run.match.resultDb.load(), c.expected);
    }
}

TEST (BusGainMatch, QuietInputGivesUpAfterFourSecondsWithoutAResult)
{
    GainMatchRun run;
    // About -60 dBFS: below the -55 dBFS gate, never counted.
    const double seconds = run.run (0.001f, 6.0f, 0.0f);
    EXPECT_NEAR (seconds, 4.0, 0.011);
    EXPECT_FALSE (run.match.isMeasuring());
    EXPECT_FALSE (run.match.succeeded.load());
    EXPECT_FALSE (run.match.success.exchange (false));
    EXPECT_TRUE (run.match.done.exchange (false));
    EXPECT_EQ (run.match.count.load(), 1);
    EXPECT_EQ (run.match.outcome.load(), static_cast<int> (GainMatchOutcome::noSignal));
}

TEST (BusGainMatch, OnlyARisingSwitchStartsAMeasurement)
{
    GainMatchRun run;
    run.run (0.1f, 1.0f, 0.0f);
    ASSERT_EQ (run.match.count.load(), 1);

    // Still armed: finishing does not start another measurement.
    run.match.arm (true);
    EXPECT_FALSE (run.match.isMeasuring());

    run.match.arm (false);
    EXPECT_FALSE (run.match.isArmed());
    run.run (0.1f, 1.0f, 0.0f);
    EXPECT_EQ (run.match.count.load(), 2);
}

TEST (BusGainMatch, ResetRequestClearsArmingAndFlags)
{
    GainMatchRun run;
    run.run (0.1f, 1.0f, 0.0f);
    run.match.requestReset();
    run.match.applyResetRequest();
    EXPECT_FALSE (run.match.isArmed());
    EXPECT_FALSE (run.match.success.load());
    EXPECT_FALSE (run.match.done.load());

    // A switch still on after the reset arms again on the next block.
    run.match.arm (true);
    EXPECT_TRUE (run.match.isMeasuring());
}
} // namespace
