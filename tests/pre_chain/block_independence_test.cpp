// With constant parameters the output does not depend on how the host cuts
// the audio into blocks: one sample, small blocks, the prepared size, blocks
// far above it (sub-blocks), irregular sizes and cycles of random length all
// give the same result.

#include "strip_harness.h"
#include "support/host_block_sizes.h"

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

    expectTheSameOutputForEveryHostCut (reference,
                                        { { "1", 1, {} },
                                          { "7", 7, {} },
                                          { "64", 64, {} },
                                          { "333", 333, {} },
                                          { "4096", 4096, {} },
                                          { "4096, prepared for 512 (sub-blocks)", 4096, {}, 512 },
                                          { "irregular, prepared for 512", 0, { 7, 300, 1, 512, 1000, 33, 2049 }, 512 },
                                          { "random cycles", 0, randomCycles (300) } },
                                        [&] (int prepared, int block, const std::vector<int>& sizes)
                                        { return makeStrip (rate, parameters, prepared)->play (input, block, {}, sizes); });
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
