/*
 * Runs the colour kernels on sines at an oversampled 352.8 kHz and checks their behaviour as a
 * whole. runKernel starts each run from a default state and records the output and the harmonic
 * value for every sample. The tests cover silence, quiet transparency, which kinds write a
 * harmonic value, hard saturation, the transformer's channel offset and its parameters. The last
 * two tests go through processColourKernelBlock, which adds the DC state, to check recovery from
 * non-finite state and filling a capture buffer. Every test shares one coefficient set built at
 * start-up.
 */
#include "circuit_rows.h"
#include "velmor/pre/colour_kernels.h"
#include "support/colour_kernels/colour_kernels.h"
#include "pre/colour_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmor::pre
{
namespace
{
constexpr double oversampledRate = 352800.0;
const ColourCoefficients coefficients = makeColourCoefficients (oversampledRate, 44100.0);

struct Run
{
    std::vector<float> output;
    std::vector<float> harmonic;
};

// Runs one kernel sample by sample on a sine (no DC blocker).
Run runKernel (int kind, float amplitude, float frequency, int samples, float hA, float drive, float texture, int channel = 0)
{
    // A fresh default state for every run keeps tests and kinds from leaking into each other.
    CircuitColourState state;
    float params[3];
    makeColourKernelParams (circuitAt (kind), hA, params);
    const auto kernel = circuitColourKernel (circuitAt (kind));

    Run run;
    for (int i = 0; i < samples; ++i)
    {
        const auto x = static_cast<float> (amplitude * std::sin (2.0 * 3.141592653589793 * frequency * i / oversampledRate));
        float h = std::numeric_limits<float>::quiet_NaN(); // stays NaN when the kernel does not write it
        run.output.push_back (kernel (coefficients, x, state, channel, hA, drive, texture, params, &h));
        run.harmonic.push_back (h);
    }
    return run;
}

TEST (ColourKernels, SilenceGivesNoMoreThanTheTinyEvenHarmonicConstant)
{
    for (int kind = 0; kind < 8; ++kind)
    {
        // With zero input the output must stay within 1e-6, which allows only a tiny constant
        // term.
        const auto run = runKernel (kind, 0.0f, 1000.0f, 256, 0.15f, 0.0f, 100.0f);
        for (float y : run.output)
            ASSERT_LE (std::abs (y), 1.0e-6f) << "kind " << kind;
    }
}

TEST (ColourKernels, QuietSignalAtDefaultHeadroomPassesNearlyUnchangedWithoutTexture)
{
    // Below every drive threshold the shaper is bypassed; without texture only
    // the level gain acts, which is a fraction of a dB for a quiet signal.
    constexpr float amplitude = 0.01f;
    for (int kind = 0; kind < 8; ++kind)
    {
        // The comparison starts at sample 10000, after the followers have settled. The bound is
        // 0.5 % of the amplitude, 5e-5.
        const auto run = runKernel (kind, amplitude, 1000.0f, 20000, 0.15f, 0.0f, 0.0f);
        double maxError = 0.0;
        for (size_t i = 10000; i < run.output.size(); ++i)
        {
            const double x = amplitude * std::sin (2.0 * 3.141592653589793 * 1000.0 * static_cast<double> (i) / oversampledRate);
            maxError = std::max (maxError, std::abs (run.output[i] - x));
        }
        EXPECT_LT (maxError, 0.005 * amplitude) << "kind " << kind;
    }
}

TEST (ColourKernels, OnlyTheSeparableKernelsWriteTheirHarmonicComponent)
{
    struct Case { int kind; bool writes; };
    for (const auto& c : { Case { 0, true }, Case { 1, false }, Case { 2, false }, Case { 3, false },
                           Case { 4, true }, Case { 5, true }, Case { 6, false }, Case { 7, true } })
    {
        const auto loud = runKernel (c.kind, 0.8f, 1000.0f, 4000, 1.0f, 0.2f, 100.0f);
        // Every harmonic term is scaled by texture, so with texture 0 the writers must report
        // exactly 0.
        const auto plain = runKernel (c.kind, 0.8f, 1000.0f, 4000, 1.0f, 0.2f, 0.0f);
        if (! c.writes)
        {
            // A kernel that does not write leaves the NaN that runKernel put in h.
            EXPECT_TRUE (std::isnan (loud.harmonic.back())) << "kind " << c.kind;
            continue;
        }

        float largest = 0.0f;
        for (size_t i = 0; i < loud.harmonic.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (loud.harmonic[i])) << "kind " << c.kind;
            largest = std::max (largest, std::abs (loud.harmonic[i]));
            EXPECT_EQ (plain.harmonic[i], 0.0f) << "no texture, no harmonic component; kind " << c.kind;
        }
        EXPECT_GT (largest, 0.0f) << "kind " << c.kind;
    }
}

TEST (ColourKernels, DrivenHardEveryCircuitSaturatesWithinTheShaperLimit)
{
    for (int kind = 0; kind < 8; ++kind)
    {
        // The first 20000 samples are skipped so the peak followers have settled before the peak
        // is measured.
        const auto run = runKernel (kind, 1.0f, 1000.0f, 40000, 1.0f, 0.2f, 100.0f);
        float peak = 0.0f;
        for (size_t i = 20000; i < run.output.size(); ++i)
            peak = std::max (peak, std::abs (run.output[i]));
        EXPECT_LT (peak, 1.6f) << "kind " << kind;
        EXPECT_GT (peak, 0.5f) << "kind " << kind;

        // Saturation: the output is not a scaled copy of the sine.
        const float atCrest = run.output[20000 + 88]; // quarter period of 1 kHz at 352.8 kHz is 88.2 samples
        const float nearZero = run.output[20000 + 10];
        // This is the gain near a zero crossing: output over input at sample 20010. A saturating
        // curve gains more there than at the crest, where the input is about 1.
        const double ratio = nearZero / std::sin (2.0 * 3.141592653589793 * 1000.0 * 20010 / oversampledRate);
        EXPECT_GT (ratio, atCrest * 1.02) << "small values gain more than the crest; kind " << kind;
    }
}

TEST (ColourKernelTR, SecondSideSitsSlightlyLower)
{
    const auto left = runKernel (5, 0.05f, 500.0f, 3000, 0.15f, 0.0f, 100.0f, 0);
    const auto right = runKernel (5, 0.05f, 500.0f, 3000, 0.15f, 0.0f, 100.0f, 1);
    // Only samples with |left| > 0.01 are compared, so the ratio is not taken near zero crossings.
    // Stepping by 97 samples spreads the checks over the phase.
    for (size_t i = 100; i < left.output.size(); i += 97)
    {
        if (std::abs (left.output[i]) > 0.01f)
        {
            EXPECT_NEAR (right.output[i] / left.output[i], std::pow (10.0f, -0.004f), 1e-5f);
        }
    }
}

TEST (ColourKernelParams, HeadroomGainForTRUnityForTheRest)
{
    float params[3];
    makeColourKernelParams (circuitAt (5), 0.15f, params);
    // At hA 0.15 this is 10^0.18 ≈ 1.514.
    const float g = std::pow (10.0f, 24.0f * 0.15f / 20.0f);
    EXPECT_NEAR (params[0], g, 1e-5f);
    EXPECT_NEAR (params[1], 1.0f / g, 1e-5f);
    EXPECT_NEAR (params[2], std::pow (g, 0.55f), 1e-5f);

    for (int kind : { 0, 1, 2, 3, 4, 6, 7 })
    {
        makeColourKernelParams (circuitAt (kind), 0.15f, params);
        EXPECT_EQ (params[0], 1.0f);
        EXPECT_EQ (params[1], 1.0f);
        EXPECT_EQ (params[2], 1.0f);
    }
}

TEST (ColourKernelBlock, StateThatTurnedNonFiniteRecoversAfterOneBlock)
{
    for (int kind = 0; kind < 8; ++kind)
    {
        // One channel starts with a NaN envelope and the other with an infinite DC output, so both
        // the follower state and the DC path are tested.
        CircuitColourState states[2] {};
        states[0].envelope = std::numeric_limits<float>::quiet_NaN();
        states[1].dcPrevOut = std::numeric_limits<float>::infinity();
        float params[3];
        makeColourKernelParams (circuitAt (kind), 0.15f, params);

        juce::AudioBuffer<float> buffer (2, 256);
        auto fill = [&]
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.05f * static_cast<float> (i)));
        };

        fill();
        // The first block must already produce finite output from the bad state.
        processColourKernelBlock (circuitAt (kind), coefficients, juce::dsp::AudioBlock<float> (buffer), 2, states, 0.15f, 0.0f, 100.0f, params, nullptr);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));

        fill();
        // After the second block the state must be finite, and sample 200 must still carry signal,
        // so the kernel has not stayed muted.
        processColourKernelBlock (circuitAt (kind), coefficients, juce::dsp::AudioBlock<float> (buffer), 2, states, 0.15f, 0.0f, 100.0f, params, nullptr);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_TRUE (states[c].isFinite()) << "kind " << kind;
            EXPECT_GT (std::abs (buffer.getSample (c, 200)), 0.01f) << "kind " << kind << " channel " << c;
        }
    }
}

TEST (ColourKernelBlock, CaptureRowsReceiveTheHarmonicComponent)
{
    juce::AudioBuffer<float> buffer (2, 512), capture (2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, 0.9f * std::sin (0.02f * static_cast<float> (i)));
    capture.clear();

    CircuitColourState states[2] {};
    float params[3];
    // Kind 7 writes its harmonic value, and hA 1 with drive 0.2 makes that value non-zero.
    makeColourKernelParams (circuitAt (7), 1.0f, params);
    juce::dsp::AudioBlock<float> captureBlock (capture);
    // A capture block is passed here, while the previous test passes nullptr.
    processColourKernelBlock (circuitAt (7), coefficients, juce::dsp::AudioBlock<float> (buffer), 2, states, 1.0f, 0.2f, 100.0f, params, &captureBlock);

    for (int c = 0; c < 2; ++c)
        EXPECT_GT (capture.getMagnitude (c, 0, 512), 0.0f);
}
} // namespace
} // namespace velmor::pre
