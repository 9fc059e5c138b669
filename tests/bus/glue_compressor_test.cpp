/*
 * Exercises the glue compressor end to end by feeding generated stereo signals through GlueRun and
 * reading back the output samples, the shared meter readings and the compressor's internal gain,
 * makeup, envelope and modulation state. A GlueRun prepares the compressor once and keeps its
 * state across successive run calls, so several tests charge the detector in one call and measure
 * its decay or slew in the next. Expected values are either closed-form formulas recomputed here
 * from the character constants, or time constants checked as the 1 - 1/e fraction covered after
 * one constant.
 */
#include "velmor/bus/glue_compressor.h"

#include "velmor/common/dsp_helpers.h"

#include "bus_test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using namespace velmor::bus;

// Character selectors passed as the float character argument of process; the limit and slope
// tables below are keyed by these three values.
constexpr float open = 0.0f, iron = 1.0f, punch = 2.0f;
constexpr double rate = 48000.0;

// Owns one compressor plus the meter readings it writes, so successive run calls continue from the
// previous state rather than starting fresh.
struct GlueRun
{
    GlueCompressor glue;
    BusMeterReadings readings;
    std::vector<float> left, right;

    // Prepares for two channels with a 512-sample block hint; the glue amount is fixed here for
    // the life of the run.
    explicit GlueRun (float glueAmount, double sampleRate = rate) { glue.prepare ({ sampleRate, 512, 2 }, glueAmount); }

    // Processes n samples (in blocks) from a generator; the outputs stay in left/right.
    void run (int n, int block, float load, float character, bool alive, float aliveAmount,
              const std::function<float (int)>& generate)
    {
        // left and right are overwritten with the same generated input on every call, so both
        // channels always carry one signal and most checks read only left.
        left.resize (static_cast<size_t> (n));
        right.resize (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
            left[static_cast<size_t> (i)] = right[static_cast<size_t> (i)] = generate (i);

        // Splits n into chunks of block samples with a shorter last chunk; for example n = 1000
        // with block 480 gives 480, 480 and 40.
        for (int start = 0; start < n; start += block)
        {
            const int length = std::min (block, n - start);
            // The block views point into the vectors, so process replaces the input in place and
            // left/right hold the output afterwards.
            float* channels[] { left.data() + start, right.data() + start };
            juce::dsp::AudioBlock<float> piece (channels, 2, static_cast<size_t> (length));
            // Arguments go in order load, character, alive, alive amount; readings is written on
            // every block, so after run it reflects the last block.
            glue.process (juce::dsp::ProcessContextReplacing<float> (piece), { load, character, alive, aliveAmount }, readings);
        }
    }
};

// Alternates -1 and +1, a full-scale square at half the sample rate whose absolute level is the
// same on every sample.
float nyquistSquare (int i) { return i % 2 ? 1.0f : -1.0f; }
float silence (int) { return 0.0f; }

TEST (GlueCompressor, ZeroGlueOnlySanitisesAndClamps)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Covers ordinary values, overs beyond ±8, both infinities, a NaN and a tiny value that must
    // pass through unchanged.
    const float inputs[] { 0.3f, -0.7f, 12.0f, -9.0f, inf, -inf, std::nanf (""), 1e-30f };

    GlueRun run (0.0f);
    run.run (static_cast<int> (std::size (inputs)), 8, 1.0f, iron, true, 400.0f,
             [&] (int i) { return inputs[static_cast<size_t> (i)]; });

    // At zero glue the output is the input with non-finite values replaced by 0 and magnitudes
    // clamped to 8, even with alive at 400 %.
    const float expected[] { 0.3f, -0.7f, 8.0f, -8.0f, 0.0f, 0.0f, 0.0f, 1e-30f };
    for (size_t i = 0; i < std::size (inputs); ++i)
        EXPECT_EQ (run.left[i], expected[i]) << i;

    EXPECT_EQ (run.readings.glueReduction.load(), 0.0f);
    EXPECT_EQ (run.readings.glueReductionDb.load(), 0.0f);
}

struct LimitCase
{
    float character;
    float limitDb;
};

