#include "bus/gain_match.h"
#include "bus/output_stage.h"

#include "bus_test_signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace velmor::bus;
using velmor::bus::test::Noise;

constexpr double rate = 48000.0;
constexpr int block = 480;

// The bus changes the level by busGainDb; the output stage applies outputDb;
// the gain match compares the dry input with the result.
struct GainMatchRun
{
    BusMeterReadings readings;
    OutputStage stage { readings };
    BusGainMatch match;
    juce::AudioBuffer<float> dry { 2, block }, wet { 2, block };
    Noise noise { 11 };
    int blocks = 0;

    explicit GainMatchRun (float outputDb = 0.0f)
    {
        stage.prepare (rate, outputDb);
        match.prepare (rate);
    }

    // Runs until the measurement finishes or maxSeconds pass; returns the seconds run.
    double run (float dryRms, float busGainDb, float outputDb, double maxSeconds = 6.0)
    {
        const float busGain = std::pow (10.0f, busGainDb / 20.0f);
        match.updateArming (1.0f);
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

            match.updateArming (1.0f);
            juce::dsp::AudioBlock<float> view (wet);
            const double energy = stage.processOutputStage (view, block, outputDb, 0.0, { 0.0, 0.0 }, 0.0f, { 0.0f, 0.0f });
            match.measure (dry, 0, block, energy, outputDb);
            ++blocks;
        }

        return (blocks - start) * block / rate;
    }
};

TEST (BusGainMatch, DurationsRoundHalfAwayFromZero)
{
    BusGainMatch match;
    match.prepare (44100.0);
    EXPECT_EQ (match.getNeededSamples(), 28665); // 28665.0
    EXPECT_EQ (match.getLimitSamples(), 176400);

    match.prepare (8010.0); // 5206.5 and 32040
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
        EXPECT_TRUE (run.match.hasSucceeded());
        EXPECT_TRUE (run.match.consumeResultReady());
        EXPECT_TRUE (run.match.consumeFinished());
        EXPECT_EQ (run.match.getCount(), 1);
        EXPECT_NEAR (run.match.getResult(), c.expected, 0.1f);
    }
}

TEST (BusGainMatch, ResultIsClampedToTheOutputRange)
{
    const struct
    {
        float busGainDb, expected;
    } cases[] { { -15.0f, 12.0f }, { 20.0f, -12.0f } };

    for (const auto& c : cases)
    {
        GainMatchRun run;
        run.run (0.05f, c.busGainDb, 0.0f);
        EXPECT_TRUE (run.match.hasSucceeded());
        EXPECT_EQ (run.match.getResult(), c.expected);
    }
}

TEST (BusGainMatch, QuietInputGivesUpAfterFourSecondsWithoutAResult)
{
    GainMatchRun run;
    // About -60 dBFS: below the -55 dBFS gate, never counted.
    const double seconds = run.run (0.001f, 6.0f, 0.0f);
    EXPECT_NEAR (seconds, 4.0, 0.011);
    EXPECT_FALSE (run.match.isMeasuring());
    EXPECT_FALSE (run.match.hasSucceeded());
    EXPECT_FALSE (run.match.consumeResultReady());
    EXPECT_TRUE (run.match.consumeFinished());
    EXPECT_EQ (run.match.getCount(), 1);
}

TEST (BusGainMatch, OnlyARisingSwitchStartsAMeasurement)
{
    GainMatchRun run;
    run.run (0.1f, 1.0f, 0.0f);
    ASSERT_EQ (run.match.getCount(), 1);

    // Still armed: finishing does not start another measurement.
    run.match.updateArming (1.0f);
    EXPECT_FALSE (run.match.isMeasuring());

    run.match.updateArming (0.0f);
    EXPECT_FALSE (run.match.isArmed());
    run.run (0.1f, 1.0f, 0.0f);
    EXPECT_EQ (run.match.getCount(), 2);
}

TEST (BusGainMatch, ResetRequestClearsArmingAndFlags)
{
    GainMatchRun run;
    run.run (0.1f, 1.0f, 0.0f);
    run.match.requestReset();
    run.match.consumeResetRequest();
    EXPECT_FALSE (run.match.isArmed());
    EXPECT_FALSE (run.match.consumeResultReady());
    EXPECT_FALSE (run.match.consumeFinished());

    // A switch still on after the reset arms again on the next block.
    run.match.updateArming (1.0f);
    EXPECT_TRUE (run.match.isMeasuring());
}
} // namespace
