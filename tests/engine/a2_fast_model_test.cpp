/*
 * Tests the A2 fast WaveNet model against the general WaveNet built from the same document, over
 * four shapes: 3 or 8 channels at 48k or 96k. It also checks which kernel set is chosen (baseline,
 * AVX2/FMA or AVX-512), the warm-up lengths, the weight-count and channel-count errors, blocks of
 * unusual size, and the constant-input shortcut. Small helpers downcast a nam::DSP to
 * A2FastModel<3> or A2FastModel<8> to reach its run counter and kernel switches. The shortcut
 * cases compare that counter before and after each block to learn which blocks ran the network.
 */
#include "velmor/engine/model_loading.h"
#include "engine/wavenet/a2_fast/a2_fast_config.h"
#include "engine/wavenet/a2_fast/a2_fast_model.h"
#include "engine/wavenet/a2_fast/a2_fast_kernels.h"
#include "engine/test_hooks/a2_documents.h"
#include "support/a2_fast_fixtures.h"
#include "support/processor_features.h"

#include "velmor/common/cpu_features.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using nam::test::A2Rate;
using nam::wavenet::a2_fast::A2FastConfig;
using nam::wavenet::a2_fast::A2FastModel;

namespace
{
struct Shape
{
    int channels;
    A2Rate rate;
};

// Prints a shape as, for example, 3ch@48k, for SCOPED_TRACE and PrintToString.
std::ostream& operator<< (std::ostream& os, const Shape& s)
{
    return os << s.channels << "ch@" << (s.rate == A2Rate::k48 ? "48k" : "96k");
}

// Every parameterised equivalence test runs these four combinations. 3 and 8 are the only channel
// counts the downcasting helpers below accept.
const std::vector<Shape> allShapes { { 3, A2Rate::k48 }, { 3, A2Rate::k96 }, { 8, A2Rate::k48 }, { 8, A2Rate::k96 } };

// Both tables have 23 entries, as the array type fixes, and the rate alone decides which one is
// used.
const std::array<int, 23>& dilationsFor (A2Rate rate)
{
    return rate == A2Rate::k48 ? nam::wavenet::a2_fast::a2Dilations48k : nam::wavenet::a2_fast::a2Dilations96k;
}

// Builds the model straight from A2FastConfig, without the document loader. The same channels,
// rate and seed give identical weights, and the kernel comparisons depend on that: only the
// kernels differ between the two models they build.
std::unique_ptr<nam::DSP> makeFast (int channels, A2Rate rate, std::uint32_t seed)
{
    return A2FastConfig (channels, dilationsFor (rate)).create (nam::test::a2RandomWeights (channels, seed), nam::test::a2SampleRate (rate));
}

// The fast model's counter of computed blocks, whatever its width.
long networkRuns (nam::DSP& model)
{
    // Tries the 3-channel type first and takes anything else as 8 channels. The reference
    // dynamic_cast throws std::bad_cast if the model is neither, so the helpers below that use
    // this pattern only suit fast models.
    if (auto* m3 = dynamic_cast<A2FastModel<3>*> (&model))
        return m3->getNetworkRunCount();
    return dynamic_cast<A2FastModel<8>&> (model).getNetworkRunCount();
}

bool usesAvx2Kernels (const nam::DSP& model)
{
    if (auto* m3 = dynamic_cast<const A2FastModel<3>*> (&model))
        return m3->isUsingAvx2Kernels();
    return dynamic_cast<const A2FastModel<8>&> (model).isUsingAvx2Kernels();
}

bool usesAvx512Kernels (const nam::DSP& model)
{
    if (auto* m3 = dynamic_cast<const A2FastModel<3>*> (&model))
        return m3->isUsingAvx512Kernels();
    return dynamic_cast<const A2FastModel<8>&> (model).isUsingAvx512Kernels();
}

void useAvx2 (nam::DSP& model)
{
    // Turns a model that would pick AVX-512 onto its AVX2 path, so that both kernel sets can be
    // compared in one process.
    if (auto* m3 = dynamic_cast<A2FastModel<3>*> (&model))
        m3->useAvx2InsteadOfAvx512 (true);
    else
        dynamic_cast<A2FastModel<8>&> (model).useAvx2InsteadOfAvx512 (true);
}

bool isFastModel (const nam::DSP& model, int channels)
{
    // Uses pointer casts only, so a model of the wrong type gives false rather than throwing. The
    // equivalence tests rely on this to confirm that load_model chose the fast model for an A2
    // document.
    return channels == 3 ? dynamic_cast<const A2FastModel<3>*> (&model) != nullptr
                         : dynamic_cast<const A2FastModel<8>*> (&model) != nullptr;
}

void useBaseline (nam::DSP& model, bool baseline)
{
    // true selects the kernels that run on any x86-64 CPU, whatever this processor supports.
    if (auto* m3 = dynamic_cast<A2FastModel<3>*> (&model))
        m3->useBaselineKernels (baseline);
    else
        dynamic_cast<A2FastModel<8>&> (model).useBaselineKernels (baseline);
}

//==============================================================================
class A2FastEquivalence : public ::testing::TestWithParam<Shape>
{
};

// The fast model computes the network the general WaveNet builds from the
// same document, over a signal several receptive fields long, cut into
// irregular blocks, with and without warm-up.
TEST_P (A2FastEquivalence, MatchesGeneralWaveNetInIrregularBlocks)
{
    const auto shape = GetParam();
    const auto document = nam::test::a2WaveNetDocument (shape.channels, shape.rate, 41);
    const double rate = nam::test::a2SampleRate (shape.rate);

    // Builds fresh models in each pass, so the warm-up pass starts from nothing left over by the
    // pass before it.
    for (bool warmUp : { false, true })
    {
        SCOPED_TRACE (warmUp ? "with warm-up" : "without warm-up");
        auto fast = nam::load_model (document);
        auto general = nam::test::makeGeneralWaveNet (document);
        fast->setWarmUpOnReset (warmUp);
        general->setWarmUpOnReset (warmUp);
        ASSERT_TRUE (isFastModel (*fast, shape.channels));

        constexpr int maxBlock = 512;
        fast->reset (rate, maxBlock);
        general->reset (rate, maxBlock);

        const int length = warmUp ? 15000 : 40000;
        const auto input = nam::test::a2TestSignal (length, 5);
        // Seed 9 fixes the pattern of cuts, and both models are fed the same blocks.
        const auto blocks = nam::test::irregularBlockSizes (length, maxBlock, 9);
        const auto expected = nam::test::processInBlocks (*general, input, blocks);
        const auto actual = nam::test::processInBlocks (*fast, input, blocks);

        const double level = nam::test::rms (expected);
        // The tolerance below scales with the reference's RMS. This check keeps a near-silent
        // reference from letting any output pass.
        ASSERT_GT (level, 1e-3);
        EXPECT_LE (nam::test::maxAbsDifference (expected, actual), 1e-5 * level);
    }
}

// Blocks shorter than a vector: the kernels still compute whole vectors, and
// the history rings must keep what the later blocks read.
TEST_P (A2FastEquivalence, MatchesGeneralWaveNetWithTinyBlocks)
{
    const auto shape = GetParam();
    const auto document = nam::test::a2WaveNetDocument (shape.channels, shape.rate, 43);
    const double rate = nam::test::a2SampleRate (shape.rate);
    auto fast = nam::load_model (document);
    auto general = nam::test::makeGeneralWaveNet (document);
    fast->setWarmUpOnReset (false);
    general->setWarmUpOnReset (false);
    // A maximum block of 5 is shorter than a vector, so almost every block ends partway into one.
    fast->reset (rate, 5);
    general->reset (rate, 5);

    // Each length is longer than that rate's warm-up (6346 samples at 48k, 12648 at 96k, per the
    // warm-up test below), so the history rings are read across many tiny blocks.
    const int length = shape.rate == A2Rate::k48 ? 9000 : 14000;
    const auto input = nam::test::a2TestSignal (length, 6);
    const auto blocks = nam::test::irregularBlockSizes (length, 5, 2);
    const auto expected = nam::test::processInBlocks (*general, input, blocks);
    const auto actual = nam::test::processInBlocks (*fast, input, blocks);
    EXPECT_LE (nam::test::maxAbsDifference (expected, actual), 1e-5 * nam::test::rms (expected));
}

// The AVX2 kernels and the kernels for every x86-64 CPU compute the same
// network; they differ only in rounding (fused multiply-add).
TEST_P (A2FastEquivalence, BaselineKernelsMatchAvx2Kernels)
{
    // Without AVX2 and FMA both models would fall back to the baseline kernels, and the comparison
    // would prove nothing.
    if (! velmor::cpuHasAvx2AndFma())
        GTEST_SKIP() << "this CPU runs only the baseline kernels";

    const auto shape = GetParam();
    auto avx2 = makeFast (shape.channels, shape.rate, 77);
    auto baseline = makeFast (shape.channels, shape.rate, 77);
    useBaseline (*baseline, true);
    // Confirms the switch took effect before any output is compared.
    EXPECT_TRUE (usesAvx2Kernels (*avx2));
    EXPECT_FALSE (usesAvx2Kernels (*baseline));

    const double rate = nam::test::a2SampleRate (shape.rate);
    avx2->setWarmUpOnReset (false);
    baseline->setWarmUpOnReset (false);
    avx2->reset (rate, 300);
    baseline->reset (rate, 300);

    const auto input = nam::test::a2TestSignal (20000, 8);
    const auto blocks = nam::test::irregularBlockSizes (20000, 300, 3);
    const auto a = nam::test::processInBlocks (*avx2, input, blocks);
    const auto b = nam::test::processInBlocks (*baseline, input, blocks);
    // The check uses a tolerance rather than equality, because a fused multiply-add rounds once
    // where a separate multiply and add round twice.
    EXPECT_LE (nam::test::maxAbsDifference (a, b), 1e-5 * nam::test::rms (a));
}

// The AVX-512 kernels run the AVX2 kernels' multiply-adds in the same order,
// sixteen samples to a vector: the same output bit for bit, in blocks that
// end inside a vector of either.
TEST_P (A2FastEquivalence, Avx512KernelsMatchAvx2KernelsBitForBit)
{
    if (! velmor::cpuHasAvx512())
        GTEST_SKIP() << "this CPU has no AVX-512";

    const auto shape = GetParam();
    auto avx512 = makeFast (shape.channels, shape.rate, 78);
    auto avx2 = makeFast (shape.channels, shape.rate, 78);
    // Both models default to AVX-512 here, so one is forced down to AVX2. The three checks then
    // confirm that each ended up on the intended set.
    useAvx2 (*avx2);
    EXPECT_TRUE (usesAvx512Kernels (*avx512));
    EXPECT_FALSE (usesAvx512Kernels (*avx2));
    EXPECT_TRUE (usesAvx2Kernels (*avx2));

    const double rate = nam::test::a2SampleRate (shape.rate);
    for (auto* model : { avx512.get(), avx2.get() })
    {
        // Both models warm up identically, so any difference in the output can only come from the
        // kernels.
        model->setWarmUpOnReset (true);
        model->reset (rate, 300);
    }

    const auto input = nam::test::a2TestSignal (20000, 9);
    const auto blocks = nam::test::irregularBlockSizes (20000, 300, 4);
    const auto a = nam::test::processInBlocks (*avx512, input, blocks);
    const auto b = nam::test::processInBlocks (*avx2, input, blocks);
    ASSERT_EQ (a.size(), b.size());
    // memcmp compares bits, so it also tells -0 from +0 and accepts matching NaNs, which a float
    // == comparison would not.
    EXPECT_EQ (0, std::memcmp (a.data(), b.data(), a.size() * sizeof (a[0])));
}

// gtest parameter names allow only letters, digits and underscores, so these names read like
// 3Channels48k instead of using the ch@ printer.
INSTANTIATE_TEST_SUITE_P (AllShapes, A2FastEquivalence, ::testing::ValuesIn (allShapes),
                          [] (const auto& info) {
                              return std::to_string (info.param.channels) + "Channels"
                                     + (info.param.rate == A2Rate::k48 ? "48k" : "96k");
                          });

// The kernels are chosen at run time, and the same way wherever the binary
// runs (Linux, or Windows and Wine): the widest set this processor and its
// operating system run (AVX-512, else AVX2/FMA), else the baseline set.
TEST (A2FastModel, RunsTheKernelSetThisProcessorSupports)
{
    // This probe comes from the test support and is checked against the library's own velmor
    // detection. The kernels each model reports are then checked against it.
    const bool expectAvx2 = velmor::test::processorRunsAvx2AndFma();
    const bool expectAvx512 = velmor::test::processorRunsAvx512();
    const char* name = expectAvx512 ? "AVX-512" : expectAvx2 ? "AVX2/FMA" : "baseline";
    std::cout << "kernel set on this machine: " << name << std::endl;
    // Stores the chosen set in gtest's report output alongside the console line.
    RecordProperty ("kernels", name);
    EXPECT_EQ (velmor::cpuHasAvx2AndFma(), expectAvx2);
    EXPECT_EQ (velmor::cpuHasAvx512(), expectAvx512);
    for (const auto& shape : allShapes)
    {
        SCOPED_TRACE (::testing::PrintToString (shape));
        const auto model = makeFast (shape.channels, shape.rate, 5);
        EXPECT_EQ (usesAvx2Kernels (*model), expectAvx2);
        EXPECT_EQ (usesAvx512Kernels (*model), expectAvx512);
    }
}

TEST (A2FastModel, WarmUpCountsCoverTheReceptiveFieldOneShortOfTheGeneralWaveNet)
{
    for (const auto& shape : allShapes)
    {
        SCOPED_TRACE (::testing::PrintToString (shape));
        const auto document = nam::test::a2WaveNetDocument (shape.channels, shape.rate, 1);
        auto fast = nam::load_model (document);
        // The general WaveNet asks for exactly one sample more than these for the same document.
        const int expected = shape.rate == A2Rate::k48 ? 6346 : 12648;
        EXPECT_EQ (fast->getWarmUpSamples(), expected);
        EXPECT_EQ (nam::test::makeGeneralWaveNet (document)->getWarmUpSamples(), expected + 1);
    }
}

TEST (A2FastModel, IsOneInOneOutAtTheDocumentsRate)
{
    auto model = makeFast (8, A2Rate::k96, 2);
    EXPECT_EQ (model->getNumInputChannels(), 1);
    EXPECT_EQ (model->getNumOutputChannels(), 1);
    // The model takes its rate from the rate passed to create, here 96000 for A2Rate::k96.
    EXPECT_EQ (model->getExpectedSampleRate(), 96000.0);
}

TEST (A2FastModel, WeightListOfTheWrongLengthFailsWithItsMessage)
{
    struct Case
    {
        int channels;
        int surplus;
        std::string message;
    };
    // Each surplus is added to the exact count, which is 1871 for 3 channels and 12146 for 8. A
    // negative surplus drops values, so the reader runs out; -12146 leaves the 8-channel model no
    // weights at all. A positive surplus leaves that many values unread, and the expected message
    // carries that number.
    const std::vector<Case> cases {
        { 3, -1, "A2FastModel: weight stream exhausted" },
        { 8, -1, "A2FastModel: weight stream exhausted" },
        { 8, -12146, "A2FastModel: weight stream exhausted" },
        { 3, 3, "A2FastModel: weight stream has 3 trailing bytes" },
        { 8, 1, "A2FastModel: weight stream has 1 trailing bytes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels, surplus " + std::to_string (c.surplus));
        auto weights = nam::test::a2RandomWeights (c.channels, 3);
        // Pins the weight counts, so a change to the network's layout fails here before the
        // surplus cases quietly change meaning.
        ASSERT_EQ (static_cast<int> (weights.size()), c.channels == 3 ? 1871 : 12146);
        weights.resize (static_cast<size_t> (static_cast<int> (weights.size()) + c.surplus), 0.5f);
        try
        {
            A2FastConfig (c.channels, nam::wavenet::a2_fast::a2Dilations48k).create (weights, 48000.0);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), c.message);
        }
    }
}

