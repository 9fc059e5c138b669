/*
 * Tests OutputStage by driving it with generated stereo audio and reading back the atomic
 * BusMeterReadings it writes into. The Metered helper owns both the readings and the stage, and
 * calls prepare before any block is processed. Its run method refills two reusable buffers for
 * each block and lets processOutputStage change them in place, so the buffers always hold the last
 * processed block. The tests check the stereo image meters, the peak, RMS and headroom values, the
 * smoothing and limiting of output gain, the meter time constants, input readings passed in by the
 * caller, meter reset and bypassed metering.
 */
#include "velmor/bus/output_stage.h"

#include "bus_test_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using namespace velmor::bus;
using velmor::bus::test::Noise;

// All time spans here are in samples at this rate, so 0.018 * rate is 864 samples and 0.4 * rate
// is 19200.
constexpr double rate = 48000.0;
// This matches the maximum block size passed to prepare in {rate, 512, 2}, so no call exceeds what
// the stage was prepared for.
constexpr int block = 512;

// Feeds blocks of (left, right) pairs from a generator through the stage.
struct Metered
{
    // This must be declared before stage, because stage's initializer takes it and members are
    // initialised in declaration order.
    BusMeterReadings readings;
    OutputStage stage { readings };
    // These buffers are reused for every block, and the stage overwrites them in place, so tests
    // can read left.back() as the last output sample.
    std::vector<float> left = std::vector<float> (block), right = std::vector<float> (block);

    // The starting output level goes to prepare, which lets a test such as the bypass test begin
    // at -6 dB without running any audio.
    explicit Metered (float outputDb = 0.0f) { stage.prepare ({ rate, 512, 2 }, outputDb); }

    // The generator gets a running sample index, b * block + i, so a sine stays continuous across
    // block edges. The return value is the energy from the final block only.
    double run (int blocks, const std::function<std::pair<float, float> (int)>& generate, float outputDb = 0.0f)
    {
        double energy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
                std::tie (left[static_cast<size_t> (i)], right[static_cast<size_t> (i)]) = generate (b * block + i);

            float* channels[] { left.data(), right.data() };
            // The trailing arguments are the input meter values: total energy, per-channel energy,
            // overall peak and per-channel peaks. All are zero here, so only the output side is
            // metered.
            energy = stage.processOutputStage (juce::dsp::AudioBlock<float> (channels, 2, block), block, outputDb,
                                               0.0, { 0.0, 0.0 }, 0.0f, { 0.0f, 0.0f });
        }
        return energy;
    }
};

float sine (int i, double frequency = 1000.0)
{
    // At 1000 Hz and 48 kHz one cycle is exactly 48 samples, so every 512-sample block covers a
    // whole number of samples of a fixed-period wave.
    return static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
}

