// With constant parameters the output does not depend on how the host cuts
// the audio into blocks: one sample, small blocks, the prepared size, blocks
// far above it (sub-blocks) and irregular sizes all give the same result.

#include "strip_harness.h"

#include <gtest/gtest.h>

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
    const double level = rms (reference[0]);
    ASSERT_GT (level, 0.01);

    const struct
    {
        const char* name;
        int block;
        std::vector<int> sizes;
    } cases[] { { "1", 1, {} }, { "32", 32, {} }, { "4096", 4096, {} }, { "irregular", 0, { 7, 300, 1, 512, 1000, 33, 2049 } } };

    for (const auto& c : cases)
    {
        const auto output = makeStrip (rate, parameters)->play (input, c.block, {}, c.sizes);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            float largest = 0.0f;
            for (size_t i = 0; i < output[ch].size(); ++i)
                largest = std::max (largest, std::abs (output[ch][i] - reference[ch][i]));
            EXPECT_LE (largest, 1.0e-5 * level) << "blocks of " << c.name << ", channel " << ch;
        }
    }
}