TEST (A2FastModel, WeightErrorsReachTheLoader)
{
    auto document = nam::test::a2WaveNetDocument (3, A2Rate::k48, 4);
    // Dropping one weight from the document must bring the model's own exception out through
    // load_model with its message unchanged.
    document["weights"].erase (document["weights"].size() - 1);
    try
    {
        nam::load_model (document);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), "A2FastModel: weight stream exhausted");
    }
}

TEST (A2FastModel, UnsupportedChannelCountIsRefused)
{
    // 0 and 16 lie outside the two supported counts and 4 lies between them. The expected message
    // shows they are refused before the empty weight list is read, since reading it would report
    // an exhausted stream.
    for (int channels : { 0, 4, 16 })
    {
        try
        {
            A2FastConfig (channels, nam::wavenet::a2_fast::a2Dilations48k).create ({}, 48000.0);
            ADD_FAILURE() << "no exception for " << channels;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), "A2FastConfig: unsupported channel count " + std::to_string (channels));
        }
    }
}

// The model computes in passes of its own size, so a block longer than any it
// was prepared for needs no new buffers: the history goes on as if the model
// had been prepared for it.
TEST (A2FastModel, LargerBlockThanPreparedKeepsTheHistory)
{
    auto used = makeFast (8, A2Rate::k48, 6);
    auto prepared = makeFast (8, A2Rate::k48, 6);
    used->setWarmUpOnReset (false);
    prepared->setWarmUpOnReset (false);
    // used is prepared for blocks of 64 but is later handed a block of 10000. prepared is ready
    // for 10000 from the start.
    used->reset (48000.0, 64);
    prepared->reset (48000.0, 10000);

    auto signal = nam::test::a2TestSignal (3000, 1);
    const auto block = nam::test::a2TestSignal (10000, 2);
    signal.insert (signal.end(), block.begin(), block.end());
    // 50 blocks of 60 cover the 3000-sample lead-in exactly, before the single 10000-sample block.
    std::vector<int> blocks (3000 / 60, 60);
    blocks.push_back (10000);

    EXPECT_EQ (nam::test::processInBlocks (*used, signal, blocks), nam::test::processInBlocks (*prepared, signal, blocks));
    // The block of 10000 leaves the prepared size reported as 64.
    EXPECT_EQ (used->getMaxBlockSize(), 64);
}