TEST (StereoImageMeters, CorrelationWidthAndBalance)
{
    const struct
    {
        const char* name;
        std::function<std::pair<float, float> (int)> generate;
        // The tolerance applies to width and balance. Correlation gets its own tolerance in the
        // loop below.
        float correlation, widthDb, balanceDb, tolerance;
    } cases[] {
        { "in phase", [] (int i) { return std::pair { 0.5f * sine (i), 0.5f * sine (i) }; }, 1.0f, -60.0f, 0.0f, 1e-3f },
        { "anti-phase", [] (int i) { return std::pair { 0.5f * sine (i), -0.5f * sine (i) }; }, -1.0f, 24.0f, 0.0f, 1e-3f },
        { "left only", [] (int i) { return std::pair { 0.5f * sine (i), 0.0f }; }, 0.0f, 0.0f, 24.0f, 1e-3f },
        { "right only", [] (int i) { return std::pair { 0.0f, 0.5f * sine (i) }; }, 0.0f, 0.0f, -24.0f, 1e-3f },
        { "uncorrelated noise",
          [noise = std::make_shared<Noise> (3)] (int) { return std::pair { 0.3f * noise->gaussian(), 0.3f * noise->gaussian() }; },
          0.0f, 0.0f, 0.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a new stage, so smoothed meter state from one case cannot carry into the
        // next.
        Metered m;
        // 200 blocks is 102400 samples, about 2.1 s, which gives the smoothed meters time to
        // settle.
        m.run (200, c.generate);
        // Only the noise case starts with 'u'. Its correlation is estimated from random samples,
        // so it is allowed 0.05 rather than 1e-3.
        EXPECT_NEAR (m.readings.correlation.load(), c.correlation, c.name[0] == 'u' ? 0.05f : 1e-3f);
        EXPECT_NEAR (m.readings.widthDb.load(), c.widthDb, c.tolerance);
        EXPECT_NEAR (m.readings.balanceDb.load(), c.balanceDb, c.tolerance);
    }
}

TEST (OutputStageMeters, FullScaleSine)
{
    Metered m;
    EXPECT_EQ (m.readings.widthDb.load(), -100.0f); // until the first block

    // 500 blocks is about 5.3 s of an identical full-scale sine on both channels.
    m.run (500, [] (int i) { return std::pair { sine (i), sine (i) }; });
    EXPECT_NEAR (m.readings.maxPeakDb.load(), 0.0f, 0.01f);
    // A unit-peak sine has an RMS of 1/√2 ≈ 0.7071, and 20·log10(0.7071) ≈ -3.01 dB. The crest
    // factor, peak minus RMS, is therefore +3.01 dB.
    EXPECT_NEAR (m.readings.outputRmsDb.load(), -3.01f, 0.05f);
    EXPECT_NEAR (m.readings.crestDb.load(), 3.01f, 0.05f);
    EXPECT_NEAR (m.readings.headroomDb.load(), 0.0f, 0.01f);
    EXPECT_NEAR (m.readings.correlation.load(), 1.0f, 1e-4f);
    EXPECT_EQ (m.readings.widthDb.load(), -60.0f);
    EXPECT_NEAR (m.readings.balanceDb.load(), 0.0f, 1e-4f);
    EXPECT_NEAR (m.readings.outputPeak.load(), 1.0f, 1e-3f);
    EXPECT_NEAR (m.readings.outputRmsLeft.load(), std::sqrt (0.5f), 1e-3f);
}

TEST (OutputStageMeters, PeaksAndRmsReadingsStayWithinZeroToOne)
{
    Metered m;
    // The left channel peaks at 6 (≈ +15.56 dB) and the right channel is a constant -3, so both
    // linear levels exceed 1.
    const double energy = m.run (50, [] (int i) { return std::pair { 6.0f * sine (i), -3.0f }; });
    // The linear peak and RMS readings are held at 1, while maxPeakDb below still reports the true
    // level above full scale. Headroom stops at 0 and does not go negative.
    EXPECT_EQ (m.readings.outputPeak.load(), 1.0f);
    EXPECT_EQ (m.readings.outputRms.load(), 1.0f);
    EXPECT_EQ (m.readings.outputPeakRight.load(), 1.0f);
    EXPECT_NEAR (m.readings.maxPeakDb.load(), 20.0f * std::log10 (6.0f), 0.01f);
    EXPECT_EQ (m.readings.headroomDb.load(), 0.0f);
    EXPECT_GT (energy, 0.0);
}

TEST (OutputStageGain, SmoothsTowardsTheOutputValueAndClamps)
{
    // With constant input of 1, each output sample equals the gain applied at that moment.
    Metered m;
    // -6 dB with an 18 ms time constant: after 200 ms the gain has arrived.
    m.run (20, [] (int) { return std::pair { 1.0f, 1.0f }; }, -6.0f);
    // 10^(-6/20) ≈ 0.5012. After 20 blocks (10240 samples ≈ 213 ms, about 12 time constants) the
    // gain must be within 1e-4 of it.
    EXPECT_NEAR (m.stage.getOutputGain(), std::pow (10.0f, -6.0f / 20.0f), 1e-4f);
    EXPECT_NEAR (m.left.back(), m.stage.getOutputGain(), 1e-6f);

    // -100 dB is silence; a bad sample becomes 0, an enormous one 8.
    m.run (40, [] (int) { return std::pair { 1.0f, 1.0f }; }, -100.0f);
    EXPECT_NEAR (m.left.back(), 0.0f, 1e-9f);

    // Odd samples are NaN and even ones are 1e30, at +12 dB. The output must still be finite and
    // bounded, as the expectations below state.
    m.run (20, [] (int i) { return std::pair { i % 2 ? std::nanf ("") : 1e30f, 1.0f }; }, 12.0f);
    for (int i = 0; i < block; ++i)
    {
        EXPECT_EQ (m.left[static_cast<size_t> (i)], i % 2 ? 0.0f : 8.0f);
        // Even with NaN and huge input, the loudness reading must stay finite.
        EXPECT_TRUE (std::isfinite (m.readings.momentaryLufs.load()));
    }
}

// The output gain follows "output" with an 18 ms one-pole per sample; the
// mean squares follow their targets with a 400 ms time constant applied once
// per call, whatever the call's length.
TEST (OutputStageGain, GainAndRmsFollowTheirTimeConstants)
{
    // e^-1 ≈ 0.3679 is the fraction of a step that a one-pole smoother still has to go after one
    // time constant.
    const double remaining = std::exp (-1.0);

    {
        BusMeterReadings readings;
        OutputStage stage { readings };
        stage.prepare ({ rate, 512, 2 }, 0.0f);
        // 864 samples, exactly one 18 ms time constant. The gain starts at 1 and heads toward
        // about 1e-5, so it should read about 0.3679.
        const int n = static_cast<int> (std::lround (0.018 * rate));
        std::vector<float> l (static_cast<size_t> (n), 1.0f), r (l);
        float* channels[] { l.data(), r.data() };
        stage.processOutputStage (juce::dsp::AudioBlock<float> (channels, 2, static_cast<size_t> (n)), n, -100.0f,
                                  0.0, { 0.0, 0.0 }, 0.0f, { 0.0f, 0.0f });
        EXPECT_NEAR (stage.getOutputGain(), remaining, 1e-4);
    }

    // 19200 samples (400 ms, one meter time constant) and 4800 samples (100 ms). The meters update
    // once per call, so the whole call counts as one step.
    for (const int n : { static_cast<int> (std::lround (0.4 * rate)), static_cast<int> (std::lround (0.1 * rate)) })
    {
        SCOPED_TRACE (n);
        BusMeterReadings readings;
        OutputStage stage { readings };
        stage.prepare ({ rate, 512, 2 }, 0.0f);
        std::vector<float> l (static_cast<size_t> (n), 1.0f), r (static_cast<size_t> (n), 0.5f);
        float* channels[] { l.data(), r.data() };
        stage.processOutputStage (juce::dsp::AudioBlock<float> (channels, 2, static_cast<size_t> (n)), n, 0.0f,
                                  2.0 * n * 0.04, { n * 0.04, n * 0.04 }, 0.2f, { 0.2f, 0.2f });

        // The mean squares start at 0, so after one call they reach target × covered. For n =
        // 19200, covered = 1 - e^-1 ≈ 0.632. For n = 4800, covered = 1 - e^-0.25 ≈ 0.221.
        const double covered = 1.0 - std::exp (-n / (0.4 * rate));
        EXPECT_NEAR (readings.outputRmsLeft.load(), std::sqrt (covered), 1e-5);
        EXPECT_NEAR (readings.outputRmsRight.load(), std::sqrt (0.25 * covered), 1e-5);
        // The combined target is the mean of the channel squares: (1 + 0.25) / 2 = 0.625.
        EXPECT_NEAR (readings.outputRms.load(), std::sqrt (0.625 * covered), 1e-5);
        EXPECT_NEAR (readings.inputRms.load(), std::sqrt (0.04 * covered), 1e-5);
        EXPECT_NEAR (readings.inputRmsLeft.load(), std::sqrt (0.04 * covered), 1e-5);
    }
}

TEST (OutputStageMeters, InputReadingsComeFromTheCaller)
{
    Metered m;
    std::vector<float> l (block, 0.0f), r (block, 0.0f);
    float* channels[] { l.data(), r.data() };
    // The output audio is silent, so every nonzero input reading below can only come from these
    // arguments. The overall peak of 3 is above full scale.
    m.stage.processOutputStage (juce::dsp::AudioBlock<float> (channels, 2, block), block, 0.0f,
                                2.0 * block * 0.25, { block * 0.25, block * 0.25 }, 3.0f, { 0.5f, 0.25f });
    // The caller's peak of 3 is held to 1, while the per-channel peaks of 0.5 and 0.25 come
    // through unchanged.
    EXPECT_EQ (m.readings.inputPeak.load(), 1.0f);
    EXPECT_EQ (m.readings.inputPeakLeft.load(), 0.5f);
    EXPECT_EQ (m.readings.inputPeakRight.load(), 0.25f);
    EXPECT_GT (m.readings.inputRms.load(), 0.0f);
}

TEST (OutputStageMeters, MeterResetClearsPeakHoldAndTheNextBlockRefillsIt)
{
    Metered m;
    m.run (10, [] (int i) { return std::pair { sine (i), sine (i) }; });
    ASSERT_NEAR (m.readings.maxPeakDb.load(), 0.0f, 0.01f);

    // The reset takes effect at the next processed block, which should leave only the new block's
    // 0.1 peak (-20 dB) in the hold.
    m.stage.requestMeterReset();
    m.run (1, [] (int i) { return std::pair { 0.1f * sine (i), 0.1f * sine (i) }; });
    EXPECT_NEAR (m.readings.maxPeakDb.load(), -20.0f, 0.05f);
    // Right after the reset, a single block leaves the integrated loudness at its -100 floor.
    EXPECT_EQ (m.readings.integratedLufs.load(), -100.0f);
}

TEST (OutputStageMeters, BypassedMeteringReadsTheDelayedDryWithoutTouchingIt)
{
    Metered m (-6.0f);
    const float gainBefore = m.stage.getOutputGain();
    // These readings are seeded with nonzero values so the test can check that bypassed metering
    // sets them back to 0.
    m.readings.glueReductionDb = 3.0f;
    m.readings.livePreCount = 4;

    juce::AudioBuffer<float> dry (2, block);
    std::vector<float> live (block);
    for (int i = 0; i < block; ++i)
    {
        // The left dry channel is a 0.5 sine and the right is silent, which should read as a +24
        // dB balance.
        dry.setSample (0, i, 0.5f * sine (i));
        dry.setSample (1, i, 0.0f);
        live[static_cast<size_t> (i)] = 0.25f;
    }
    // This copy is compared sample by sample after the call to show that the dry buffer was only
    // read.
    const juce::AudioBuffer<float> dryCopy (dry);

    const float* channels[] { live.data(), live.data() };
    // The live block feeds the input meters (peak 0.25) and the dry buffer feeds the output
    // meters. The output gain smoother is left untouched.
    m.stage.updateBypassedMeters (juce::dsp::AudioBlock<const float> (channels, 2, block), dry, block);

    EXPECT_EQ (m.stage.getOutputGain(), gainBefore);
    EXPECT_EQ (m.readings.inputPeak.load(), 0.25f);
    EXPECT_NEAR (m.readings.outputPeakLeft.load(), 0.5f, 1e-3f);
    EXPECT_EQ (m.readings.outputPeakRight.load(), 0.0f);
    EXPECT_EQ (m.readings.balanceDb.load(), 24.0f);
    EXPECT_EQ (m.readings.glueReductionDb.load(), 0.0f);
    EXPECT_EQ (m.readings.livePreCount.load(), 0);
    for (int i = 0; i < block; ++i)
        ASSERT_EQ (dry.getSample (0, i), dryCopy.getSample (0, i));
}
} // namespace
