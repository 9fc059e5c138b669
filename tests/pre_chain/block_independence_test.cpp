// With constant parameters the output does not depend on how the host cuts
// the audio into blocks: one sample, small blocks, the prepared size, blocks
// far above it (sub-blocks), irregular sizes and cycles of random length all
// give the same result.

#include "strip_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmor::pre;
using namespace velmor::pre::test;

TEST (BlockIndependence, HostBlockSizesGiveTheSameOutput)
{
    constexpr double rate = 48000.0;
    auto input = kicks (rate, 0.6, 0.5f);
    const auto hiss = noise (rate, 0.6, 0.05f, 3);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < input[c].size(); ++i)
            input[c][i] += hiss[c][i];

    PreParameterSnapshot parameters;
    parameters.model = 5.0f;
    parameters.lowCutEnabled = true;
    parameters.lowCutFrequency = 80.0f;

    const auto reference = makeStrip (rate, parameters)->play (input, 512);
    ASSERT_GT (rms (reference[0]), 0.01);

    std::vector<int> randomCycles;
    juce::Random random (41);
    for (int k = 0; k < 300; ++k)
        randomCycles.push_back (1 + random.nextInt (1500));

    const struct
    {
        const char* name;
        int block;
        std::vector<int> sizes;
        int prepared = 0; // 0: the largest block the host sends
    } cases[] { { "1", 1, {} },
                { "7", 7, {} },
                { "64", 64, {} },
                { "333", 333, {} },
                { "4096", 4096, {} },
                { "4096, prepared for 512 (sub-blocks)", 4096, {}, 512 },
                { "irregular, prepared for 512", 0, { 7, 300, 1, 512, 1000, 33, 2049 }, 512 },
                { "random cycles", 0, randomCycles } };

    for (const auto& c : cases)
    {
        const int largest = c.sizes.empty() ? c.block : *std::max_element (c.sizes.begin(), c.sizes.end());
        const int prepared = c.prepared > 0 ? c.prepared : largest;
        const auto output = makeStrip (rate, parameters, prepared)->play (input, c.block, {}, c.sizes);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            float difference = 0.0f;
            for (size_t i = 0; i < output[ch].size(); ++i)
                difference = std::max (difference, std::abs (output[ch][i] - reference[ch][i]));
            EXPECT_LE (difference, 1.0e-6f) << "blocks of " << c.name << ", channel " << ch;
        }
    }
}

// Two renders of the same input in one process agree sample for sample.
TEST (BlockIndependence, TwoRendersInOneProcessAgree)
{
    constexpr double rate = 48000.0;
    const auto input = kicks (rate, 0.4, 0.5f);
    PreParameterSnapshot parameters;
    parameters.model = 2.0f;
    const auto first = makeStrip (rate, parameters)->play (input, 512);
    const auto second = makeStrip (rate, parameters)->play (input, 512);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < input[ch].size(); ++i)
            ASSERT_EQ (first[ch][i], second[ch][i]) << "channel " << ch << ", sample " << i;
}