TEST (A2FastModel, ProcessesInPlace)
{
    auto a = makeFast (3, A2Rate::k48, 12);
    auto b = makeFast (3, A2Rate::k48, 12);
    a->reset (48000.0, 128);
    b->reset (48000.0, 128);
    auto buffer = nam::test::a2TestSignal (128, 3);
    const auto expected = nam::test::processInBlocks (*b, buffer, { 128 });
    // Input and output share one buffer. The result must still equal b's result, computed through
    // processInBlocks.
    float* channels[] = { buffer.data() };
    a->process (channels, channels, 128);
    EXPECT_EQ (buffer, expected);
}

TEST (A2FastModel, ZeroFramesDoNothing)
{
    auto model = makeFast (3, A2Rate::k48, 12);
    model->reset (48000.0, 64);
    float sample = 0.5f;
    float* channels[] = { &sample };
    // A call with zero frames must leave the buffer untouched and run no network pass.
    const long before = networkRuns (*model);
    model->process (channels, channels, 0);
    EXPECT_EQ (sample, 0.5f);
    EXPECT_EQ (networkRuns (*model), before);
}

//==============================================================================
// The constant-input shortcut: which blocks run the network.
struct ShortcutCase
{
    // Used as the gtest parameter name, so it must be alphanumeric.
    std::string name;
    int channels;
    // The size of every block in the run, and also the size passed to reset.
    int blockSize;
    // Every block of the run, as (value, index of an odd sample or -1).
    std::vector<std::pair<float, int>> blocks;
    // Blocks that must run the network, by index.
    std::vector<int> computed;
};