// At full glue a loud programme is held at the limit: 16 dB for PUNCH
// (10 + 6), 22 dB for IRON (14 + 8), 18 dB for OPEN (11 + 7).
TEST (GlueCompressor, FullGlueReductionStopsAtTheCharacterLimit)
{
    // Each case uses a fresh run of one second of the full-scale Nyquist square at load 1 with
    // alive off, loud enough that only the limit sets the reduction; the sums above are the
    // glueLimit and upperLimit columns of the next test taken at u = 1.
    for (const auto& c : { LimitCase { punch, 16.0f }, LimitCase { iron, 22.0f }, LimitCase { open, 18.0f } })
    {
        SCOPED_TRACE (c.character);
        GlueRun run (1.0f);
        run.run (48000, 480, 1.0f, c.character, false, 100.0f, nyquistSquare);
        EXPECT_NEAR (run.readings.glueReductionDb.load(), c.limitDb, 0.01f);
        // glueReduction is the linear fraction removed: for 16 dB the gain is 10^(-0.8) ≈ 0.158,
        // so the reading is about 0.842.
        EXPECT_NEAR (run.readings.glueReduction.load(), 1.0f - std::pow (10.0f, -c.limitDb / 20.0f), 1e-4f);
        EXPECT_NEAR (run.glue.getGain(), std::pow (10.0f, -c.limitDb / 20.0f), 1e-4f);
    }
}

// Below the limit the reduction follows threshold and slope: a steady
// programme settles at r = (1 + 0.55 h) x slope x (level - threshold), the
// gain at -r dB and the makeup at smoothStep (u) x 0.8 r + makeup part x h.
TEST (GlueCompressor, SteadyReductionFollowsThresholdSlopeAndMakeup)
{
    // Per-character constants: base threshold in dB, slope, the limit that scales with glue, and
    // the extra limit and makeup weighted by h.
    const struct
    {
        float character, threshold, slope, glueLimit, upperLimit, upperMakeup;
    } characters[] {
        { open, -20.0f, 0.62f, 11.0f, 7.0f, 1.0f },
        { iron, -22.0f, 0.72f, 14.0f, 8.0f, 1.2f },
        { punch, -18.0f, 0.56f, 10.0f, 6.0f, 0.9f },
    };
    // Glue amounts on both sides of 0.68, where the argument of h turns positive, and amplitudes
    // from about -30 to -14 dBFS.
    const struct
    {
        float glue, amplitude;
    } levels[] { { 0.5f, 0.1f }, { 0.84f, 0.05f }, { 0.84f, 0.2f }, { 0.3f, 0.03f } };

    // The detector sees the square minus 82 % of its 120 Hz low-pass.
    const double f = std::exp (-2.0 * juce::MathConstants<double>::pi * 120.0 / rate);

    for (const auto& c : characters)
        for (const auto& l : levels)
        {
            SCOPED_TRACE (testing::Message() << c.character << " glue " << l.glue << " amplitude " << l.amplitude);
            const double u = l.glue;
            const double h = velmor::smoothStep ((u - 0.68) / 0.32);
            // A one-pole low-pass with pole f passes a Nyquist square at (1 - f)/(1 + f); at 48
            // kHz and 120 Hz f ≈ 0.9844, so the detector sees about 0.9936 of the amplitude,
            // -20.06 dB for amplitude 0.1.
            const double level = 20.0 * std::log10 (l.amplitude * (1.0 - 0.82 * (1.0 - f) / (1.0 + f)));
            // The threshold falls with glue: for OPEN at u = 0.5, 0.5^0.72 ≈ 0.607, giving -20 -
            // 7.28 - 8h ≈ -27.3 - 8h dB.
            const double threshold = c.threshold - 12.0 * std::pow (u, 0.72) - 8.0 * h;
            const double limit = c.glueLimit * std::pow (u, 0.9) + c.upperLimit * h;
            const double r = std::min ((1.0 + 0.55 * h) * c.slope * std::max (level - threshold, 0.0), limit);
            const double makeup = velmor::smoothStep (u) * 0.8 * r + c.upperMakeup * h;

            GlueRun run (l.glue);
            // Three seconds lets gain, makeup and envelope settle before the steady values are
            // compared within 0.01 dB.
            run.run (3 * 48000, 480, 1.0f, c.character, false, 100.0f,
                     [&] (int i) { return l.amplitude * nyquistSquare (i); });

            EXPECT_NEAR (-20.0 * std::log10 (run.glue.getGain()), r, 0.01);
            EXPECT_NEAR (run.readings.glueReductionDb.load(), r, 0.01);
            EXPECT_NEAR (20.0 * std::log10 (run.glue.getMakeup()), makeup, 0.01);
        }
}

