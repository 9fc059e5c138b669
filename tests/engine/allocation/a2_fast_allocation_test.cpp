/*
 * Checks that the A2 fast WaveNet model's process path makes no heap allocation once reset has
 * run, for 3 and 8 channels and with either kernel choice. expectProcessAllocatesNothing builds
 * and resets a model, starts an allocation counter and then feeds it four kinds of input in turn:
 * random-length noise blocks, blocks longer than the size given to reset, a constant stretch and
 * in-place noise blocks. It also reads the network run counter around the constant stretch to
 * confirm that a shortcut for unchanging input was taken.
 */
#include "support/allocation/allocation_counter.h"
#include "engine/wavenet/a2_fast/a2_fast_config.h"
#include "engine/wavenet/a2_fast/a2_fast_model.h"
#include "engine/test_hooks/a2_documents.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
template <int Channels>
void expectProcessAllocatesNothing (bool baselineKernels)
{
    using nam::wavenet::a2_fast::A2FastModel;
    A2FastModel<Channels> model (nam::test::a2RandomWeights (Channels, 5), 48000.0, nam::wavenet::a2_fast::a2Dilations48k);
    model.useBaselineKernels (baselineKernels);
    constexpr int maxBlock = 512;
    model.reset (48000.0, maxBlock);

    // A fixed seed makes the block lengths and noise the same on every run.
    std::mt19937 rng (3);
    std::uniform_int_distribution<int> size (1, maxBlock);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
    // Both buffers are sized for the longest block fed below, 20000 frames, far past the 512 given
    // to reset, so oversized blocks must also get through without allocating.
    constexpr int largerThanPrepared = 20000;
    std::vector<float> in (largerThanPrepared), out (largerThanPrepared);
    float* inputs[] = { in.data() };
    float* outputs[] = { out.data() };

    // Counting starts only after construction and reset, so only the process calls are measured.
    nam::test::CountAllocations counter;
    // Irregular blocks of noise, blocks far longer than prepared, then a
    // constant stretch long enough for the shortcut, then noise again.
    for (int i = 0; i < 40; ++i)
    {
        const int n = size (rng);
        for (int t = 0; t < n; ++t)
            in[static_cast<size_t> (t)] = sample (rng);
        model.process (inputs, outputs, n);
    }
    // 8193 and 4097 are one past 8192 and 4096.
    for (int n : { largerThanPrepared, 8193, 4097 })
    {
        for (int t = 0; t < n; ++t)
            in[static_cast<size_t> (t)] = sample (rng);
        model.process (inputs, outputs, n);
    }
    // The snapshot comes just before the last 25 process calls: 20 constant blocks and 5 noise
    // blocks.
    const long computedBeforeConstant = model.getNetworkRunCount();
    for (int i = 0; i < 20; ++i)
    {
        std::fill_n (in.begin(), maxBlock, 0.25f);
        model.process (inputs, outputs, maxBlock);
    }
    for (int i = 0; i < 5; ++i)
    {
        for (int t = 0; t < maxBlock; ++t)
            in[static_cast<size_t> (t)] = sample (rng);
        // Input and output point to the same buffer here, so in-place processing is covered too.
        model.process (inputs, inputs, maxBlock);
    }
    EXPECT_EQ (counter.stop(), 0);
    // There are 25 calls after the snapshot, so the test treats a rise below 25 as proof that some
    // block skipped the network.
    EXPECT_LT (model.getNetworkRunCount() - computedBeforeConstant, 25) << "the shortcut was never taken";
}

TEST (A2FastAllocations, ProcessAllocatesNothing)
{
    for (bool baseline : { false, true })
    {
        SCOPED_TRACE (baseline ? "baseline kernels" : "automatic kernels");
        expectProcessAllocatesNothing<3> (baseline);
        expectProcessAllocatesNothing<8> (baseline);
    }
}
} // namespace