// Half-open range: range (0, 15) gives 0 through 14.
std::vector<int> range (int from, int to)
{
    std::vector<int> r;
    for (int i = from; i < to; ++i)
        r.push_back (i);
    return r;
}

std::vector<int> concat (std::vector<int> a, const std::vector<int>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Gives count identical blocks, each with its odd sample, if any, at the same index.
std::vector<std::pair<float, int>> repeat (float value, int count, int oddSample = -1)
{
    return std::vector<std::pair<float, int>> (static_cast<size_t> (count), { value, oddSample });
}

std::vector<std::pair<float, int>> join (std::initializer_list<std::vector<std::pair<float, int>>> parts)
{
    std::vector<std::pair<float, int>> all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

std::ostream& operator<< (std::ostream& os, const ShortcutCase& c)
{
    return os << c.name;
}

class A2FastShortcut : public ::testing::TestWithParam<ShortcutCase>
{
};

// Fills each block with its constant value, raised by 0.125 at its odd sample, if any. It then
// records the blocks that raised the network-run count. A skipped block must output the last
// computed block's final sample in every slot.
TEST_P (A2FastShortcut, RunsTheNetworkOnlyUntilTheInputHasSettled)
{
    const auto& c = GetParam();
    auto model = makeFast (c.channels, A2Rate::k48, 21);
    model->setWarmUpOnReset (false);
    model->reset (48000.0, c.blockSize);

    std::vector<float> block (static_cast<size_t> (c.blockSize));
    float* channels[] = { block.data() };
    std::vector<int> computed;
    float lastComputed = 0.0f;
    for (size_t i = 0; i < c.blocks.size(); ++i)
    {
        const auto [value, odd] = c.blocks[i];
        std::fill (block.begin(), block.end(), value);
        if (odd >= 0)
            block[static_cast<size_t> (odd)] = value + 0.125f;

        const long before = networkRuns (*model);
        model->process (channels, channels, c.blockSize);
        if (networkRuns (*model) != before)
        {
            computed.push_back (static_cast<int> (i));
            // process writes back into block, so block.back() is the final output sample of this
            // computed block.
            lastComputed = block.back();
        }
        else
        {
            // A skipped block repeats the last computed output sample.
            for (float y : block)
                ASSERT_EQ (y, lastComputed) << "block " << i;
        }
    }
    // For example, with 3 channels and blocks of 441, 14 blocks give 6174 samples, short of the
    // 6347 that settle the model. Blocks 0 to 14 therefore run and 15 to 19 are skipped. With
    // blocks of 512, 12 give 6144 and 13 give 6656, so 13 run.
    EXPECT_EQ (computed, c.computed);
}

// NaN compares unequal even to itself. The NaN cases expect every NaN block to run, and a single
// NaN block to restart the count like any other change.
const float nan = std::numeric_limits<float>::quiet_NaN();
// Infinity compares equal to itself, yet the case below still expects every infinite block to run.
// In the same way, -0.0f == 0.0f is true in C++, yet NegativeZeroIsAnotherValue expects block 15
// to start a new count.
const float inf = std::numeric_limits<float>::infinity();

// 6347 samples settle the model: 15 blocks of 441, 13 of 512, 50 of 128.
INSTANTIATE_TEST_SUITE_P (
    Cases, A2FastShortcut,
    ::testing::Values (
        ShortcutCase { "ThreeChannelsSettleIn441Blocks", 3, 441, repeat (0.25f, 20), range (0, 15) },
        ShortcutCase { "EightChannelsNeverSkip441Blocks", 8, 441, repeat (0.25f, 20), range (0, 20) },
        ShortcutCase { "EightChannelsSettleIn512Blocks", 8, 512, repeat (0.25f, 16), range (0, 13) },
        ShortcutCase { "SilenceSettles", 3, 512, repeat (0.0f, 16), range (0, 13) },
        ShortcutCase { "NegativeZeroIsAnotherValue", 3, 512, join ({ repeat (0.0f, 15), repeat (-0.0f, 15) }),
                       concat (range (0, 13), range (15, 28)) },
        ShortcutCase { "OneOddSampleRestartsTheCount", 3, 512,
                       join ({ repeat (0.5f, 14), repeat (0.5f, 1, 300), repeat (0.5f, 15) }),
                       concat (range (0, 13), range (14, 28)) },
        ShortcutCase { "OddFirstSampleRestartsTheCount", 8, 512,
                       join ({ repeat (0.5f, 14), repeat (0.5f, 1, 0), repeat (0.5f, 15) }),
                       concat (range (0, 13), range (14, 28)) },
        ShortcutCase { "NewValueRestartsTheCount", 8, 128, join ({ repeat (-0.3f, 52), repeat (0.3f, 52) }),
                       concat (range (0, 50), range (52, 102)) },
        ShortcutCase { "NaNNeverSkips", 3, 512, repeat (nan, 16), range (0, 16) },
        ShortcutCase { "InfinityNeverSkips", 3, 512, repeat (inf, 16), range (0, 16) },
        ShortcutCase { "NaNBlockRestartsTheCount", 3, 512, join ({ repeat (0.1f, 14), repeat (nan, 1), repeat (0.1f, 14) }),
                       concat (range (0, 13), range (14, 28)) }),
    [] (const auto& info) { return info.param.name; });

TEST (A2FastModel, ResettingRestartsTheShortcutCount)
{
    auto model = makeFast (8, A2Rate::k48, 23);
    model->setWarmUpOnReset (false);
    // Blocks of 512, so 13 blocks (6656 samples) settle the model.
    model->reset (48000.0, 512);

    std::vector<float> in (512, 0.2f), out (512);
    float* inputs[] = { in.data() };
    float* outputs[] = { out.data() };
    for (int i = 0; i < 14; ++i)
        model->process (inputs, outputs, 512);
    const long settled = networkRuns (*model);
    // Fourteen blocks went in and only 13 ran: the fourteenth was already skipped.
    EXPECT_EQ (settled, 13);
    model->process (inputs, outputs, 512);
    EXPECT_EQ (networkRuns (*model), settled);

    // After a reset the same constant input must run the network again, so the settled count
    // cannot survive a reset.
    model->reset (48000.0, 512);
    model->process (inputs, outputs, 512);
    EXPECT_EQ (networkRuns (*model), settled + 1);
}

// Long constant stretches skipped by the shortcut do not disturb what follows:
// the output still matches the general WaveNet, which has no shortcut.
TEST (A2FastModel, ShortcutIsInvisibleInTheOutput)
{
    for (int channels : { 3, 8 })
    {
        SCOPED_TRACE (channels);
        const auto document = nam::test::a2WaveNetDocument (channels, A2Rate::k48, 31);
        auto fast = nam::load_model (document);
        auto general = nam::test::makeGeneralWaveNet (document);
        fast->setWarmUpOnReset (false);
        general->setWarmUpOnReset (false);
        fast->reset (48000.0, 256);
        general->reset (48000.0, 256);

        auto input = nam::test::a2TestSignal (4096, 4);
        // After 4096 varied samples come 40 blocks of a constant 0.35, and then 8192 varied
        // samples. That makes 88 blocks of 256 in all.
        input.resize (4096 + 256 * 40, 0.35f);
        const auto tail = nam::test::a2TestSignal (8192, 5);
        input.insert (input.end(), tail.begin(), tail.end());

        const std::vector<int> blocks (input.size() / 256, 256);
        const auto expected = nam::test::processInBlocks (*general, input, blocks);
        const auto actual = nam::test::processInBlocks (*fast, input, blocks);
        // The constant stretch is 10240 samples, well past the 6347 needed to settle, so more than
        // ten of its blocks must be skipped. The output must still match the general WaveNet,
        // including once the varied tail begins.
        EXPECT_LT (networkRuns (*fast), static_cast<long> (blocks.size()) - 10);
        EXPECT_LE (nam::test::maxAbsDifference (expected, actual), 1e-5 * nam::test::rms (expected));
    }
}
} // namespace