// Gain 9.05 ms, makeup 0.22 s and the character's release time: after one
// time constant each has covered 1 - 1/e of its way.
TEST (GlueCompressor, SmoothingFollowsItsTimeConstants)
{
    // Fraction of its way a one-pole smoother covers in one time constant, about 0.632.
    const double covered = 1.0 - std::exp (-1.0);

    {
        // Silence with the alive swing: about 0.18 dB of reduction at the start.
        GlueRun run (0.0f);
        // 434 samples is one 9.05 ms gain time constant at 48 kHz (434.4 samples), processed as a
        // single block.
        const int n = 434;
        run.run (n, n, 1.0f, iron, true, 100.0f, silence);
        const double target = std::pow (10.0, -0.18 / 20.0);
        // Compares the fraction of the way from unity gain to the 0.18 dB target rather than the
        // raw gain, so the expected value is 1 - e^(-434/434.4) ≈ 0.632.
        EXPECT_NEAR ((1.0 - run.glue.getGain()) / (1.0 - target), 1.0 - std::exp (-n / (0.00905 * rate)), 0.005);
    }

    {
        // Full glue on silence: no reduction, makeup towards the IRON part, 1.2 dB.
        GlueRun run (1.0f);
        // 0.22 s at 48 kHz is 10560 samples, one makeup time constant; load 0 on silence keeps the
        // reduction at zero so only the makeup moves.
        run.run (static_cast<int> (0.22 * rate), 480, 0.0f, iron, false, 100.0f, silence);
        const double target = std::pow (10.0, 1.2 / 20.0);
        EXPECT_NEAR ((run.glue.getMakeup() - 1.0) / (target - 1.0), covered, 1e-3);
    }

    // Each character first charges the envelope with 0.2 s of a half-scale square, then releases
    // on silence for exactly its release time, so the envelope should fall to 1/e of its charged
    // value.
    for (const auto& [character, releaseSeconds] : { std::pair { punch, 0.10 }, std::pair { iron, 0.18 }, std::pair { open, 0.28 } })
    {
        SCOPED_TRACE (character);
        GlueRun run (0.5f);
        run.run (9600, 480, 0.0f, character, false, 100.0f, [] (int i) { return 0.5f * nyquistSquare (i); });
        const double charged = run.glue.getEnvelope();
        run.run (static_cast<int> (releaseSeconds * rate), 480, 0.0f, character, false, 100.0f, silence);
        EXPECT_NEAR (run.glue.getEnvelope() / charged, 1.0 - covered, 0.01);
    }
}

// The detector envelope reaches 1 - 1/e after one attack time: 1.5 ms for
// PUNCH, 6 ms for IRON, 10 ms for OPEN.
TEST (GlueCompressor, AttackTimeFollowsCharacter)
{
    // The attack runs are 72, 288 and 480 samples, all shorter than the 1000-sample block, so each
    // is one process call from a zero envelope.
    for (const auto& [character, attackSeconds] : { std::pair { punch, 0.0015 }, std::pair { iron, 0.006 }, std::pair { open, 0.010 } })
    {
        SCOPED_TRACE (character);
        GlueRun run (0.5f);
        run.run (static_cast<int> (attackSeconds * rate), 1000, 0.0f, character, false, 100.0f, nyquistSquare);
        // Expecting about 0.632 after one attack time means the envelope of the full-scale square
        // heads towards 1.
        EXPECT_NEAR (run.glue.getEnvelope(), 1.0 - std::exp (-1.0), 0.01);
    }
}

TEST (GlueCompressor, SilenceLeavesOnlyTheAliveSwing)
{
    // Without alive: no reduction at all.
    GlueRun quiet (0.8f);
    // One second of silence with alive off must leave the envelope exactly zero and no reduction.
    quiet.run (48000, 512, 1.0f, iron, false, 100.0f, silence);
    EXPECT_EQ (quiet.glue.getEnvelope(), 0.0f);
    EXPECT_NEAR (quiet.readings.glueReductionDb.load(), 0.0f, 1e-4f);

    // With alive at 100 % and load 0.5: between 0.1 and 0.26 dB times 0.5.
    GlueRun alive (0.8f);
    float lowest = 100.0f, highest = 0.0f;
    // Fifteen seconds in 100 ms blocks, sampling the gain once per second; the first second is
    // skipped so the swing is measured after the smoothing has settled.
    for (int second = 0; second < 15; ++second)
    {
        alive.run (48000, 4800, 0.5f, iron, true, 100.0f, silence);
        if (second > 0)
        {
            const float gainDb = -20.0f * std::log10 (alive.glue.getGain());
            lowest = std::min (lowest, gainDb);
            highest = std::max (highest, gainDb);
        }
    }
    // The bounds are the 0.1 and 0.26 dB swing halved by load 0.5, with 1e-3 dB of slack.
    EXPECT_GE (lowest, 0.05f - 1e-3f);
    EXPECT_LE (highest, 0.13f + 1e-3f);
    EXPECT_GT (highest - lowest, 0.05f); // it does swing
}

