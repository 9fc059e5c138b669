// Host block sizes do not change the mix bus's sound, and two renders agree.

#include "bus_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace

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
