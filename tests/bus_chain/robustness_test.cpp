// Whatever comes in, the mix bus gives finite audio: non-finite input is
// silenced before anything sees it, silence stays silence, and full-scale
// noise stays bounded at every rate the processor accepts. Host block sizes
// do not change the sound.

#include "bus_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>

using namespace velmor::bus;
using namespace velmor::bus::test;

namespace
{
// Every stage in use: drive, load, iron above 100 %, glue, PUNCH, breathe,
// sweet at 200 %.
BusParameterSnapshot everythingOn()
{
    BusParameterSnapshot p;
    p.drive = 80.0f;
    p.load = 90.0f;
    p.iron = 140.0f;
    p.glue = 90.0f;
    p.character = 2.0f;
    p.breathe = 2.0f;
    p.sweetAmount = 200.0f;
    p.busAliveAmount = 400.0f;
    return p;
}

void expectFiniteAndBounded (const Signal& output, float bound, const char* what)
{
    for (size_t c = 0; c < output.size(); ++c)
        for (size_t i = 0; i < output[c].size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (output[c][i])) << what << " channel " << c << " sample " << i;
            ASSERT_LE (std::abs (output[c][i]), bound) << what << " channel " << c << " sample " << i;
        }
}
} // namespace

TEST (BusRobustness, NonFiniteInputGivesFiniteOutputAndRecovers)
{
    constexpr double rate = 48000.0;
    auto bus = makeBus (rate, everythingOn());
    auto input = sine (rate, 1.0, 220.0, 0.5f);
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    for (size_t k = 0; k < 300; ++k)
        input[k % 2][samples (rate, 0.2) + static_cast<long> (k * 37)] = bad[k % 3];

    const auto output = bus->play (input, 512);
    expectFiniteAndBounded (output, 8.0f, "mixed in");
    EXPECT_GT (rms (output[0], samples (rate, 0.8), samples (rate, 1.0)), 0.05) << "the bus went quiet after bad input";
}

TEST (BusRobustness, SilenceInGivesSilenceOut)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        auto bus = makeBus (rate, everythingOn());
        const Signal input (2, std::vector<float> (static_cast<size_t> (samples (rate, 0.5))));
        const auto output = bus->play (input, 512);
        for (size_t c = 0; c < 2; ++c)
            EXPECT_LT (peak (output[c]), 1.0e-6f) << rate << " channel " << c;
    }
}

TEST (BusRobustness, FullScaleNoiseStaysFiniteAndBoundedAtEveryRate)
{
    for (const double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 })
    {
        auto bus = makeBus (rate, everythingOn());
        const auto output = bus->play (noise (rate, 0.25, 1.0f, 3), 1024);
        // The output stage clamps to -8..8 after up to +12 dB of output gain;
        // at 0 dB nothing comes near it.
        expectFiniteAndBounded (output, 8.0f, std::to_string (rate).c_str());
        EXPECT_GT (rms (output[0]), 0.01) << rate;
    }
}

// With constant parameters the output does not depend on how the host cuts
// the audio: each host prepares for its own block size, and cycles of random
// length (as hosts cut them at loop points and automation) change nothing.
TEST (BusBlockIndependence, HostBlockSizesGiveTheSameOutput)
{
    constexpr double rate = 48000.0;
    auto input = kicks (rate, 1.0, 0.6f);
    const auto hiss = noise (rate, 1.0, 0.05f, 5);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < input[c].size(); ++i)
            input[c][i] += hiss[c][i];

    const auto reference = makeBus (rate, everythingOn(), 512)->play (input, 512);

    std::vector<int> randomCycles;
    juce::Random random (41);
    for (int k = 0; k < 400; ++k)
        randomCycles.push_back (1 + random.nextInt (1500));

    struct Case
    {
        const char* name;
        int hostBlock;
        std::vector<int> sizes;
    };
    const Case cases[] { { "1", 1, {} },     { "7", 7, {} },     { "64", 64, {} },           { "333", 333, {} },
                         { "512", 512, {} }, { "4096", 4096, {} }, { "random cycles", 0, randomCycles } };

    for (const auto& c : cases)
    {
        const int prepared = c.sizes.empty() ? c.hostBlock : *std::max_element (c.sizes.begin(), c.sizes.end());
        const auto output = makeBus (rate, everythingOn(), prepared)->play (input, c.hostBlock, {}, c.sizes);
        float largest = 0.0f;
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < input[ch].size(); ++i)
                largest = std::max (largest, std::abs (output[ch][i] - reference[ch][i]));
        EXPECT_LE (largest, 1.0e-6f) << "host blocks " << c.name;
    }
}

// Two renders of the same input in one process agree sample for sample: no
// stage depends on thread timing or on what another instance did.
TEST (BusBlockIndependence, TwoRendersInOneProcessAgree)
{
    constexpr double rate = 48000.0;
    const auto input = kicks (rate, 0.5, 0.6f);
    const auto first = makeBus (rate, everythingOn(), 512)->play (input, 512);
    for (int again = 0; again < 3; ++again)
    {
        const auto second = makeBus (rate, everythingOn(), 512)->play (input, 512);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < input[ch].size(); ++i)
                ASSERT_EQ (first[ch][i], second[ch][i]) << "render " << again << ", channel " << ch << ", sample " << i;
    }
}
