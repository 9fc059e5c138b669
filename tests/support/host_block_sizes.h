#pragma once

// Host block sizes must not change a plug-in's sound: the same input played
// in the ways hosts cut audio (one sample, odd sizes, blocks above the
// prepared size, irregular sizes, cycles of random length as at loop points
// and automation) must give what a render in the prepared size gives.

#include "support/test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmor::test
{
struct HostBlocks
{
    std::string name;
    int block = 0;          // every block this long, or 0 with sizes
    std::vector<int> sizes; // taken in turn
    int prepared = 0;       // 0: the largest block the host sends

    int preparedSize() const
    {
        if (prepared > 0)
            return prepared;
        return sizes.empty() ? block : *std::max_element (sizes.begin(), sizes.end());
    }
};

// Cycle lengths from 1 to 1500 samples, the same on every run.
inline std::vector<int> randomCycles (int count)
{
    std::vector<int> cycles;
    juce::Random random (41);
    for (int k = 0; k < count; ++k)
        cycles.push_back (1 + random.nextInt (1500));
    return cycles;
}

// render (preparedSize, block, sizes) plays the input; each way of cutting
// it must land within 1e-6 of the reference on every channel.
template <typename Render>
void expectTheSameOutputForEveryHostCut (const Signal& reference, const std::vector<HostBlocks>& cuts, Render&& render)
{
    for (const auto& cut : cuts)
    {
        const auto output = render (cut.preparedSize(), cut.block, cut.sizes);
        for (size_t ch = 0; ch < reference.size(); ++ch)
        {
            float difference = 0.0f;
            for (size_t i = 0; i < reference[ch].size(); ++i)
                difference = std::max (difference, std::abs (output[ch][i] - reference[ch][i]));
            EXPECT_LE (difference, 1.0e-6f) << "host blocks of " << cut.name << ", channel " << ch;
        }
    }
}
} // namespace velmor::test