TEST (GlueCompressor, BusAliveAmountSlewsFiftyMillisecondsPerUnit)
{
    GlueRun run (0.5f);
    // 1/2400 per sample is one unit per 2400 samples, 50 ms at 48 kHz.
    ASSERT_DOUBLE_EQ (run.glue.getBusAliveSlew(), 1.0 / 2400.0);

    double previous = run.glue.getBusAliveCurrent();
    // Each call is 480 samples in blocks of 48, so the amount can move at most 0.2 per call;
    // reading 3.0 after the tenth call means it rose from 1.0 towards the 4.0 set by 400 %.
    for (int block = 0; block < 15; ++block) // 15 x 10 ms
    {
        run.run (480, 48, 1.0f, iron, true, 400.0f, silence);
        const double now = run.glue.getBusAliveCurrent();
        EXPECT_LE (now - previous, 480.0 / 2400.0 + 1e-9);
        previous = now;

        if (block == 9)
        {
            EXPECT_NEAR (now, 3.0, 1e-6);
        }
    }

    // After 15 calls 1.0 + 15 × 0.2 would pass 4.0, so the current value must stop exactly on the
    // target.
    EXPECT_EQ (run.glue.getBusAliveCurrent(), 4.0);
    EXPECT_EQ (GlueCompressor::aliveDepthFactor (4.0), 46.0);

    // Out-of-range and non-finite amounts: clamped to 0..4, or 1.
    run.run (48000, 4800, 1.0f, iron, true, std::nanf (""), silence);
    EXPECT_EQ (run.glue.getBusAliveCurrent(), 1.0);
    run.run (48000, 4800, 1.0f, iron, true, -50.0f, silence);
    EXPECT_EQ (run.glue.getBusAliveCurrent(), 0.0);
}

TEST (GlueCompressor, ModulationTimeWrapsAtOneThousandSeconds)
{
    // 8 kHz keeps the run short: each call is 80000 samples, 10 s, so 101 calls are 1010 s, which
    // must read back as 10 s.
    GlueRun run (0.0f, 8000.0);
    for (int block = 0; block < 101; ++block)
        run.run (80000, 80000, 0.0f, iron, false, 100.0f, silence);

    EXPECT_NEAR (run.glue.getModulationTime(), 10.0, 1e-6);
}

TEST (GlueCompressor, OutputsStayFiniteAndWithinEightAndRecoverFromBadInput)
{
    velmor::bus::test::Noise noise (9);
    const float inf = std::numeric_limits<float>::infinity();

    // Every character gets full glue, load 2 and alive at 400 %, the most extreme settings in this
    // file.
    for (const float character : { open, iron, punch })
    {
        GlueRun run (1.0f);
        run.run (9600, 480, 2.0f, character, true, 400.0f, [&] (int i)
        {
            // Every 50th sample is bad, NaN at multiples of 100 and infinity otherwise, between
            // noise values scaled by 30.
            if (i % 50 == 0)
                return i % 100 == 0 ? std::nanf ("") : inf;
            return 30.0f * noise.uniform();
        });

        for (const float v : run.left)
        {
            ASSERT_TRUE (std::isfinite (v));
            ASSERT_LE (std::abs (v), 8.0f);
        }
        const float db = run.readings.glueReductionDb.load();
        // The meter reading must stay within 0..100 dB despite the bad input; a NaN reading fails
        // this check too.
        EXPECT_TRUE (db >= 0.0f && db <= 100.0f);

        // A second of a -40 dBFS square at load 0 must come out above half its level, so the bad
        // input left no stuck gain or NaN in the state.
        run.run (48000, 480, 0.0f, character, false, 100.0f, [] (int i) { return 0.01f * (i % 2 ? 1.0f : -1.0f); });
        EXPECT_TRUE (std::isfinite (run.glue.getGain()));
        EXPECT_GT (std::abs (run.left.back()), 0.005f);
    }
}
} // namespace
