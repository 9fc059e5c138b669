// The gain match finds the output level that makes the strip as loud as its
// input, and every measurement ends: with a result, or with a clear failure
// within its time limit.

#include "strip_harness.h"

#include <gtest/gtest.h>

using namespace velmor::pre;
using namespace velmor::pre::test;

namespace
{
using velmor::GainMatchOutcome;

constexpr double rate = 48000.0;

// The outcome is stored as an atomic integer and turned back into the enum here.
GainMatchOutcome outcomeOf (const Strip& strip)
{
    return static_cast<GainMatchOutcome> (strip.chain.getGainMatch().outcome.load());
}
} // namespace

TEST (GainMatch, ConvergesOnSteadyMaterial)
{
    // Three input gains, so the match has to undo a different drive each time.
    for (const float inputDb : { 0.0f, 9.0f, -6.0f })
    {
        PreParameterSnapshot parameters;
        parameters.inputDb = inputDb;
        parameters.model = 6.0f;
        auto strip = makeStrip (rate, parameters);
        const auto tone = sine (rate, 1.0, 1000.0, 0.25f);
        strip->parameters.gainMatch = true;
        strip->play (tone, 512);

        auto& match = strip->chain.getGainMatch();
        // exchange(false) reads each flag and clears it in one step, so a stale true cannot carry
        // over to a later check.
        ASSERT_TRUE (match.done.exchange (false)) << inputDb;
        ASSERT_TRUE (match.success.exchange (false)) << inputDb;
        EXPECT_EQ (outcomeOf (*strip), GainMatchOutcome::matched);

        strip->parameters.gainMatch = false;
        // Applies the measured level as the output gain for the second render, with matching off.
        strip->parameters.outputDb = match.resultDb.load();
        const auto output = strip->play (tone, 512);
        // Starts at 0.4 s, so the settling at the start does not weigh on the levels.
        const long from = samples (rate, 0.4);
        // hypot(left, right) combines the two channels' RMS into one stereo level, sqrt(l² + r²).
        const double in = std::hypot (rms (tone[0], from), rms (tone[1], from));
        const double out = std::hypot (rms (output[0], from), rms (output[1], from));
        // The level difference in dB must lie within 0.1 dB of zero.
        EXPECT_NEAR (20.0 * std::log10 (out / in), 0.0, 0.1) << "input " << inputDb << " dB";
    }
}

TEST (GainMatch, FailsClearlyWhenItCannotMeasure)
{
    const struct
    {
        const char* name;
        float amplitude;
        bool bypassed;
        float inputDb, outputDb;
        GainMatchOutcome expected;
    } cases[] {
        { "bypassed", 0.25f, true, 0.0f, 0.0f, GainMatchOutcome::notProcessing },
        { "below the gate", 0.001f, false, 0.0f, 0.0f, GainMatchOutcome::noSignal },
    };

    // Each case gets a fresh strip, so no earlier result or count carries over.
    for (const auto& c : cases)
    {
        PreParameterSnapshot parameters;
        parameters.inputDb = c.inputDb;
        parameters.outputDb = c.outputDb;
        auto strip = makeStrip (rate, parameters);
        strip->bypassed = c.bypassed;
        strip->parameters.gainMatch = true;
        auto& match = strip->chain.getGainMatch();

        // Within its 4 s limit.
        strip->play (sine (rate, 4.05, 1000.0, c.amplitude), 512);
        EXPECT_TRUE (match.done.load()) << c.name;
        EXPECT_FALSE (match.success.load()) << c.name;
        EXPECT_FALSE (match.succeeded.load()) << c.name;
        // Exactly one measurement was started and closed, not restarted.
        EXPECT_EQ (match.count.load(), 1) << c.name;
        EXPECT_EQ (outcomeOf (*strip), c.expected) << c.name;
    }
}

// A level beyond the output range is applied at the range's end, and the
// lamp learns that the match was limited.
TEST (GainMatch, AResultBeyondTheOutputRangeIsAppliedAtItsEndAndReportedLimited)
{
    // With input and output both at -24 dB, the level needed lies beyond the output range, so the
    // result is expected at its top end.
    PreParameterSnapshot parameters;
    parameters.inputDb = -24.0f;
    parameters.outputDb = -24.0f;
    auto strip = makeStrip (rate, parameters);
    strip->parameters.gainMatch = true;
    auto& match = strip->chain.getGainMatch();

    strip->play (sine (rate, 1.0, 1000.0, 0.25f), 512);
    ASSERT_TRUE (match.done.load());
    EXPECT_TRUE (match.success.load());
    EXPECT_TRUE (match.succeeded.load());
    EXPECT_EQ (outcomeOf (*strip), GainMatchOutcome::limited);
    // An exact comparison: the result is the range's end value itself.
    EXPECT_EQ (match.resultDb.load(), 12.0f);
}
