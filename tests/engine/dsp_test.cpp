/*
 * Tests the nam::DSP base class. The constructor must reject channel counts that are not positive.
 * warmUp must feed whole silent blocks until the warm-up count is covered, and reset must record
 * the host rate, set the block size once and warm up only when the flag says so. The base process
 * copies shared channels and zero-fills the extra outputs, and the warm-up-on-reset default
 * follows a nested, thread-local scope. CountingModel logs what the base calls on it, then
 * forwards each call.
 */
#include "velmor/engine/dsp.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Records every process call so warm-up block counts can be checked.
class CountingModel : public nam::DSP
{
public:
    // One input, one output at 48000; the warm-up length is whatever the test passes, including
    // zero or negative values.
    explicit CountingModel (int warmUpSamples)
        : nam::DSP (1, 1, 48000.0), warmUpCount (warmUpSamples) {}

    int getWarmUpSamples() override { return warmUpCount; }

    void setMaxBlockSize (int maxBlock) override
    {
        // Logged before forwarding, so a test can count how often reset sets the block size.
        sizeCalls.push_back (maxBlock);
        nam::DSP::setMaxBlockSize (maxBlock);
    }

    void process (float** inputs, float** outputs, int frames) override
    {
        blocks.push_back (frames);
        // Latches true on the first non-zero input sample, so any non-silent warm-up input fails
        // the test.
        for (int i = 0; i < frames; ++i)
            nonSilentInput = nonSilentInput || inputs[0][i] != 0.0f;
        nam::DSP::process (inputs, outputs, frames);
    }

    int warmUpCount;
    std::vector<int> blocks;
    std::vector<int> sizeCalls;
    bool nonSilentInput = false;
};
} // namespace

TEST (Dsp, RejectsNonPositiveChannelCounts)
{
    // Each pair has at least one count that is zero or negative.
    for (auto [in, out] : std::vector<std::pair<int, int>> { { 0, 1 }, { 1, 0 }, { -1, 2 } })
    {
        SCOPED_TRACE (std::to_string (in) + " -> " + std::to_string (out));
        try
        {
            nam::DSP model (in, out, 48000.0);
            // Reached only if the constructor did not throw.
            FAIL() << "constructed";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "Channel counts must be positive");
        }
    }
}

TEST (Dsp, WarmUpRunsWholeBlocksOfSilenceCoveringTheWarmUpCount)
{
    struct Case
    {
        int warmUpSamples;
        int maxBlock; // 0: not set before warmUp
        std::vector<int> expectedBlocks;
    };
    // Warm-up runs whole blocks until the count is covered. With no block size set, 5000 samples
    // use the 4096 default and need two blocks (8192). 100 samples at 64 need two blocks (128),
    // 4096 at 4096 needs exactly one, and zero or negative counts run nothing.
    const std::vector<Case> cases {
        { 5000, 0, { 4096, 4096 } },
        { 5000, 4096, { 4096, 4096 } },
        { 4096, 4096, { 4096 } },
        { 100, 64, { 64, 64 } },
        { 0, 64, {} },
        { -3, 64, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.warmUpSamples);
        CountingModel model (c.warmUpSamples);
        if (c.maxBlock > 0)
            model.setMaxBlockSize (c.maxBlock);
        model.warmUp();
        EXPECT_EQ (model.blocks, c.expectedBlocks);
        EXPECT_FALSE (model.nonSilentInput);
        EXPECT_EQ (model.getMaxBlockSize(), c.maxBlock > 0 ? c.maxBlock : 4096);
    }
}

TEST (Dsp, ResetSizesAndWarmsUpOnlyWhenAsked)
{
    for (bool warm : { true, false })
    {
        SCOPED_TRACE (warm);
        CountingModel model (300);
        model.setWarmUpOnReset (warm);
        model.reset (96000.0, 128);
        EXPECT_TRUE (model.hasHostRate());
        EXPECT_EQ (model.getHostRate(), 96000.0);
        // Exactly one sizing call, so the warm-up that follows does not resize again.
        EXPECT_EQ (model.sizeCalls, std::vector<int> { 128 });
        // 300 samples in blocks of 128 need three blocks: two give only 256.
        const std::vector<int> expected = warm ? std::vector<int> { 128, 128, 128 } : std::vector<int> {};
        EXPECT_EQ (model.blocks, expected);
    }
}

TEST (Dsp, BaseProcessCopiesSharedChannelsAndZeroFillsTheRest)
{
    nam::DSP model (1, 2, -1.0);
    float in[3] = { 1.0f, -2.0f, 3.0f };
    // Prefilled with 9 so that both the copy and the zero-fill show up in the result.
    float out0[3] = { 9.0f, 9.0f, 9.0f };
    float out1[3] = { 9.0f, 9.0f, 9.0f };
    float* inputs[] = { in };
    float* outputs[] = { out0, out1 };
    model.process (inputs, outputs, 3);
    EXPECT_EQ (std::vector<float> (out0, out0 + 3), std::vector<float> ({ 1.0f, -2.0f, 3.0f }));
    EXPECT_EQ (std::vector<float> (out1, out1 + 3), std::vector<float> ({ 0.0f, 0.0f, 0.0f }));

    // In place.
    float* same[] = { in };
    nam::DSP mono (1, 1, -1.0);
    // Input and output are the same buffer; the copy must leave the samples unchanged.
    mono.process (same, same, 3);
    EXPECT_EQ (in[1], -2.0f);
}

TEST (Dsp, WarmUpDefaultFollowsTheThreadLocalScope)
{
    EXPECT_TRUE (nam::DSP (1, 1, 48000.0).getWarmUpOnReset());
    {
        nam::WarmUpOnResetScope outer (false);
        EXPECT_FALSE (nam::DSP (1, 1, 48000.0).getWarmUpOnReset());
        {
            // The inner scope overrides the outer one, and leaving it restores false.
            nam::WarmUpOnResetScope inner (true);
            EXPECT_TRUE (nam::DSP (1, 1, 48000.0).getWarmUpOnReset());
        }
        EXPECT_FALSE (nam::DSP (1, 1, 48000.0).getWarmUpOnReset());

        // Another thread keeps its own default.
        bool otherThreadDefault = false;
        // join comes before the check, so the new thread's write is visible. That thread starts
        // from the plain default of true, not from this thread's scope.
        std::thread ([&] { otherThreadDefault = nam::DSP (1, 1, 48000.0).getWarmUpOnReset(); }).join();
        EXPECT_TRUE (otherThreadDefault);
    }
    EXPECT_TRUE (nam::DSP (1, 1, 48000.0).getWarmUpOnReset());
}
