// The block form of the colour kernels runs in one of two builds (AVX2 with
// FMA, or any x86-64 CPU). Both must compute what the per-sample kernels
// compute, followed by the DC blocker, over every stretch of the drive range:
// quiet (tables only), hot (shaper and "12"'s pre-saturation), the lanes that
// fall back to the scalar rules (amplitudes below the tables, non-finite
// input), partial chunks and mono.

#include "circuit_rows.h"
#include "velmor/pre/colour_kernels.h"
#include "support/colour_kernels/colour_kernels.h"

#include "support/processor_features.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmor::pre
{
namespace
{
constexpr double oversampledRate = 384000.0;
const ColourCoefficients coefficients = makeColourCoefficients (oversampledRate, 48000.0);

struct Setting
{
    const char* name;
    float hA, drive, texture;
};

const Setting settings[] {
    { "default headroom", 0.15f, 0.0f, 100.0f },
    { "no headroom", 0.0f, 0.0f, 60.0f }, // the drive index crosses the power tables' first step
    { "driven", 1.0f, 0.2f, 120.0f },     // the shaper takes part
};

// A tone whose level rises from about -140 dB to full scale and back, over a
// little noise: every table range, and near-zero and denormal envelopes.
juce::AudioBuffer<float> sweptTone (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    unsigned noise = 12345u;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
        {
            const double position = static_cast<double> (i) / samples;
            const double level = std::pow (10.0, (-140.0 + 140.0 * std::sin (3.141592653589793 * position)) / 20.0);
            noise = noise * 1664525u + 1013904223u;
            const double n = (static_cast<double> (noise >> 8) / 16777216.0 - 0.5) * 1.0e-3 * level;
            buffer.setSample (c, i, static_cast<float> (level * std::sin (0.021 * i + c) + n));
        }
    return buffer;
}

std::vector<ColourKernelBuild> buildsToTest()
{
    std::vector<ColourKernelBuild> builds { ColourKernelBuild::baseline };
    if (colourKernelsRunAvx2())
        builds.push_back (ColourKernelBuild::avx2);
    return builds;
}

const char* buildName (ColourKernelBuild build)
{
    return build == ColourKernelBuild::avx2 ? "avx2" : "baseline";
}

// Runs the block form in pieces of `block` samples.
void runBlocks (ColourKernelBuild build, int kind, const Setting& setting, juce::AudioBuffer<float>& buffer,
                juce::AudioBuffer<float>& capture, int block)
{
    CircuitColourState states[2] {};
    float params[3];
    makeColourKernelParams (circuitAt (kind), setting.hA, params);
    const int channels = buffer.getNumChannels();
    for (int start = 0; start < buffer.getNumSamples(); start += block)
    {
        const int n = std::min (block, buffer.getNumSamples() - start);
        juce::dsp::AudioBlock<float> up = juce::dsp::AudioBlock<float> (buffer).getSubBlock (static_cast<size_t> (start), static_cast<size_t> (n));
        juce::dsp::AudioBlock<float> rows = juce::dsp::AudioBlock<float> (capture).getSubBlock (static_cast<size_t> (start), static_cast<size_t> (n));
        processColourKernelBlock (build, circuitAt (kind), coefficients, up, channels, states, setting.hA, setting.drive, setting.texture, params, &rows);
    }
}

// The per-sample kernel, then the DC blocker, as the block form arranges them.
void runSampleBySample (int kind, const Setting& setting, const juce::AudioBuffer<float>& input, int channel,
                        std::vector<float>& output, std::vector<float>& harmonic)
{
    float params[3];
    makeColourKernelParams (circuitAt (kind), setting.hA, params);
    const auto kernel = circuitColourKernel (circuitAt (kind));
    CircuitColourState s {};
    output.clear();
    harmonic.clear();
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        float h = 0.0f;
        const float x = input.getSample (channel, i);
        const float k = kernel (coefficients, std::isfinite (x) ? x : 0.0f, s, channel, setting.hA, setting.drive, setting.texture, params, &h);
        const float y = k - s.dcPrevIn + s.dcPrevOut * coefficients.dcBlock;
        s.dcPrevIn = k;
        s.dcPrevOut = y;
        output.push_back (std::isfinite (y) ? y : 0.0f);
        harmonic.push_back (h);
    }
}

bool near (float a, float b)
{
    return std::abs (a - b) <= 2.0e-5f * (1.0f + std::abs (b));
}

TEST (ColourKernelBuilds, EachBuildMatchesThePerSampleKernels)
{
    struct Shape { int channels, samples, block; };
    // Stereo in the chain's block size; mono; a block shorter than one vector
    // and a length that ends inside a chunk.
    const Shape shapes[] { { 2, 6000, 4096 }, { 1, 3000, 4096 }, { 2, 1203, 5 } };

    for (const auto build : buildsToTest())
        for (const auto& shape : shapes)
            for (const auto& setting : settings)
                for (int kind = 0; kind < 8; ++kind)
                {
                    const auto input = sweptTone (shape.channels, shape.samples);
                    auto buffer = input;
                    juce::AudioBuffer<float> capture (shape.channels, shape.samples);
                    runBlocks (build, kind, setting, buffer, capture, shape.block);

                    for (int c = 0; c < shape.channels; ++c)
                    {
                        std::vector<float> expected, harmonic;
                        runSampleBySample (kind, setting, input, c, expected, harmonic);
                        for (int i = 0; i < shape.samples; ++i)
                        {
                            ASSERT_TRUE (near (buffer.getSample (c, i), expected[static_cast<size_t> (i)]))
                                << buildName (build) << ", kind " << kind << ", " << setting.name << ", channel " << c << ", sample " << i
                                << ": " << buffer.getSample (c, i) << " vs " << expected[static_cast<size_t> (i)];
                            ASSERT_TRUE (near (capture.getSample (c, i), harmonic[static_cast<size_t> (i)]))
                                << buildName (build) << ", kind " << kind << ", " << setting.name << ", channel " << c << ", sample " << i;
                        }
                    }
                }
}

// The automatic choice is the AVX2 build exactly when this processor and its
// operating system run it, so a silent fall-back to the baseline is caught.
TEST (ColourKernelBuilds, RunsTheBuildThisProcessorSupports)
{
    const bool expectAvx2 = velmor::test::processorRunsAvx2AndFma();
    RecordProperty ("colourKernels", expectAvx2 ? "AVX2/FMA" : "baseline");
    EXPECT_EQ (colourKernelsRunAvx2(), expectAvx2);
}

TEST (ColourKernelBuilds, BothBuildsAgreeOnHardDrivenStereo)
{
    if (! colourKernelsRunAvx2())
        GTEST_SKIP() << "this CPU has no AVX2/FMA; only the baseline build runs here";

    // Full-scale noise bursts with silence between them, hard driven.
    juce::AudioBuffer<float> input (2, 8192);
    unsigned noise = 99u;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const bool burst = (i / 1024) % 2 == 0;
            input.setSample (c, i, burst ? static_cast<float> (noise >> 8) / 8388608.0f - 1.0f : 0.0f);
        }

    for (int kind = 0; kind < 8; ++kind)
    {
        auto baseline = input, avx2 = input;
        juce::AudioBuffer<float> baselineRows (2, 8192), avx2Rows (2, 8192);
        runBlocks (ColourKernelBuild::baseline, kind, settings[2], baseline, baselineRows, 4096);
        runBlocks (ColourKernelBuild::avx2, kind, settings[2], avx2, avx2Rows, 4096);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 8192; ++i)
            {
                ASSERT_TRUE (near (avx2.getSample (c, i), baseline.getSample (c, i))) << "kind " << kind << " sample " << i << ": " << avx2.getSample (c, i) << " vs " << baseline.getSample (c, i);
                ASSERT_TRUE (near (avx2Rows.getSample (c, i), baselineRows.getSample (c, i))) << "kind " << kind << " sample " << i;
            }
    }
}

TEST (ColourKernelBuilds, NonFiniteInputIsSilencedInEveryBuild)
{
    for (const auto build : buildsToTest())
        for (int kind = 0; kind < 8; ++kind)
        {
            auto buffer = sweptTone (2, 512);
            buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample (1, 200, std::numeric_limits<float>::infinity());
            buffer.setSample (1, 201, -std::numeric_limits<float>::infinity());
            juce::AudioBuffer<float> capture (2, 512);
            runBlocks (build, kind, settings[2], buffer, capture, 512);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << buildName (build) << " kind " << kind;
                    ASSERT_TRUE (std::isfinite (capture.getSample (c, i))) << buildName (build) << " kind " << kind;
                }
        }
}
} // namespace
} // namespace velmor::pre
