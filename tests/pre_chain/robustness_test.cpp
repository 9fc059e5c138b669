// Whatever comes in, what goes out is finite, and the strip recovers: NaN and
// infinity bursts, silence (which stays silence) and full-scale noise at every
// rate the strip accepts.

#include "strip_harness.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmor::pre;
using namespace velmor::pre::test;

TEST (Robustness, NonFiniteInputGivesFiniteOutputAndRecovers)
{
    constexpr double rate = 48000.0;
    const auto clean = sine (rate, 1.0, 220.0, 0.3f);
    auto dirty = clean;
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    // Between 0.2 s and 0.21 s (samples 9600 to 10080 at 48 kHz), every third sample is replaced
    // by a value from bad.
    for (size_t c = 0; c < 2; ++c)
        for (long i = samples (rate, 0.2); i < samples (rate, 0.21); i += 3)
            dirty[c][static_cast<size_t> (i)] = bad[static_cast<size_t> (i) % 3];

    for (int model : { 0, 3, 5 })
    {
        PreParameterSnapshot parameters;
        parameters.model = static_cast<float> (model);
        // The reference comes from a separate fresh strip fed only clean input.
        const auto reference = makeStrip (rate, parameters)->play (clean, 512);
        const auto output = makeStrip (rate, parameters)->play (dirty, 512);

        for (size_t c = 0; c < 2; ++c)
        {
            for (size_t i = 0; i < output[c].size(); ++i)
                ASSERT_TRUE (std::isfinite (output[c][i])) << "circuit " << model << " sample " << i;
            // Recovered: the last 0.3 s sound like the clean run.
            const long from = samples (rate, 0.7);
            // Both levels are the RMS from 0.7 s to the end.
            const double level = rms (output[c], from), expected = rms (reference[c], from);
            // Within 0.5 dB of the clean run counts as recovered.
            EXPECT_NEAR (20.0 * std::log10 (level / expected), 0.0, 0.5) << "circuit " << model;
        }
    }
}

TEST (Robustness, SilenceInGivesSilenceOutForEveryCircuit)
{
    constexpr double rate = 48000.0;
    // 0.4 s of zeros, 19200 samples per channel.
    const Signal silence (2, std::vector<float> (static_cast<size_t> (samples (rate, 0.4))));
    for (int model = 0; model < 8; ++model)
    {
        PreParameterSnapshot parameters;
        parameters.model = static_cast<float> (model);
        const auto output = makeStrip (rate, parameters)->play (silence, 512);
        for (size_t c = 0; c < 2; ++c)
            EXPECT_LT (peak (output[c]), 1.0e-6f) << "circuit " << model << ", channel " << c;
    }
}

TEST (Robustness, FullScaleNoiseStaysFiniteAndBoundedAtEveryRate)
{
    // From 8 kHz up to 768 kHz.
    const double rates[] { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                           176400.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0 };
    for (const double rate : rates)
    {
        PreParameterSnapshot parameters;
        // The hardest drive: circuit 7, +24 dB in, no headroom and +12 dB out.
        parameters.model = 7.0f;
        parameters.inputDb = 24.0f;
        parameters.headroomDb = 0.0f;
        parameters.outputDb = 12.0f;
        const auto output = makeStrip (rate, parameters)->play (noise (rate, 0.05, 1.0f), 512);
        for (size_t c = 0; c < 2; ++c)
        {
            for (float y : output[c])
                ASSERT_TRUE (std::isfinite (y)) << rate;
            // The peak must stay below 64, about +36 dBFS, yet above 0.01, so the strip is bounded
            // but not muted.
            EXPECT_LT (peak (output[c]), 64.0f) << rate;
            EXPECT_GT (peak (output[c]), 0.01f) << rate;
        }
    }
}
