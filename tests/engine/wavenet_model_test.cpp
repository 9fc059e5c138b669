/*
 * Tests the WaveNet engine end to end with gtest. It checks construction errors (exact message and
 * exception kind), exact weight counts, the order in which weights are read, receptive-field
 * sizes, the FiLM and gating math of a single layer, whole-model processing across arrays, heads
 * and condition models, and the input ring buffer. Parameterised suites start each case from a
 * default ModelSetup and change one thing, so each case isolates one rule. Whole-model tests call
 * setMaxBlockSize before processing, either directly or through runOnce, and `run` feeds signals
 * in blocks so that state carried between calls is tested.
 */
#include "engine/wavenet/conv.h"
#include "engine/wavenet/layer.h"
#include "engine/wavenet/wavenet.h"
#include "support/wavenet_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

using nam::activations::ActivationConfig;
using nam::activations::ActivationType;
using nam::test::ArrayShape;
using nam::test::makeLayerArray;
using nam::wavenet::FiLMParams;
using nam::wavenet::GatingMode;
using nam::wavenet::HeadParams;
using nam::wavenet::LayerArrayParams;
using nam::wavenet::WaveNet;

namespace
{
using Channels = std::vector<std::vector<float>>;

// A stand-in condition model: output c is level + c x input 0, so output 0 is
// a constant the test controls and output 1 follows the input.
class FakeCondition : public nam::DSP
{
public:
    // The base DSP is built at 48000 Hz. The warm-up length is only reported back to the model,
    // and the level is the constant added to every output channel.
    FakeCondition (int inputs, int outputs, int warmUpSamples = 0, float conditionLevel = 0.0f)
        : nam::DSP (inputs, outputs, 48000.0), warmUp (warmUpSamples), level (conditionLevel) {}

    // The receptive-field cases expect this value to replace the single sample a model without a
    // condition DSP counts. Warm-up 100 with a kernel-3 layer gives 100 + 2, and warm-up 0 gives
    // just 2.
    int getWarmUpSamples() override { return warmUp; }

    // Only input channel 0 is read, whatever the input count. For example, level 2 with input 0.5
    // gives outputs (2, 2.5), so channel 0 ignores the signal entirely.
    void process (float** inputs, float** outputs, int frames) override
    {
        for (int c = 0; c < getNumOutputChannels(); ++c)
            for (int t = 0; t < frames; ++t)
                outputs[c][t] = level + static_cast<float> (c) * inputs[0][t];
    }

    // Public so tests can read or change it after construction; returned unchanged by
    // getWarmUpSamples.
    int warmUp;
    // Added to every output; with index 0 it is the whole of output channel 0.
    float level;
};

// Passes head.has_value() as the with_head flag, so the flag and the head configuration always
// agree here. The other arguments are fixed at 1.0 and 48000 Hz.
std::unique_ptr<WaveNet> build (int inChannels, const std::vector<LayerArrayParams>& arrays, const std::vector<float>& weights,
                                const std::optional<HeadParams>& head = std::nullopt,
                                std::unique_ptr<nam::DSP> condition = nullptr)
{
    // The condition DSP is moved in, so the caller's pointer is empty afterwards and the model
    // owns it.
    return std::make_unique<WaveNet> (inChannels, arrays, 1.0f, head.has_value(), head, weights, std::move (condition), 48000.0);
}

// Runs the input through the model in blocks whose lengths cycle through blockSizes.
Channels run (nam::DSP& model, const Channels& input, const std::vector<int>& blockSizes)
{
    // The frame count comes from the first input channel; every channel is taken to have that many
    // samples.
    const std::size_t frames = input.front().size();
    // One zero-filled vector per model output channel, each as long as the input.
    Channels output (static_cast<std::size_t> (model.getNumOutputChannels()), std::vector<float> (frames));
    std::size_t done = 0;
    // Block sizes are used in turn, wrapping around, until every frame is processed.
    for (std::size_t b = 0; done < frames; ++b)
    {
        // The last block is cut to the frames left. For example, 211 frames with sizes {16} give
        // 13 blocks of 16 and a final block of 3.
        const auto n = std::min (frames - done, static_cast<std::size_t> (blockSizes[b % blockSizes.size()]));
        // The pointers are offset by `done`, so each call sees only its own slice of every
        // channel.
        std::vector<float*> in, out;
        for (const auto& channel : input)
            in.push_back (const_cast<float*> (channel.data()) + done);
        for (auto& channel : output)
            out.push_back (channel.data() + done);
        // Model state carries over between calls. Splitting the signal into blocks must therefore
        // give the same output as one pass, which the ring-end test relies on.
        model.process (in.data(), out.data(), static_cast<int> (n));
        done += n;
    }
    return output;
}

// Processes the whole signal as one block after setting the maximum block size to its length. Per
// the history test below, setting the block size clears the history, so each call starts from a
// fresh state.
Channels runOnce (nam::DSP& model, const std::vector<float>& mono)
{
    model.setMaxBlockSize (static_cast<int> (mono.size()));
    return run (model, { mono }, { static_cast<int> (mono.size()) });
}

// ASSERT_EQ returns from this helper on a length mismatch rather than indexing out of range. The
// remaining per-frame checks report the frame index.
void expectNear (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance = 1e-5f)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "at frame " << i;
}

// Joins weight segments in the order the model reads them, so each test can spell its weight
// vector as named parts.
std::vector<float> concat (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

// Builds an activation configuration from a type alone, for layers and heads that need nothing
// else.
ActivationConfig activation (ActivationType type)
{
    return ActivationConfig::fromType (type);
}

// One input channel, one channel per layer, kernel 1, layer1x1 active: the
// smallest model; its weights are rechannel, conv (w, b), mixin, layer1x1
// (w, b), head rechannel, head_scale.
LayerArrayParams minimalArray()
{
    // Gives 8 weights in all, as the Minimal weight-count case checks.
    return makeLayerArray ({ .activation = nam::test::identityActivation() });
}
} // namespace

//==============================================================================
// Construction checks.

