// Host block sizes do not change the mix bus's sound, and two renders agree.

#include "bus_harness.h"
#include "support/host_block_sizes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmor::bus;
using namespace velmor::bus::test;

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

    expectTheSameOutputForEveryHostCut (reference,
                                        { { "1", 1, {} },
                                          { "7", 7, {} },
                                          { "64", 64, {} },
                                          { "333", 333, {} },
                                          { "512", 512, {} },
                                          { "4096", 4096, {} },
                                          { "random cycles", 0, randomCycles (400) } },
                                        [&] (int prepared, int block, const std::vector<int>& sizes)
                                        { return makeBus (rate, everythingOn(), prepared)->play (input, block, {}, sizes); });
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
