/*
 * Verifies the allocation counter itself, then checks that generic WaveNet models make no heap
 * allocation in process once reset has sized them. Each AllocationCase pairs a name and a maximum
 * block length with a builder. allocationCases covers grouped and depthwise convolutions, every
 * FiLM slot, gated and blended layers, chained arrays, a condition model, a post-stack head, and
 * 16 and 64 channel widths. The parameterised test resets each model with its maxBlock and counts
 * allocations over three rounds of mixed block lengths. It then requires every output sample to be
 * finite.
 */
#include "support/allocation/allocation_counter.h"
#include "support/wavenet_params.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using nam::test::ArrayShape;
using nam::test::makeLayerArray;
using nam::wavenet::FiLMParams;
using nam::wavenet::GatingMode;
using nam::wavenet::HeadParams;
using nam::wavenet::LayerArrayParams;

namespace
{
struct AllocationCase
{
    std::string name;
    // This value is passed to reset and is the upper bound for every block length the test feeds.
    int maxBlock;
    // Builds a fresh model each time the test runs, so cases share no state.
    std::function<std::unique_ptr<nam::wavenet::WaveNet>()> build;
};

// Turns on all eight FiLM slots of one layer array with the given group count. The middle field
// alternates true, false, true and so on, starting with conv_pre_film.
void activateAllFilms (LayerArrayParams& p, int groups)
{
    int position = 0;
    for (FiLMParams* film : { &p.conv_pre_film, &p.conv_post_film, &p.input_mixin_pre_film, &p.input_mixin_post_film,
                              &p.activation_pre_film, &p.activation_post_film, &p.layer1x1_post_film, &p.head1x1_post_film })
        *film = FiLMParams { true, position++ % 2 == 0, groups };
}

// A small WaveNet turning one input channel into two condition channels.
std::unique_ptr<nam::DSP> conditionModel()
{
    auto array = makeLayerArray ({ .channels = 2, .headSize = 2, .kernelSizes = { 2 }, .dilations = { 1, 2 } });
    // Seed 11 keeps the condition model's random weights the same in every case that uses it.
    return nam::test::makeRandomWaveNet (1, { array }, std::nullopt, 11);
}

std::vector<AllocationCase> allocationCases()
{
    std::vector<AllocationCase> cases;

    // Uses two groups for the input, mixin, layer 1x1 and head 1x1, with gated layers, a biased
    // two-tap head and every FiLM slot on, all fed by the condition model.
    cases.push_back ({ "GatedGroupedWithEveryFilm", 512, [] {
                          auto p = makeLayerArray ({ .conditionSize = 2, .channels = 4, .headSize = 1, .headKernelSize = 2,
                                                     .headBias = true, .kernelSizes = { 3 }, .dilations = { 1, 2, 4 },
                                                     .gating = GatingMode::GATED });
                          p.groups_input = 2;
                          p.groups_input_mixin = 2;
                          p.layer1x1.groups = 2;
                          p.head1x1 = { true, 2, 2 };
                          activateAllFilms (p, 2);
                          return nam::test::makeRandomWaveNet (1, { p }, std::nullopt, 1, 0.4f, 0.5f, conditionModel());
                      } });

    // Chains two blended layer arrays, the first with a three-slope PReLU and a FiLM after
    // activation, then adds a Tanh post-stack head and the condition model.
    cases.push_back ({ "BlendedChainedWithConditionModelAndPostStackHead", 300, [] {
                          auto prelu = nam::activations::ActivationConfig::fromType (nam::activations::ActivationType::PReLU);
                          prelu.negative_slopes = std::vector<float> { 0.1f, 0.2f, 0.3f };
                          auto first = makeLayerArray ({ .conditionSize = 2, .channels = 3, .headSize = 3, .kernelSizes = { 2 },
                                                         .dilations = { 1, 3 }, .activation = prelu,
                                                         .gating = GatingMode::BLENDED });
                          auto second = makeLayerArray ({ .inputSize = 3, .conditionSize = 2, .channels = 3, .headSize = 2,
                                                          .headKernelSize = 3, .headBias = true, .kernelSizes = { 3 },
                                                          .dilations = { 2, 5 }, .gating = GatingMode::BLENDED });
                          first.activation_post_film = { true, true, 1 };
                          second.input_mixin_pre_film = { true, false, 2 };
                          HeadParams head { 2, 3, 1, { 3, 2 }, nam::activations::ActivationConfig::fromType (nam::activations::ActivationType::Tanh) };
                          return nam::test::makeRandomWaveNet (1, { first, second }, head, 2, 0.4f, 0.5f, conditionModel());
                      } });

    cases.push_back ({ "DepthwiseWithoutLayer1x1", 256, [] {
                          auto p = makeLayerArray ({ .inputSize = 2, .conditionSize = 2, .channels = 4, .headSize = 2,
                                                     .kernelSizes = { 4 }, .dilations = { 1, 7, 2 } });
                          // Four groups on four channels leave one channel per group, which makes
                          // the convolution depthwise; the layer 1x1 is switched off.
                          p.groups_input = 4;
                          p.layer1x1.active = false;
                          p.head1x1 = { true, 4, 4 };
                          p.head1x1_post_film = { true, true, 1 };
                          return nam::test::makeRandomWaveNet (2, { p }, std::nullopt, 3);
                      } });

    cases.push_back ({ "Large16ChannelsGated", 2048, [] {
                          // Ten dilations doubling from 1 to 512 at kernel size 3 give a long
                          // receptive field, exercised here with 2048-frame blocks.
                          auto p = makeLayerArray ({ .channels = 16, .headSize = 1, .headKernelSize = 4, .headBias = true,
                                                     .kernelSizes = { 3 }, .dilations = { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 },
                                                     .gating = GatingMode::GATED });
                          return nam::test::makeRandomWaveNet (1, { p }, std::nullopt, 4, 0.2f);
                      } });

    // Wide enough that an untiled Eigen product would take its packing
    // workspace from the heap.
    cases.push_back ({ "Wide64ChannelsGatedLongBlocks", 4096, [] {
                          auto p = makeLayerArray ({ .channels = 64, .headSize = 1, .kernelSizes = { 3 }, .dilations = { 1, 5 },
                                                     .activation = nam::test::leakyRelu (0.01f), .gating = GatingMode::GATED });
                          return nam::test::makeRandomWaveNet (1, { p }, std::nullopt, 5, 0.1f);
                      } });
    return cases;
}

// gtest calls this to print a case in failure messages, so the case shows by name instead of as a
// byte dump.
void PrintTo (const AllocationCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaveNetAllocation : public testing::TestWithParam<AllocationCase>
{
};
} // namespace

namespace
{
// Storing the allocated pointers into volatile globals keeps the compiler from removing the
// allocations measured below.
int* volatile escapedInt = nullptr;
float* volatile escapedData = nullptr;
} // namespace

// Without this the zero counts below would prove nothing.
TEST (AllocationCounter, SeesOperatorNewAndEigenAllocations)
{
    nam::test::CountAllocations counter;
    escapedInt = new int (3);
    // Reads the count so far and stops counting, so the delete that follows falls outside the
    // measurement.
    const long afterNew = nam::test::disarmAllocationCounter();
    delete escapedInt;

    // Counting is rearmed before the Eigen matrix, whose 64 by 64 buffer comes from the heap; stop
    // is then expected to report exactly that one allocation.
    nam::test::armAllocationCounter();
    Eigen::MatrixXf matrix (64, 64);
    escapedData = matrix.data();
    EXPECT_EQ (afterNew, 1);
    EXPECT_EQ (counter.stop(), 1);
}

TEST_P (WaveNetAllocation, ProcessAllocatesNothingAfterReset)
{
    const auto& param = GetParam();
    auto model = param.build();
    // All sizing happens here, and the buffers and pointer arrays are also made before the counter
    // starts.
    model->reset (48000.0, param.maxBlock);

    const int channels = model->getNumInputChannels();
    const int outputs = model->getNumOutputChannels();
    const auto frames = static_cast<std::size_t> (param.maxBlock);
    std::vector<std::vector<float>> in (static_cast<std::size_t> (channels));
    for (std::size_t c = 0; c < in.size(); ++c)
        in[c] = nam::test::randomSignal (frames, static_cast<std::uint32_t> (c + 1), 0.7f);
    std::vector<std::vector<float>> out (static_cast<std::size_t> (outputs), std::vector<float> (frames));
    std::vector<float*> inPointers, outPointers;
    for (auto& b : in)
        inPointers.push_back (b.data());
    for (auto& b : out)
        outPointers.push_back (b.data());

    // Block lengths of every size class, several times over so the rings
    // rewind at different positions.
    const int m = param.maxBlock;
    // For maxBlock 300 this gives 300, 1, 2, 3, 17, 150, 300, 5, 299, 64, 1, 300, 33, 101, 300.
    const std::vector<int> blocks { m, 1, 2, 3, 17, m / 2, m, 5, m - 1, 64, 1, m, 33, m / 3 + 1, m };

    nam::test::CountAllocations counter;
    for (int round = 0; round < 3; ++round)
        for (int n : blocks)
            model->process (inPointers.data(), outPointers.data(), std::clamp (n, 1, m));
    EXPECT_EQ (counter.stop(), 0);

    // Only the last block written stays in out, which is a full maxBlock-length block, so these
    // are the samples checked.
    for (const auto& channel : out)
        for (float v : channel)
            ASSERT_TRUE (std::isfinite (v));
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P (Models, WaveNetAllocation, testing::ValuesIn (allocationCases()),
                          [] (const testing::TestParamInfo<AllocationCase>& info) { return info.param.name; });