namespace
{
// Defaults describe a valid minimal model: one input channel, one minimal array, no head, no
// condition DSP. Because it holds a unique_ptr it can only be moved, so the factories below return
// it by value.
struct ModelSetup
{
    int inChannels = 1;
    std::vector<LayerArrayParams> arrays { minimalArray() };
    // Kept apart from `head` so that a flag without a configuration, and a configuration without
    // the flag, can both be tested.
    bool withHead = false;
    std::optional<HeadParams> head;
    // Moved into the model on construction, leaving this member empty.
    std::unique_ptr<nam::DSP> condition;
};

struct ConstructionErrorCase
{
    std::string name;
    // Applied to a fresh default setup, so each case changes only what it names.
    std::function<void (ModelSetup&)> change;
    bool invalidArgument; // else std::runtime_error
    // Compared character for character with what(), newlines included.
    std::string message;
};

// Field order of HeadParams is input width, inner channels, output width, one kernel size per
// stage, then activation. The activation defaults to tanh.
HeadParams headParams (int in, int channels, int out, std::vector<int> kernels, ActivationType type = ActivationType::Tanh)
{
    return { in, channels, out, std::move (kernels), activation (type) };
}

const std::vector<ConstructionErrorCase>& constructionErrorCases()
{
    // Built once and returned by reference; ValuesIn copies the cases into the suite.
    static const std::vector<ConstructionErrorCase> cases {
        { "NoLayerArrays", [] (ModelSetup& s) { s.arrays.clear(); }, false, "WaveNet requires at least one layer array" },
        { "NoInputChannels", [] (ModelSetup& s) { s.inChannels = 0; }, false, "Channel counts must be positive" },
        { "ConditionModelInputs", [] (ModelSetup& s) { s.condition = std::make_unique<FakeCondition> (2, 1); }, false,
          "input channels of WaveNet (1) don't match input channels of condition DSP (2!\n" },
        { "WithHeadButNoHead", [] (ModelSetup& s) { s.withHead = true; }, false,
          "WaveNet: with_head is true but head configuration is missing" },
        { "HeadInChannels",
          [] (ModelSetup& s) {
              // A head that takes 2 channels, against the minimal array's head_size of 1.
              s.withHead = true;
              s.head = headParams (2, 2, 1, { 1 });
          },
          false, "WaveNet head in_channels (2) must match last layer array head_size (1)" },
        { "HeadKernelSizesEmpty",
          [] (ModelSetup& s) {
              // No stages at all.
              s.withHead = true;
              s.head = headParams (1, 2, 1, {});
          },
          false, "WaveNet Head: kernel_sizes must be non-empty" },
        { "HeadKernelSizeZero",
          [] (ModelSetup& s) {
              // The first stage is valid and the second has kernel size 0, so every entry is
              // checked.
              s.withHead = true;
              s.head = headParams (1, 2, 1, { 2, 0 });
          },
          false, "WaveNet Head: kernel_sizes entries must be >= 1" },
        { "HeadActivationUnknown",
          [] (ModelSetup& s) {
              // An enumerator value outside the types the post-stack head accepts.
              s.withHead = true;
              s.head = headParams (1, 2, 1, { 2 }, static_cast<ActivationType> (42));
          },
          false, "WaveNet Head: unsupported activation for post-stack head" },
        { "HeadWithoutWithHead", [] (ModelSetup& s) { s.head = headParams (1, 2, 1, { 1 }); }, false,
          "WaveNet: head configuration provided but with_head is false" },
        { "HeadCheckedBeforeLayerArrays",
          [] (ModelSetup& s) {
              // Both a missing head configuration and an invalid input group count. The expected
              // message is the head one, so head checks run before layer-array checks.
              s.withHead = true;
              s.arrays[0].groups_input = 2;
          },
          false, "WaveNet: with_head is true but head configuration is missing" },
        { "ConditionSizeOfSecondArray",
          [] (ModelSetup& s) {
              // The condition DSP has 2 outputs. Array 0 asks for 2 and passes, while array 1 asks
              // for 3, so the error names layer 1.
              s.condition = std::make_unique<FakeCondition> (1, 2);
              s.arrays = { makeLayerArray ({ .conditionSize = 2 }), makeLayerArray ({ .conditionSize = 3 }) };
          },
          false, "condition_size of layer 1 (3) doesn't match output channels of condition DSP (2!\n" },
        { "BottleneckWithoutLayer1x1",
          [] (ModelSetup& s) {
              // Without layer1x1 the layer output is the residual itself, so the bottleneck must
              // equal channels. This case expects std::invalid_argument.
              s.arrays = { makeLayerArray ({ .channels = 2, .bottleneck = 1 }) };
              s.arrays[0].layer1x1.active = false;
          },
          true, "When layer1x1.active is false, bottleneck (1) must equal channels (2)" },
        { "Layer1x1PostFilmWithoutLayer1x1",
          [] (ModelSetup& s) {
              // FiLMParams here reads as active, shift, groups; enabling the FiLM after an
              // inactive layer1x1 is rejected.
              s.arrays[0].layer1x1.active = false;
              s.arrays[0].layer1x1_post_film = { true, true, 1 };
          },
          true, "layer1x1_post_film cannot be active when layer1x1 is not active" },
        { "Head1x1PostFilmWithoutHead1x1", [] (ModelSetup& s) { s.arrays[0].head1x1_post_film = { true, false, 1 }; }, true,
          "Do not use post-head 1x1 FiLM if there is no head 1x1" },
        { "GatingWithoutBottleneck",
          [] (ModelSetup& s) {
              // Gating with a bottleneck of 0 fails inside the gating activation, which reports
              // the error.
              s.arrays[0].gating_modes = { GatingMode::GATED };
              s.arrays[0].bottleneck = 0;
          },
          true, "GatingActivation: number of input channels must be positive" },
        { "ConvInputsNotDivisible",
          [] (ModelSetup& s) {
              // Input grouping splits 3 channels into 2 groups, which fails the divisibility check
              // for the conv inputs.
              s.arrays = { makeLayerArray ({ .channels = 3 }) };
              s.arrays[0].groups_input = 2;
          },
          false, "in_channels (3) must be divisible by numGroups (2)" },
        { "ConvOutputsNotDivisible",
          [] (ModelSetup& s) {
              // With bottleneck 3 the conv has 3 outputs, which 2 groups cannot divide even though
              // 2 input channels can.
              s.arrays = { makeLayerArray ({ .channels = 2, .bottleneck = 3 }) };
              s.arrays[0].groups_input = 2;
          },
          false, "out_channels (3) must be divisible by numGroups (2)" },
        { "FilmGroupsNotDividingCondition", [] (ModelSetup& s) { s.arrays[0].conv_pre_film = { true, true, 2 }; }, false,
          "in_channels (1) must be divisible by numGroups (2)" },
        { "ChannelsAgainstPrecedingHeadSize",
          [] (ModelSetup& s) {
              // Array 1 has 3 channels, but array 0's head_size is 2; array 1's input_size of 2
              // matches array 0's channels.
              s.arrays = { makeLayerArray ({ .channels = 2, .headSize = 2 }),
                           makeLayerArray ({ .inputSize = 2, .channels = 3 }) };
          },
          false, "channels of layer 1 (3) doesn't match head_size of preceding layer (2!\n" },
        { "FirstInputSize", [] (ModelSetup& s) { s.arrays[0].input_size = 2; }, false,
          "WaveNet: input_size of layer array 0 (2) must equal in_channels (1)" },
        { "LaterInputSize",
          [] (ModelSetup& s) {
              // Here the channels rule passes (3 against head_size 3), but array 1's input_size 3
              // differs from array 0's 2 channels, so the input-size rule fails on its own.
              s.arrays = { makeLayerArray ({ .channels = 2, .headSize = 3 }),
                           makeLayerArray ({ .inputSize = 3, .channels = 3 }) };
          },
          false, "WaveNet: input_size of layer array 1 (3) must equal channels of layer array 0 (2)" },
        { "LaterHeadInputWidth",
          [] (ModelSetup& s) {
              // Channels and input sizes all agree, so only the head input width of array 1 is
              // wrong.
              s.arrays = { makeLayerArray ({ .channels = 2, .headSize = 2 }),
                           makeLayerArray ({ .inputSize = 2, .channels = 2 }) };
              // This head1x1 setting gives array 1 a head input width of 3, against array 0's
              // head_size of 2.
              s.arrays[1].head1x1 = { true, 3, 1 };
          },
          false, "WaveNet: head input width of layer array 1 (3) must equal head_size of layer array 0 (2)" },
        { "ConditionSizeWithoutConditionModel", [] (ModelSetup& s) { s.arrays[0].condition_size = 2; }, false,
          "WaveNet: condition_size of layer array 0 (2) must equal in_channels (1) without a condition DSP" },
    };
    // Each case name becomes the test name, so names must be unique and valid as identifiers.
    return cases;
}

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo (const ConstructionErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaveNetConstructionError : public testing::TestWithParam<ConstructionErrorCase>
{
};
} // namespace

TEST_P (WaveNetConstructionError, ThrowsTheExactMessageAndKind)
{
    const auto& param = GetParam();
    // A fresh default per case, because the setup's condition DSP is consumed by construction.
    ModelSetup setup;
    param.change (setup);
    try
    {
        // An empty weight vector is passed. Every expected message is a configuration error rather
        // than a weight mismatch, so configuration checks come before weights are loaded.
        WaveNet model (setup.inChannels, setup.arrays, 1.0f, setup.withHead, setup.head, {}, std::move (setup.condition), 48000.0);
        // Reached only if construction did not throw.
        FAIL() << "constructed";
    }
    catch (const std::exception& e)
    {
        EXPECT_EQ (std::string (e.what()), param.message);
        // std::invalid_argument derives from std::logic_error, not std::runtime_error, so the two
        // casts tell the kinds apart. The dynamic type name is printed on failure.
        if (param.invalidArgument)
            EXPECT_NE (dynamic_cast<const std::invalid_argument*> (&e), nullptr) << typeid (e).name();
        else
            EXPECT_NE (dynamic_cast<const std::runtime_error*> (&e), nullptr) << typeid (e).name();
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, WaveNetConstructionError, testing::ValuesIn (constructionErrorCases()),
                          [] (const testing::TestParamInfo<ConstructionErrorCase>& info) { return info.param.name; });

//==============================================================================
// Weight counts.

namespace
{
struct WeightCountCase
{
    std::string name;
    // A factory rather than a value, since each construction consumes a ModelSetup's condition DSP
    // and the test builds four models per case.
    std::function<ModelSetup()> setup;
    // Totals are checked against the listed parts, for example 4 + 48 + 8 + 8 + 20 + 9 + 1 = 98
    // for the gated case.
    std::size_t expected; // worked out by hand from the layout
};

const std::vector<WeightCountCase>& weightCountCases()
{
    // Each count includes the trailing head-scale weight.
    static const std::vector<WeightCountCase> cases {
        // rechannel 1, conv 1 + bias 1, mixin 1, layer1x1 1 + bias 1, head 1, head_scale 1.
        { "Minimal", [] { return ModelSetup {}; }, 8 },
        // rechannel 4; conv 8 x 4 / 2 groups x 3 taps + 8 bias; mixin 8; layer1x1 16 + 4; head 4 x 2 taps + 1; scale.
        { "GatedGroupedWithHeadTaps",
          [] {
              ModelSetup s;
              // Gating doubles the conv outputs to 8, so the grouped conv has 8 x 4 / 2 weights
              // per tap.
              s.arrays = { makeLayerArray ({ .channels = 4, .headKernelSize = 2, .headBias = true, .kernelSizes = { 3 },
                                             .gating = GatingMode::GATED }) };
              s.arrays[0].groups_input = 2;
              return s;
          },
          98 },
        // rechannel 2; conv 4 + 2; mixin 2; layer1x1 4 + 2; head1x1 6 + 3; FiLMs: conv_pre (shift) 4 + 4,
        // activation_post (no shift) 2 + 2, layer1x1_post (shift) 4 + 4, head1x1_post (shift) 6 + 6;
        // head rechannel 3; scale.
        { "FilmsAndHead1x1",
          [] {
              ModelSetup s;
              s.arrays = { makeLayerArray ({ .channels = 2 }) };
              // Four FiLMs at once. Those with shift double their conditioning outputs and biases,
              // which is why activation_post costs 2 + 2 while the others cost twice their width.
              auto& p = s.arrays[0];
              p.head1x1 = { true, 3, 1 };
              p.conv_pre_film = { true, true, 1 };
              p.activation_post_film = { true, false, 1 };
              p.layer1x1_post_film = { true, true, 1 };
              p.head1x1_post_film = { true, true, 1 };
              return s;
          },
          61 },
        // The minimal 7 + stage 0 (1 -> 2, 2 taps) 4 + 2 + stage 1 (2 -> 1, 3 taps) 6 + 1 + scale.
        { "PostStackHead",
          [] {
              ModelSetup s;
              s.withHead = true;
              // Two head stages, 1 to 2 with kernel 2 and 2 to 1 with kernel 3, each with a bias
              // per output.
              s.head = headParams (1, 2, 1, { 2, 3 });
              return s;
          },
          21 },
        // rechannel 3; depthwise conv 3 channels x 2 taps + 3; mixin 3; layer1x1 9 + 3; head 3; scale.
        { "DepthwiseConv",
          [] {
              ModelSetup s;
              s.arrays = { makeLayerArray ({ .channels = 3, .kernelSizes = { 2 } }) };
              // groups_input equal to channels makes the conv depthwise: 3 weights per tap instead
              // of 9, which saves 12 against the next case.
              s.arrays[0].groups_input = 3;
              return s;
          },
          31 },
        // The same with groups 1: a full 3 x 3 matrix per tap.
        { "FullConvOfSameWidth", [] {
              ModelSetup s;
              s.arrays = { makeLayerArray ({ .channels = 3, .kernelSizes = { 2 } }) };
              return s;
          },
          43 },
    };
    return cases;
}

void PrintTo (const WeightCountCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaveNetWeightCount : public testing::TestWithParam<WeightCountCase>
{
};

// Returns the empty string when the model loads, otherwise what() of the runtime_error. Any other
// exception type escapes and fails the test. Every weight is 0.1, and only the count matters.
std::string constructionError (ModelSetup setup, std::size_t weightCount)
{
    try
    {
        WaveNet model (setup.inChannels, setup.arrays, 1.0f, setup.withHead, setup.head, std::vector<float> (weightCount, 0.1f),
                       std::move (setup.condition), 48000.0);
        return "";
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
}
} // namespace

TEST_P (WaveNetWeightCount, ExactCountLoadsAndOthersNameTheCounts)
{
    const auto& param = GetParam();
    // The listed count must load exactly. One more, one less and none must each fail with its own
    // message.
    const std::size_t n = param.expected;
    // param.setup() is called anew for each construction because each one consumes the setup.
    EXPECT_EQ (constructionError (param.setup(), n), "");
    // Surplus is reported after loading: the message gives how many were assigned (n) and how many
    // were given (n + 1).
    EXPECT_EQ (constructionError (param.setup(), n + 1),
               "Weight mismatch: assigned " + std::to_string (n) + " weights, but " + std::to_string (n + 1) + " were provided.");
    // A shortfall is reported without the expected total, only the number provided.
    EXPECT_EQ (constructionError (param.setup(), n - 1),
               "Weight mismatch: provided " + std::to_string (n - 1) + " weights, but the model expects more.");
    EXPECT_EQ (constructionError (param.setup(), 0), "Weight mismatch: provided 0 weights, but the model expects more.");
}

INSTANTIATE_TEST_SUITE_P (Cases, WaveNetWeightCount, testing::ValuesIn (weightCountCases()),
                          [] (const testing::TestParamInfo<WeightCountCase>& info) { return info.param.name; });

//==============================================================================
// Weight layout, shown by the outputs of tiny models with hand-set weights.

TEST (WaveNetWeightLayout, DepthwiseReadsOneWeightPerChannelPerTapAndFullReadsRowsColumnsTaps)
{
    // Rechannel x -> (x, 2x); one layer with 2 taps (tap 0 the older); identity
    // activation; no head1x1, so the head sums both z rows.
    auto shape = ArrayShape { .channels = 2, .kernelSizes = { 2 }, .activation = nam::test::identityActivation() };
    // A single unit sample, so each output frame shows one tap weight: frame 0 the newest tap,
    // frame 1 the older one.
    const std::vector<float> impulse { 1.0f, 0.0f, 0.0f, 0.0f };
    // All six layer1x1 values (a 2 x 2 matrix and 2 biases) are zero; that path does not reach the
    // head, whose weights (1, 1) sum the two z rows.
    const std::vector<float> rechannel { 1.0f, 2.0f }, mixin { 0.0f, 0.0f }, layer1x1 (6, 0.0f), head { 1.0f, 1.0f },
        scale { 1.0f };

    struct Case
    {
        std::string name;
        int groups;
        // Depthwise reads 2 channels x 2 taps; the full case reads 2 rows x 2 columns x 2 taps.
        std::vector<float> conv; // then two zero biases
        std::vector<float> expected;
    };
    // Frames 2 and 3 are zero because the kernel reaches back only one sample.
    const std::vector<Case> cases {
        // Channel 0 taps (3, 5), channel 1 taps (7, 11): z0 = (5, 3), z1 = 2 x (11, 7).
        { "Depthwise", 2, { 3, 5, 7, 11 }, { 27, 17, 0, 0 } },
        // Row 0: (3, 5) from channel 0 and (13, 17) from channel 1; row 1: (19, 23) and (7, 11).
        // z0 = (5 + 2 x 17, 3 + 2 x 13), z1 = (23 + 2 x 11, 19 + 2 x 7).
        { "FullMatrix", 1, { 3, 5, 13, 17, 19, 23, 7, 11 }, { 84, 62, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto params = makeLayerArray (shape);
        // With 2 channels, 2 groups means one channel per group, which the model treats as
        // depthwise.
        params.groups_input = c.groups;
        // The weights are read in this order: rechannel, conv weights, conv biases, mixin,
        // layer1x1, head, scale.
        auto model = build (1, { params }, concat ({ rechannel, c.conv, { 0.0f, 0.0f }, mixin, layer1x1, head, scale }));
        // Depthwise is chosen only when groups equal the channel count.
        EXPECT_EQ (model->getLayerArrays()[0].getLayers()[0].getConv().isDepthwise(), c.groups == 2);
        expectNear (runOnce (*model, impulse)[0], c.expected);
    }
}

TEST (WaveNetWeightLayout, GroupedPointwiseFillsDiagonalBlocksRowByRow)
{
    struct Case
    {
        std::string name;
        int in, out, groups;
        // Each group holds (out / groups) x (in / groups) weights, row by row, and one bias per
        // output follows.
        std::vector<float> weights; // matrix part, then the bias
        std::vector<float> input;
        std::vector<float> expected;
    };
    // TwoGroups traced: output 0 = 1 x 1 + 2 x 10 + 0.5 = 21.5, output 3 = 7 x 100 + 8 x 1000 - 1
    // = 8699.
    const std::vector<Case> cases {
        // Group 0 maps inputs 0, 1 to outputs 0, 1 with rows (1, 2) and (3, 4); group 1 inputs 2, 3 with (5, 6), (7, 8).
        { "TwoGroups", 4, 4, 2, { 1, 2, 3, 4, 5, 6, 7, 8, 0.5f, 0, 0, -1 }, { 1, 10, 100, 1000 }, { 21.5f, 43, 6500, 8699 } },
        // in = out = groups: one weight per channel.
        { "Depthwise", 3, 3, 3, { 2, 3, 4, 0, 1, 0 }, { 1, 10, 100 }, { 2, 31, 400 } },
        // Full 2 x 3 matrix, row by row.
        { "Full", 3, 2, 1, { 1, 2, 3, 4, 5, 6, 0, 0 }, { 1, 10, 100 }, { 321, 654 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        nam::wavenet::PointwiseConv conv (c.in, c.out, true, c.groups);
        // Grouping shrinks the matrix to its diagonal blocks, so the count checks the group
        // arithmetic before any output.
        ASSERT_EQ (conv.getNumWeights(), c.weights.size());
        auto cursor = c.weights.cbegin();
        // The weights are read from the iterator starting at the first element.
        conv.setWeights (cursor);
        // Buffers are sized for the single frame processed below; this must happen before process.
        conv.setMaxBufferSize (1);
        // The input values become one column, one row per input channel.
        const Eigen::MatrixXf input = Eigen::Map<const Eigen::VectorXf> (c.input.data(), c.in);
        conv.process (input, 1);
        for (int r = 0; r < c.out; ++r)
            EXPECT_FLOAT_EQ (conv.getOutput() (r, 0), c.expected[static_cast<std::size_t> (r)]) << "row " << r;
    }
}

TEST (WaveNetWeightLayout, HeadScaleIsTheLastWeightNotTheConfiguredValue)
{
    // A configuration with one minimal array and no head.
    nam::wavenet::WaveNetConfig config;
    config.layer_array_params = { minimalArray() };
    // The configured scale of 100 is expected to be ignored in favour of the last weight.
    config.head_scale = 100.0f;
    // x -> conv (1 x x) -> z = x -> head (1 x z) -> scale.
    auto model = config.create ({ 1, 1, 0, 0, 0, 0, 1, 0.25f }, 48000.0);
    // create returns a base-class pointer; the cast reaches WaveNet's accessors.
    auto& waveNet = dynamic_cast<WaveNet&> (*model);
    EXPECT_EQ (waveNet.getHeadScale(), 0.25f);
    expectNear (runOnce (*model, { 1.0f, -2.0f, 0.5f })[0], { 0.25f, -0.5f, 0.125f });
}

TEST (WaveNetCreate, TakesOverConditionModelAndHead)
{
    nam::wavenet::WaveNetConfig config;
    // The layer takes a 2-row condition, matching the condition DSP's outputs.
    config.layer_array_params = { makeLayerArray ({ .conditionSize = 2, .activation = nam::test::identityActivation() }) };
    config.condition_dsp = std::make_unique<FakeCondition> (1, 2);
    config.with_head = true;
    config.head_config = headParams (1, 2, 3, { 1 });

    // rechannel 1, conv 2, mixin 2, layer1x1 2, head rechannel 1, head stage 1 -> 3 with bias 6, scale 1.
    auto model = config.create (std::vector<float> (15, 0.1f), 44100.0);
    // create moves both the condition DSP and the head configuration out of the config, leaving
    // them empty.
    EXPECT_EQ (config.condition_dsp, nullptr);
    EXPECT_FALSE (config.head_config.has_value());
    // The head's output width of 3 becomes the model's output count.
    EXPECT_EQ (model->getNumOutputChannels(), 3);
    EXPECT_EQ (model->getExpectedSampleRate(), 44100.0);
    EXPECT_NE (dynamic_cast<WaveNet&> (*model).getConditionDsp(), nullptr);
}

TEST (WaveNetConditionModel, FollowsSizingAndWarmUpFlag)
{
    auto array = makeLayerArray ({ .conditionSize = 2 });
    // Nine weights: rechannel 1, conv 2, mixin 2, layer1x1 2, head 1, scale 1.
    auto model = build (1, { array }, std::vector<float> (9, 0.1f), std::nullopt, std::make_unique<FakeCondition> (1, 2));
    const nam::DSP& condition = *model->getConditionDsp();

    // The block size is passed on to the condition DSP.
    model->setMaxBlockSize (64);
    EXPECT_EQ (condition.getMaxBlockSize(), 64);
    // Both values are tried, so a flag that happens to default to one value cannot pass by
    // accident.
    for (bool flag : { false, true })
    {
        model->setWarmUpOnReset (flag);
        EXPECT_EQ (condition.getWarmUpOnReset(), flag);
        EXPECT_EQ (model->getWarmUpOnReset(), flag);
    }
}

//==============================================================================
// Receptive field (warm-up length).

TEST (WaveNetReceptiveField, SumsEveryConvolutionsReachPlusTheConditionModels)
{
    struct Case
    {
        std::string name;
        std::function<ModelSetup()> setup;
        int expected;
    };
    // Each conv adds (kernel - 1) x dilation samples and a head kernel adds kernel - 1. Without a
    // condition DSP one sample is added, and with a condition DSP its warm-up is added instead.
    const std::vector<Case> cases {
        { "Minimal", [] { return ModelSetup {}; }, 1 },
        { "Dilations",
          [] {
              ModelSetup s;
              s.arrays = { makeLayerArray ({ .kernelSizes = { 3 }, .dilations = { 1, 2, 4 } }) };
              return s;
          },
          1 + 2 * 7 },
        { "HeadKernel",
          [] {
              ModelSetup s;
              s.arrays = { makeLayerArray ({ .headKernelSize = 4, .kernelSizes = { 3 }, .dilations = { 1, 2, 4 } }) };
              return s;
          },
          1 + 2 * 7 + 3 },
        { "TwoArraysMixedKernels",
          [] {
              ModelSetup s;
              s.arrays = { makeLayerArray ({ .kernelSizes = { 2, 5 }, .dilations = { 1, 8 } }),
                           makeLayerArray ({ .headKernelSize = 2, .kernelSizes = { 3 }, .dilations = { 3 } }) };
              return s;
          },
          1 + (1 + 4 * 8) + (2 * 3 + 1) },
        { "PostStackHead",
          [] {
              ModelSetup s;
              s.withHead = true;
              s.head = headParams (1, 2, 1, { 2, 5 });
              return s;
          },
          1 + 1 + 4 },
        { "ConditionModelReplacesTheOne",
          [] {
              ModelSetup s;
              s.condition = std::make_unique<FakeCondition> (1, 1, 100);
              s.arrays = { makeLayerArray ({ .kernelSizes = { 3 } }) };
              return s;
          },
          100 + 2 },
        { "ConditionModelWithoutWarmUp",
          [] {
              ModelSetup s;
              s.condition = std::make_unique<FakeCondition> (1, 1, 0);
              s.arrays = { makeLayerArray ({ .kernelSizes = { 3 } }) };
              return s;
          },
          2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = c.setup();
        // The weights are sized by countWeights for the setup's arrays and head, so construction
        // succeeds and only the warm-up is tested.
        const auto weights = nam::test::randomWeights (nam::test::countWeights (s.arrays, s.head), 1, 0.1f);
        WaveNet model (s.inChannels, s.arrays, 1.0f, s.withHead, s.head, weights, std::move (s.condition), 48000.0);
        EXPECT_EQ (model.getWarmUpSamples(), c.expected);
    }
}

//==============================================================================
// Layers: FiLM positions and gating modes, on one channel with hand-set weights.

namespace
{
struct LayerCase
{
    std::string name;
    GatingMode mode;
    bool head1x1;
    // Pointer to the one FiLM member to enable; a null pointer leaves every FiLM off.
    FiLMParams LayerArrayParams::*film; // null: no FiLM
    // With shift, the FiLM conditioning has a second output row that is added as an offset.
    bool shift;
    float input;
    // The expected head output and residual output of every frame, worked out by hand as the
    // comments in layerCases show.
    float expectedHead;
    float expectedOutput;
};

// Weights of the one-channel layer: conv 2 (bias 0.1; in gated and blended
// modes the gate row has weight 0 and bias ln 3, so the gate is sigmoid(ln 3) =
// 0.75), mixin -1 (gate row 0), layer1x1 3 (bias 0), head1x1 1 (bias 0.25).
// A FiLM's conditioning gives scale -2 and, with shift, offset 0.3 from the
// condition 0.5. Activation: leaky ReLU of slope 0.1.
std::vector<float> layerWeights (const LayerCase& c)
{
    const bool gate = c.mode != GatingMode::NONE;
    // In gated and blended modes the conv and mixin have two output rows, primary and gate. Their
    // weights come first, then the biases: {2, 0} then {0.1, ln 3}, with mixin {-1, 0}.
    std::vector<float> w = gate ? std::vector<float> { 2, 0, 0.1f, std::log (3.0f), -1, 0 } : std::vector<float> { 2, 0.1f, -1 };
    // layer1x1 weight 3 and bias 0, so the residual output is input + 3 x head.
    w.insert (w.end(), { 3, 0 });
    if (c.head1x1)
        w.insert (w.end(), { 1, 0.25f });
    if (c.film != nullptr)
        w.insert (w.end(), c.shift ? std::initializer_list<float> { -4, 0, 0, 0.3f } : std::initializer_list<float> { -4, 0 });
    return w;
}

const std::vector<LayerCase>& layerCases()
{
    using P = LayerArrayParams;
    // Short names keep the case table readable.
    constexpr auto none = GatingMode::NONE;
    constexpr auto gated = GatingMode::GATED;
    constexpr auto blended = GatingMode::BLENDED;
    // Mode none, input 0.5, condition 0.5: z = 2 x 0.5 + 0.1 - 0.5 = 0.6, head = z, output = 0.5 + 3 x head.
    // Gated and blended, input -0.5: a = -1.4, primary(a) = -0.14, gate 0.75:
    // gated A = -0.105, blended A = 0.25 x -1.4 + 0.75 x -0.14 = -0.455.
    static const std::vector<LayerCase> cases {
        { "NoFilm", none, false, nullptr, false, 0.5f, 0.6f, 2.3f },
        // conv input -2 x 0.5 + 0.3 = -0.7, z = -1.4 + 0.1 - 0.5 = -1.8.
        { "ConvPreFilm", none, false, &P::conv_pre_film, true, 0.5f, -0.18f, -0.04f },
        // conv output 1.1 -> -1.9, z = -2.4.
        { "ConvPostFilm", none, false, &P::conv_post_film, true, 0.5f, -0.24f, -0.22f },
        // mixin input -0.7 -> mixin 0.7, z = 1.8.
        { "InputMixinPreFilm", none, false, &P::input_mixin_pre_film, true, 0.5f, 1.8f, 5.9f },
        // mixin -0.5 -> 1.3, z = 2.4.
        { "InputMixinPostFilm", none, false, &P::input_mixin_post_film, true, 0.5f, 2.4f, 7.7f },
        // z 0.6 -> -0.9 before the activation.
        { "ActivationPreFilm", none, false, &P::activation_pre_film, true, 0.5f, -0.09f, 0.23f },
        // activation output 0.6 -> -0.9, which is also the head output (z itself).
        { "ActivationPostFilm", none, false, &P::activation_post_film, true, 0.5f, -0.9f, -2.2f },
        { "ActivationPostFilmWithoutShift", none, false, &P::activation_post_film, false, 0.5f, -1.2f, -3.1f },
        // layer1x1 output 1.8 -> -3.3; the head is untouched.
        { "Layer1x1PostFilm", none, false, &P::layer1x1_post_film, true, 0.5f, 0.6f, -2.8f },
        { "Head1x1", none, true, nullptr, false, 0.5f, 0.85f, 2.3f },
        // head1x1 output 0.85 -> -1.4.
        { "Head1x1PostFilm", none, true, &P::head1x1_post_film, true, 0.5f, -1.4f, 2.3f },

        { "Gated", gated, false, nullptr, false, -0.5f, -0.105f, -0.815f },
        { "Blended", blended, false, nullptr, false, -0.5f, -0.455f, -1.865f },
        // A -> 0.51, feeding both the head and layer1x1.
        { "GatedActivationPostFilm", gated, false, &P::activation_post_film, true, -0.5f, 0.51f, 1.03f },
        // layer1x1 output -0.315 -> 0.93: applied in gated layers too.
        { "GatedLayer1x1PostFilm", gated, false, &P::layer1x1_post_film, true, -0.5f, -0.105f, 0.43f },
        // layer1x1 output -1.365 -> 3.03.
        { "BlendedLayer1x1PostFilm", blended, false, &P::layer1x1_post_film, true, -0.5f, -0.455f, 2.53f },
        { "GatedHead1x1", gated, true, nullptr, false, -0.5f, 0.145f, -0.815f },
    };
    return cases;
}

void PrintTo (const LayerCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaveNetLayer : public testing::TestWithParam<LayerCase>
{
};
} // namespace

TEST_P (WaveNetLayer, HandComputedHeadAndResidualOutputs)
{
    const auto& c = GetParam();
    // Leaky ReLU with slope 0.1; the gating mode comes from the case.
    auto array = makeLayerArray ({ .activation = nam::test::leakyRelu (0.1f), .gating = c.mode });
    if (c.head1x1)
        array.head1x1 = { true, 1, 1 };
    if (c.film != nullptr)
        array.*(c.film) = { true, c.shift, 1 };

    // Builds layer 0 of the array on its own, without the rest of the model.
    nam::wavenet::Layer layer (nam::wavenet::LayerParams (array, 0));
    const auto weights = layerWeights (c);
    // The hand-written weight list must match the layer's count exactly, or the cursor would read
    // the wrong values.
    ASSERT_EQ (layer.getNumWeights(), weights.size());
    auto cursor = weights.cbegin();
    layer.setWeights (cursor);
    // Room for 4 frames, more than the 3 processed.
    layer.setMaxBufferSize (4);
    // Only ungated layers without head1x1 hand out z itself as the head output.
    EXPECT_EQ (layer.headOutputIsZ(), c.mode == GatingMode::NONE && ! c.head1x1);

    // Three frames of the same values: the kernel has one tap, so every frame is alike.
    const Eigen::MatrixXf input = Eigen::MatrixXf::Constant (1, 4, c.input);
    // The condition is 0.5 in every case, which the FiLM values and the mixin term depend on.
    const Eigen::MatrixXf condition = Eigen::MatrixXf::Constant (1, 4, 0.5f);
    // Processes 3 of the 4 buffered columns, so fewer frames than the buffer size must work.
    layer.process (input, condition, 3);
    for (int t = 0; t < 3; ++t)
    {
        EXPECT_NEAR (layer.getHeadOutput() (0, t), c.expectedHead, 1e-5f);
        EXPECT_NEAR (layer.getOutput() (0, t), c.expectedOutput, 1e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, WaveNetLayer, testing::ValuesIn (layerCases()),
                          [] (const testing::TestParamInfo<LayerCase>& info) { return info.param.name; });

TEST (WaveNetLayerResidual, WithoutLayer1x1TheInputPassesOnUnchangedInEveryMode)
{
    for (auto mode : { GatingMode::NONE, GatingMode::GATED, GatingMode::BLENDED })
    {
        SCOPED_TRACE (static_cast<int> (mode));
        // The condition has 2 rows while the layer has 3 channels, and kernel 2 with dilation 2
        // reaches back through history.
        auto array = makeLayerArray ({ .conditionSize = 2, .channels = 3, .kernelSizes = { 2 }, .dilations = { 2 }, .gating = mode });
        array.layer1x1.active = false;
        nam::wavenet::Layer layer (nam::wavenet::LayerParams (array, 0));
        // Random nonzero weights, so a residual equal to the input cannot come from zeroed paths.
        const auto weights = nam::test::randomWeights (layer.getNumWeights(), 9, 0.5f);
        auto cursor = weights.cbegin();
        layer.setWeights (cursor);
        layer.setMaxBufferSize (8);

        // Eigen's Random gives values in [-1, 1]; the input and the condition differ.
        const Eigen::MatrixXf input = Eigen::MatrixXf::Random (3, 8);
        const Eigen::MatrixXf condition = Eigen::MatrixXf::Random (2, 8);
        layer.process (input, condition, 8);
        // Exact equality: without layer1x1 the residual adds nothing in any gating mode.
        EXPECT_TRUE (layer.getOutput().leftCols (8) == input);
        // A nonzero head shows the layer still computed something while the residual stayed
        // unchanged.
        EXPECT_GT (layer.getHeadOutput().leftCols (8).cwiseAbs().maxCoeff(), 0.0f);
    }
}

//==============================================================================
// Whole models: processing order and state.

TEST (WaveNetProcess, ModeNoneWithoutHead1x1AddsTheActivatedZOfEveryLayer)
{
    // Two layers, ReLU: layer 0 z = 2x, output x + relu(2x); layer 1 z = layer 0 output - 0.5.
    auto array = makeLayerArray ({ .dilations = { 1, 1 }, .activation = activation (ActivationType::ReLU) });
    // Layer 1's conv bias of -0.5 shifts the incoming layer-0 output; all mixins are 0, so the
    // condition path adds nothing.
    const std::vector<float> weights { 1, /* layer 0 */ 2, 0, 0, 1, 0, /* layer 1 */ 1, -0.5f, 0, 0, 0, /* head */ 1, 1 };
    auto model = build (1, { array }, weights);
    // x = 1: 2 + relu(3 - 0.5); x = -1: relu(-2) + relu(-1 - 0.5); x = 0.25: 0.5 + relu(0.75 - 0.5).
    expectNear (runOnce (*model, { 1.0f, -1.0f, 0.25f })[0], { 4.5f, 0.0f, 0.75f });
}

TEST (WaveNetProcess, LaterArrayContinuesFromTheLayerOutputsAndHeadOfTheOneBefore)
{
    const auto identity = nam::test::identityActivation();
    auto first = makeLayerArray ({ .activation = identity });
    auto second = makeLayerArray ({ .activation = identity });
    // Array 0: z = x, layer output 2x, head 2 x z = 2x.
    // Array 1: rechannel of 2x, z = 3 x 2x + x (mixin of the input), head accumulator starts at 2x: 9x.
    const std::vector<float> weights { 1, 1, 0, 0, 1, 0, 2, /* array 1 */ 1, 3, 0, 1, 0, 0, 1, /* scale */ 0.5f };
    // Two arrays chained: array 1 takes array 0's layer outputs as input and its head output as
    // the starting accumulator.
    auto model = build (1, { first, second }, weights);
    // With scale 0.5, 9x becomes 4.5 for x = 1 and -9 for x = -2.
    expectNear (runOnce (*model, { 1.0f, -2.0f })[0], { 4.5f, -9.0f });
}

TEST (WaveNetProcess, PostStackHeadActivatesBeforeEachStageOnTheScaledSignal)
{
    // Layer stack: H = x. Head input -2 x; stage 0: relu, then 1 x v - 3; stage 1: relu, then v + 0.25.
    const std::vector<float> weights { 1, 1, 0, 0, 0, 0, 1, /* stages */ 1, -3, 1, 0.25f, /* scale */ -2 };
    auto model = build (1, { minimalArray() }, weights, headParams (1, 1, 1, { 1, 1 }, ActivationType::ReLU));
    // x = 2: relu(-4) = 0 -> -3 -> 0 -> 0.25. x = -2: relu(4) = 4 -> 1 -> 1 -> 1.25.
    expectNear (runOnce (*model, { 2.0f, -2.0f })[0], { 0.25f, 1.25f });
}

TEST (WaveNetProcess, ConditionModelOutputDrivesMixinAndFilm)
{
    // Condition (k, x); mixin takes row 0, the activation-post FiLM scales by row 0: output k x k.
    auto array = makeLayerArray ({ .conditionSize = 2, .activation = nam::test::identityActivation() });
    array.activation_post_film = { true, false, 1 };
    // Mixin {1, 0} reads condition row 0, giving z = k. The FiLM weights {1, 0} and bias 0 give
    // scale k, so the output is k x k whatever the input.
    const std::vector<float> weights { 1, 0, 0, /* mixin */ 1, 0, /* layer1x1 */ 0, 0, /* FiLM */ 1, 0, 0, /* head */ 1, 1 };

    for (float level : { 2.0f, -3.0f })
    {
        SCOPED_TRACE (level);
        // The condition level sets row 0, which the mixin and the FiLM read.
        auto model = build (1, { array }, weights, std::nullopt, std::make_unique<FakeCondition> (1, 2, 0, level));
        // Both levels give positive 4 and 9, so a FiLM that scaled by something other than k would
        // show.
        const float expected = level * level;
        expectNear (runOnce (*model, { 0.5f, -0.25f })[0], { expected, expected });
    }
}

TEST (WaveNetProcess, BlockCrossingTheRingEndGivesTheSameOutputAsSmallerBlocks)
{
    // Gating, a head kernel, conv post-FiLM and dilations 1, 3 and 7 together exercise every ring
    // buffer at once.
    auto array = makeLayerArray ({ .channels = 3, .headKernelSize = 3, .headBias = true, .kernelSizes = { 3 },
                                   .dilations = { 1, 3, 7 }, .gating = GatingMode::GATED });
    array.conv_post_film = { true, true, 1 };
    // A two-stage post-stack head is included so that block splitting is tested through it too.
    const std::optional<HeadParams> head = headParams (1, 2, 1, { 3, 2 });
    const auto weights = nam::test::randomWeights (nam::test::countWeights ({ array }, head), 21, 0.4f);
    const std::vector<float> signal = nam::test::randomSignal (211, 5, 0.8f);

    auto reference = build (1, { array }, weights, head);
    reference->setMaxBlockSize (16);
    // Blocks of one frame: 211 separate calls give the reference output.
    const auto expected = run (*reference, { signal }, { 1 });

    // The last layer's ring is 16 + 2 x 14 columns long and starts writing at 14;
    // a second block of 16 no longer fits and must rewind first.
    auto model = build (1, { array }, weights, head);
    model->setMaxBlockSize (16);
    // Dilation 7 with kernel 3 reaches back 14 samples, so the ring holds 16 + 2 x 14 = 44
    // columns.
    const auto& ring = model->getLayerArrays()[0].getLayers()[2].getConv().getRingBuffer();
    ASSERT_EQ (ring.getLength(), 44);
    const std::vector<float> firstBlocks (signal.begin(), signal.begin() + 32);
    // The first 16 frames move the write position from 14 to 30.
    run (*model, { std::vector<float> (firstBlocks.begin(), firstBlocks.begin() + 16) }, { 16 });
    EXPECT_EQ (ring.getWritePosition(), 30);
    // 30 + 16 > 44: back to 14, then written and advanced to 30 again.
    const auto rewound = run (*model, { std::vector<float> (firstBlocks.begin() + 16, firstBlocks.end()) }, { 16 });
    EXPECT_EQ (ring.getWritePosition(), 30);
    // The rewound block must match frames 16 to 31 of the one-frame reference.
    expectNear (rewound[0], std::vector<float> (expected[0].begin() + 16, expected[0].begin() + 32));

    // One plain block size, then mixed sizes including 1 and the maximum of 16, all below the
    // limit that was set.
    for (const auto& blocks : std::vector<std::vector<int>> { { 16 }, { 5, 16, 1, 9, 16, 16, 3 } })
    {
        SCOPED_TRACE (blocks.size());
        auto other = build (1, { array }, weights, head);
        other->setMaxBlockSize (16);
        expectNear (run (*other, { signal }, blocks)[0], expected[0]);
    }
}

TEST (WaveNetProcess, SettingTheMaxBlockSizeAgainClearsTheHistory)
{
    auto array = makeLayerArray ({ .channels = 2, .headKernelSize = 2, .headBias = true, .kernelSizes = { 3 }, .dilations = { 1, 4 } });
    // The random weights include biases and a head kernel of 2, so silence gives a nonzero,
    // history-dependent output.
    const auto weights = nam::test::randomWeights (nam::test::countWeights ({ array }, std::nullopt), 8, 0.5f);
    const std::vector<float> silence (32, 0.0f);

    auto model = build (1, { array }, weights);
    model->setMaxBlockSize (32);
    // The output for silence from a freshly reset state, the baseline for both checks.
    const auto fresh = run (*model, { silence }, { 32 });

    run (*model, { nam::test::randomSignal (32, 3, 1.0f) }, { 32 });
    const auto withHistory = run (*model, { silence }, { 32 });
    // After noise, the dilated history still holds noise, so silence gives a different output.
    EXPECT_NE (withHistory, fresh);

    run (*model, { nam::test::randomSignal (32, 4, 1.0f) }, { 32 });
    // Setting the same block size again must clear the history; the exact equality below shows no
    // trace of the noise remains.
    model->setMaxBlockSize (32);
    EXPECT_EQ (run (*model, { silence }, { 32 }), fresh);
}

//==============================================================================
// The ring buffer on its own.

TEST (InputRingBuffer, RewindKeepsExactlyTheReachableHistory)
{
    nam::wavenet::InputRingBuffer ring;
    // A lookback of 2 columns must survive every rewind.
    ring.setLookback (2);
    // One channel and at most 3 frames per write: length 3 + 2 x 2 = 7, and writing starts at
    // column 2, after the lookback.
    ring.reset (1, 3);
    ASSERT_EQ (ring.getLength(), 7);
    ASSERT_EQ (ring.getWritePosition(), 2);

    // Wraps three values as a 1 x 3 matrix for writing and comparing.
    const auto block = [] (float a, float b, float c) { return Eigen::MatrixXf (Eigen::RowVector3f (a, b, c)); };
    ring.write (block (1, 2, 3), 3);
    // A window of 3 columns ending 2 before the newest frame reaches into the zeroed lookback,
    // giving (0, 0, 1).
    EXPECT_TRUE (ring.window (3, 2) == block (0, 0, 1));
    // The write position moves from 2 to 5.
    ring.advance (3);

    // 5 + 3 > 7: columns 3 and 4 (values 2, 3) move to the front first.
    ring.write (block (4, 5, 6), 3);
    // After the rewind, writing again starts just past the 2 lookback columns.
    EXPECT_EQ (ring.getWritePosition(), 2);
    // Windows at offsets 2, 1 and 0 give (2, 3, 4), (3, 4, 5) and (4, 5, 6): the lookback carries
    // across the rewind.
    EXPECT_TRUE (ring.window (3, 2) == block (2, 3, 4));
    EXPECT_TRUE (ring.window (3, 1) == block (3, 4, 5));
    EXPECT_TRUE (ring.window (3, 0) == block (4, 5, 6));
}
