/*
 * Checks that the realtime paths of the sample-rate converter and the quality-slot runner make no
 * heap allocations once they are prepared. A CountAllocations object is created after all setup,
 * and stop() gives the count seen since then; each test expects zero. The converter test feeds
 * random block sizes through a small gain callback at several rate pairs and then one block that
 * is too long. The runner test plays through a table of phases: steady play, realtime and priming
 * switches, mono blocks and cleared blocks. It ends with a refused block, all inside the counting
 * window.
 */
#include "support/allocation/allocation_counter.h"
#include "velmor/runner/nam_quality_slots.h"
#include "velmor/runner/sample_rate_converter.h"
#include "engine/test_hooks/a2_documents.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using nam::test::A2Rate;
using namespace velmor::runner;

namespace
{
// The largest block that both the converter and the runner are prepared for. Blocks of maxBlock +
// 1 are used to reach the refusal path.
constexpr int maxBlock = 512;

// Fills every channel with uniform noise in [-0.5, 0.5) from the caller's generator, so a run with
// a fixed seed repeats exactly.
void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& rng)
{
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, sample (rng));
}

TEST (RunnerAllocation, ConverterProcessAllocatesNothing)
{
    struct Case
    {
        double host, model;
    };
    // The rate pairs raise the rate, raise it by a larger ratio, lower it from 192 kHz, and pair
    // 44101 with 48000. That last pair shares no common divisor above 1.
    for (const auto c : { Case { 44100, 48000 }, Case { 44100, 96000 }, Case { 192000, 48000 }, Case { 44101, 48000 } })
    {
        SampleRateConverter converter (c.model);
        converter.prepare (c.host, maxBlock);
        // The model stand-in: a gain, held in the callback's small storage.
        const SampleRateConverter::ModelCallback model = [] (float** in, float** out, int n)
        {
            // The callback reads and writes only channel 0, which matches the single-pointer
            // arrays passed to process below.
            for (int i = 0; i < n; ++i)
                out[0][i] = 0.5f * in[0][i];
        };

        // A fixed seed of 9 gives the same sequence of block sizes on every run.
        std::mt19937 rng (9);
        std::uniform_int_distribution<int> size (1, maxBlock);
        // The input is a constant 0.25. Only allocations are checked here, not the output values.
        std::vector<float> in (maxBlock, 0.25f), out (maxBlock);
        float* inputs[] = { in.data() };
        float* outputs[] = { out.data() };

        // Counting starts after prepare and after the vectors above exist, so only the process
        // calls are measured.
        nam::test::CountAllocations counter;
        // Five hundred blocks, each a random length from 1 to maxBlock.
        for (int b = 0; b < 500; ++b)
            converter.process (inputs, outputs, size (rng), model);
        converter.process (inputs, outputs, maxBlock + 1, model); // the failure path too
        // The message names the rate pair of the failing case.
        EXPECT_EQ (counter.stop(), 0) << c.host << " -> " << c.model;
    }
}

// Parameterised on the host rate. The instantiation at the end covers 44100, 48000 and 96000.
class RunnerProcessAllocation : public ::testing::TestWithParam<double>
{
};

// The runner as the mix bus has it (all three slots), with models of the
// embedded shape: steady play, a realtime switch through warm-up and
// crossfade, a priming switch, mono blocks, cleared blocks and refused blocks.
TEST_P (RunnerProcessAllocation, ProcessAllocatesNothingInAnyState)
{
    const double rate = GetParam();
    // The model documents are kept as local strings for the whole test, because prepare receives
    // only pointers and sizes.
    const std::string model48 = nam::test::a2ContainerDocument (A2Rate::k48, 31).dump();
    const std::string model96 = nam::test::a2ContainerDocument (A2Rate::k96, 37).dump();

    NamQualitySlots runner (true);
    // True builds the mix-bus form with the ECO, NORMAL and HIGH slots.
    ASSERT_TRUE (runner.prepare (rate, maxBlock, model96.data(), model96.size(), model48.data(), model48.size(), "A2"));

    std::mt19937 rng (17);
    std::uniform_int_distribution<int> size (1, maxBlock);
    juce::AudioBuffer<float> buffer (2, maxBlock);
    // One sample longer than maxBlock, so process must refuse it at the end of the test.
    juce::AudioBuffer<float> tooLong (2, maxBlock + 1);
    tooLong.clear();

    // One block first: the allocations that belong to preparation are done.
    fillNoise (buffer, rng);
    // NORMAL is requested first, so the runner starts on it without a fade.
    ASSERT_TRUE (runner.process (buffer, 2, NamQualitySlots::normal, false));

    // Block sizes are uniform in 1..512, so they average about maxBlock / 2 samples. Two blocks
    // are added as margin. At 48 kHz, 0.25 s gives 0.25 × 48000 / 256 = 46.875, which truncates to
    // 46, plus 2 = 48 blocks.
    const auto blocksFor = [rate] (double seconds) { return static_cast<int> (seconds * rate / (maxBlock / 2)) + 2; };
    // One phase of play: the requested slot, whether the switch primes, how many channels process
    // receives, whether blocks are cleared instead of filled with noise, and how many blocks to
    // play.
    struct Phase
    {
        int slot;
        bool prime;
        int numChannels;
        bool clear;
        int blocks;
    };
    // Each phase continues from the state the previous one left behind. The last phase is a
    // priming switch to ECO, which the final check depends on.
    const Phase phases[] = {
        { NamQualitySlots::normal, false, 2, false, 10 },
        { NamQualitySlots::high, false, 2, false, blocksFor (0.25) },   // warm-up, crossfade, steady HIGH
        { NamQualitySlots::eco, false, 1, false, blocksFor (0.1) },     // mono, cancelled below during warm-up
        { NamQualitySlots::high, false, 2, true, 5 },                   // cleared buffers
        { NamQualitySlots::normal, true, 2, false, 3 },                 // priming switch
        { NamQualitySlots::eco, true, 1, false, 3 },
    };

    // Counting starts after the first block has played, so allocations made lazily on first use
    // fall outside the window.
    nam::test::CountAllocations counter;
    for (const auto& phase : phases)
    {
        for (int b = 0; b < phase.blocks; ++b)
        {
            // setSize keeps allocated storage (the last argument, avoidReallocating, is true).
            // Random lengths up to the 512 samples already reserved therefore do not allocate in
            // the test itself.
            buffer.setSize (2, size (rng), false, false, true);
            if (phase.clear)
                buffer.clear();
            else
                fillNoise (buffer, rng);
            // The mono phases pass a channel count of 1, so process is told to use only the first
            // of the buffer's two channels.
            ASSERT_TRUE (runner.process (buffer, phase.numChannels, phase.slot, phase.prime));
        }
    }
    // Refused because 513 exceeds maxBlock. The refusal falls inside the counting window, so it
    // too must not allocate.
    EXPECT_FALSE (runner.process (tooLong, 2, NamQualitySlots::normal, false));
    EXPECT_EQ (counter.stop(), 0) << rate;
    // The last phase's priming switch to ECO completes within its blocks, which leaves ECO active.
    EXPECT_EQ (runner.getActiveSlot(), NamQualitySlots::eco);
}

INSTANTIATE_TEST_SUITE_P (HostRates, RunnerProcessAllocation, ::testing::Values (44100.0, 48000.0, 96000.0));
} // namespace
