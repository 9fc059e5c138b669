// The engine's WaveNet against an independent, plain double-precision reference
// (support/reference_wavenet.h) on random documents that together exercise
// every part of the architecture.

#include "velmor/engine/model_loading.h"
#include "support/random_wavenet.h"
#include "support/reference_wavenet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{
using nlohmann::json;
using nam::test::RandomActivation;
using nam::test::RandomFilmShift;
using nam::test::RandomGating;
using nam::test::RandomGrouping;
using nam::test::RandomWaveNetFeatures;
using nam::test::ReferenceActivation;
using nam::test::ReferenceWaveNet;

// Largest block handed to process and passed to reset. It is also the unit that the warm-up
// silence is rounded up to in the warm-up test.
constexpr int maxBlock = 256;
// Length of the engine comparison runs. The block cycle 1+7+64+256 covers 328 frames, so 5000
// frames repeat it about fifteen times before a clipped tail.
constexpr int signalFrames = 5000;

// Wraps a config and a flat weight list into a complete model document with fixed architecture and
// sample-rate fields. The same document feeds both the reference and the engine loader.
json document (const json& config, const std::vector<double>& weights)
{
    return { { "version", "0.7.0" }, { "architecture", "WaveNet" }, { "config", config }, { "weights", weights }, { "sample_rate", 48000 } };
}

// One layer array of one layer, width 1, as small as the format allows.
json tinyArray (int kernelSize, int dilation, const json& activation)
{
    // Every width is 1, so hand-written weight lists stay short, and the kernel-1 head with bias
    // adds a weight and a bias after the layers. With kernel 2 and dilation 3 the receptive field
    // is 4, as the first reference test checks.
    return { { "input_size", 1 },
             { "condition_size", 1 },
             { "channels", 1 },
             { "head", { { "out_channels", 1 }, { "kernel_size", 1 }, { "bias", true } } },
             { "dilations", { dilation } },
             { "kernel_size", kernelSize },
             { "activation", activation } };
}

// Noise, a sine, silent stretches and steps: enough structure to move every
// activation through its bends and every history through long runs of zeros.
std::vector<std::vector<float>> testSignal (int channels, int frames, std::uint32_t seed)
{
    // The seeded generator makes the signal depend only on channels, frames and seed, so runs are
    // repeatable.
    std::mt19937 engine (seed);
    std::normal_distribution<double> noise (0.0, 0.35);
    std::vector<std::vector<float>> signal (static_cast<std::size_t> (channels), std::vector<float> (static_cast<std::size_t> (frames)));
    for (int c = 0; c < channels; ++c)
    {
        for (int t = 0; t < frames; ++t)
        {
            // Sections are 700 frames long and rotated by channel index, so channels sit in
            // different sections at the same frame. For example, at t=1400 channel 0 is in section
            // 2 (silence) while channel 1 is in section 3 (sine plus noise).
            const int section = (t / 700 + c) % 5;
            // The sine is 97 Hz on channel 0 and 158 Hz on channel 1 at 48 kHz, with a phase
            // offset of c radians. Noise is drawn for every frame, even frames later overwritten,
            // so the random stream's position never depends on the section.
            double x = 0.5 * std::sin (2.0 * std::numbers::pi * (97.0 + 61.0 * c) * t / 48000.0 + c) + noise (engine);
            if (section == 2)
                x = 0.0;
            else if (section == 4)
                x = (t / 50) % 2 == 0 ? 0.9 : -0.6;
            signal[static_cast<std::size_t> (c)][static_cast<std::size_t> (t)] = static_cast<float> (x);
        }
    }
    return signal;
}

// Runs the engine model over the whole signal in blocks cycling through 1, 7,
// 64 and the maximum block size.
std::vector<std::vector<float>> runEngine (nam::DSP& model, const std::vector<std::vector<float>>& input)
{
    const int frames = static_cast<int> (input.front().size());
    // The input is copied because process takes non-const float pointers.
    std::vector<std::vector<float>> in = input;
    std::vector<std::vector<float>> out (static_cast<std::size_t> (model.getNumOutputChannels()),
                                         std::vector<float> (static_cast<std::size_t> (frames), 0.0f));
    const int blockSizes[] = { 1, 7, 64, maxBlock };
    std::vector<float*> inPointers (in.size()), outPointers (out.size());
    // b advances once per block and the block is clipped to the frames left. For 5000 frames: 15
    // full cycles reach 4920, then blocks of 1, 7 and 64 reach 4992, and the last block is
    // min(256, 8) = 8.
    for (int start = 0, b = 0; start < frames; b = (b + 1) % 4)
    {
        const int n = std::min (blockSizes[b], frames - start);
        // Pointers are re-aimed at the current offset in each channel, so the model reads and
        // writes the full-length buffers in place.
        for (std::size_t c = 0; c < in.size(); ++c)
            inPointers[c] = in[c].data() + start;
        for (std::size_t c = 0; c < out.size(); ++c)
            outPointers[c] = out[c].data() + start;
        model.process (inPointers.data(), outPointers.data(), n);
        start += n;
    }
    return out;
}

// Root mean square of a channel; an empty vector gives 0/0, which is NaN.
double rms (const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v * v;
    return std::sqrt (sum / static_cast<double> (x.size()));
}

// Agreement metric: for output channel c at frame t,
//   |engine - reference| <= 1e-5 x max(|reference|, RMS of the reference's channel c),
// i.e. a relative error of 1e-5 with the channel's RMS as the floor, so values
// near zero are judged against the signal's size rather than their own.
void expectAgreement (const std::vector<std::vector<float>>& engine, const std::vector<std::vector<double>>& reference)
{
    ASSERT_EQ (engine.size(), reference.size());
    for (std::size_t c = 0; c < reference.size(); ++c)
    {
        // The channel RMS serves as the tolerance floor for every frame of that channel.
        const double floor = rms (reference[c]);
        // A near-silent reference would make both outputs trivially close, so the channel is
        // rejected before comparing.
        ASSERT_GT (floor, 1e-6) << "reference output " << c << " is silent: the comparison would prove nothing";
        double worst = 0.0;
        // firstBad starts at the channel length, which marks that no mismatch has been found yet.
        std::size_t worstAt = 0, firstBad = reference[c].size();
        for (std::size_t t = 0; t < reference[c].size(); ++t)
        {
            const double e = static_cast<double> (engine[c][t]);
            const double r = reference[c][t];
            // A non-finite engine value gets ratio 1e30, so it fails and becomes the worst.
            // Example: r = 0.2 with floor 0.5 gives a tolerance of 5e-6, so an engine value of
            // 0.200004 has ratio 0.8 and passes.
            const double ratio = std::isfinite (e) ? std::abs (e - r) / (1e-5 * std::max (std::abs (r), floor)) : 1e30;
            if (ratio > worst)
            {
                worst = ratio;
                worstAt = t;
            }
            if (ratio > 1.0 && firstBad == reference[c].size())
                firstBad = t;
        }
        // When no frame failed, firstBad is still the sentinel, and the guards print 0 instead of
        // reading past the end.
        EXPECT_LE (worst, 1.0) << "output " << c << ": first mismatch at frame " << firstBad << " (engine "
                               << (firstBad < engine[c].size() ? engine[c][firstBad] : 0.0f) << ", reference "
                               << (firstBad < reference[c].size() ? reference[c][firstBad] : 0.0) << "); worst at frame "
                               << worstAt << " (engine " << engine[c][worstAt] << ", reference " << reference[c][worstAt]
                               << ", " << worst << " x tolerance); channel RMS " << floor;
    }
}

// Pairs a trace name with the generator features for one random document.
struct FeatureCase
{
    const char* name;
    RandomWaveNetFeatures features;
};

// Together these cover every part of the architecture and every activation.
std::vector<FeatureCase> featureCases()
{
    using A = RandomActivation;
    // Designated initializers set only the listed fields; the others keep the defaults of
    // RandomWaveNetFeatures.
    return {
        { "plain_tanh_legacy_head", { .activations = { A::tanh }, .legacyHead = true } },
        { "dilation_64_relu_hardtanh", { .layersPerArray = 3, .maxDilation = 64, .activations = { A::relu, A::hardtanh } } },
        { "two_arrays_gated_fasttanh",
          { .layerArrays = 2, .gating = RandomGating::gated, .activations = { A::fasttanh }, .headKernelSize = 3 } },
        { "three_arrays_blended_head1x1",
          { .layerArrays = 3,
            .maxDilation = 16,
            .gating = RandomGating::blended,
            .activations = { A::softsign, A::tanh },
            .secondaryActivations = { A::softsign },
            .head1x1 = true,
            .headKernelSize = 2,
            .headBias = false } },
        { "per_layer_gating_modes",
          { .layersPerArray = 4,
            .maxDilation = 32,
            .gating = RandomGating::perLayer,
            .activations = { A::leakyRelu, A::leakyReluWithSlope, A::sigmoid, A::hardswish },
            .secondaryActivations = { A::sigmoid, A::softsign, A::hardswish } } },
        { "legacy_gated_flag", { .gating = RandomGating::legacyGated, .activations = { A::silu } } },
        { "films_mode_none",
          { .layersPerArray = 3,
            .activations = { A::tanh },
            .films = nam::test::allFilms,
            .filmShift = RandomFilmShift::alternating,
            .head1x1 = true,
            .headKernelSize = 2 } },
        { "films_gated_without_shift",
          { .layerArrays = 2,
            .inChannels = 2,
            .gating = RandomGating::gated,
            .activations = { A::tanh },
            .films = nam::test::allFilms,
            .filmShift = RandomFilmShift::without,
            .filmGroups = true,
            .head1x1 = true } },
        { "films_blended_with_shift_and_condition",
          { .gating = RandomGating::blended,
            .activations = { A::leakyHardtanhParams },
            .films = nam::test::allFilms,
            .filmShift = RandomFilmShift::with,
            .filmGroups = true,
            .bottleneck = true,
            .head1x1 = true,
            .conditionDsp = true } },
        { "grouped_convs_bottleneck",
          { .layerArrays = 2,
            .inChannels = 2,
            .gating = RandomGating::gated,
            .activations = { A::tanh },
            .grouping = RandomGrouping::grouped,
            .bottleneck = true,
            .head1x1 = true } },
        { "grouped_per_layer_modes",
          { .layersPerArray = 3,
            .gating = RandomGating::perLayer,
            .activations = { A::softsign },
            .grouping = RandomGrouping::grouped,
            .conditionDsp = true } },
        { "depthwise_mode_none",
          { .layerArrays = 2, .inChannels = 2, .outChannels = 2, .activations = { A::leakyHardtanh }, .grouping = RandomGrouping::depthwise } },
        { "depthwise_gated_condition",
          { .layerArrays = 2,
            .gating = RandomGating::gated,
            .activations = { A::tanh },
            .grouping = RandomGrouping::depthwise,
            .conditionDsp = true } },
        { "bottleneck_without_head1x1",
          { .layerArrays = 2, .activations = { A::fasttanh }, .bottleneck = true, .headKernelSize = 3 } },
        { "layer1x1_inactive",
          { .layersPerArray = 3, .activations = { A::relu }, .layer1x1 = false, .headKernelSize = 2, .headBias = false } },
        { "post_stack_head",
          { .layerArrays = 2, .outChannels = 2, .activations = { A::tanh }, .postStackHead = true, .postHeadActivation = A::hardswish } },
        { "post_stack_head_prelu_slopes",
          { .activations = { A::silu }, .postStackHead = true, .postHeadStages = 3, .postHeadActivation = A::preluWithSlopes } },
        { "condition_dsp_stereo",
          { .inChannels = 2, .outChannels = 2, .activations = { A::tanh }, .films = 0x35u, .conditionDsp = true } },
        { "prelu_flat", { .layersPerArray = 3, .activations = { A::preluWithSlopes, A::prelu }, .bottleneck = true } },
        { "prelu_in_gates",
          { .gating = RandomGating::gated,
            .activations = { A::preluWithSlopes },
            .secondaryActivations = { A::preluWithSlopes },
            .bottleneck = true } },
        { "leaky_hardtanh_and_friends",
          { .layersPerArray = 4,
            .activations = { A::leakyHardtanh, A::leakyHardtanhParams, A::softsign, A::sigmoid } } },
    };
}

// Seeds depend only on the case index (case 0 gives 1000, case 3 gives 1051), so the validity test
// and the engine test generate identical documents per case. Reordering featureCases changes which
// document each name gets.
std::uint32_t seedOf (std::size_t caseIndex)
{
    return 1000u + 17u * static_cast<std::uint32_t> (caseIndex);
}
} // namespace

// ---------------------------------------------------------------------------
// The reference itself, on models small enough to write out by hand.

TEST (WaveNetReference, OneLayerFollowsTheFormulaTapZeroOldest)
{
    // Weights are exact floats, so the formula holds to double rounding.
    // rechannel 0.5; conv taps (oldest 2, newest -1), bias 0.125; mixin 0.25;
    // layer1x1 (7, 8) feeds nothing here; head 3, bias 0.25; head scale 1.5
    // (the configured 0.02 must not count).
    const json config { { "layers", { tinyArray (2, 3, "ReLU") } }, { "head_scale", 0.02 } };
    // Weight order: rechannel, two conv taps oldest first, conv bias, mixin, two layer1x1 weights,
    // head weight and bias, then head scale. That is ten values, the count the length test expects
    // for this config.
    ReferenceWaveNet reference (document (config, { 0.5, 2.0, -1.0, 0.125, 0.25, 7.0, 8.0, 3.0, 0.25, 1.5 }));
    EXPECT_EQ (reference.receptiveField(), 1 + 3);

    const std::vector<float> x { 1.0f, -0.5f, 0.25f, 2.0f, -1.0f, 0.0f, 0.75f, -2.0f };
    const auto y = reference.process ({ x });
    for (std::size_t t = 0; t < x.size(); ++t)
    {
        // Tap zero reads the rechanneled input three frames back (dilation 3); it is zero until
        // that history exists, because the reference starts from silence.
        const double delayed = t >= 3 ? 0.5 * x[t - 3] : 0.0;
        // z sums the two conv taps, the bias and the mixin of the condition, which is the raw
        // input. At t=3: 2·0.5 − 0.5·2 + 0.125 + 0.25·2 = 0.625, so the output is
        // 1.5·(3·0.625+0.25) = 3.1875.
        const double z = 2.0 * delayed - 1.0 * 0.5 * x[t] + 0.125 + 0.25 * x[t];
        EXPECT_NEAR (y[0][t], 1.5 * (3.0 * std::max (z, 0.0) + 0.25), 1e-12) << t;
    }
}

TEST (WaveNetReference, GatedAndBlendedLayersCombineTheTwoHalves)
{
    // bottleneck 1, kernel 1: conv rows (a, b) weights (0.75, -0.625) bias (0.125, 0.375);
    // mixin (0.5, 0.375); layer1x1 (1, 0); head 2, bias 0; head scale 1.
    const std::vector<double> weights { 1.0, 0.75, -0.625, 0.125, 0.375, 0.5, 0.375, 1.0, 0.0, 2.0, 0.0, 1.0 };
    // The same twelve weights serve both modes; with kernel 1, no history enters, so each step
    // depends only on its own input.
    for (const char* mode : { "gated", "blended" })
    {
        SCOPED_TRACE (mode);
        json array = tinyArray (1, 1, "Tanh");
        array["gating_mode"] = mode;
        ReferenceWaveNet reference (document ({ { "layers", { array } }, { "head_scale", 1.0 } }, weights));
        for (double x : { -1.5, -0.2, 0.0, 0.7, 2.0 })
        {
            // Each half sums its conv row, its bias and its own mixin row. g is the sigmoid of the
            // second half; at x=0, a = 0.125 and g = sigmoid(0.375).
            const double a = 0.75 * x + 0.125 + 0.5 * x;
            const double g = 1.0 / (1.0 + std::exp (-(-0.625 * x + 0.375 + 0.375 * x)));
            // Gated multiplies tanh(a) by g; blended moves from raw a toward tanh(a) as g grows.
            const double expected = std::string (mode) == "gated" ? std::tanh (a) * g : (1.0 - g) * a + g * std::tanh (a);
            // step advances the reference by one frame; the head weight 2 doubles the combined
            // value.
            EXPECT_NEAR (reference.step ({ x })[0], 2.0 * expected, 1e-12) << x;
        }
    }
}

TEST (WaveNetReference, ShiftedFilmScalesAndOffsetsByTheCondition)
{
    // As the one-layer model with kernel 1 and Tanh, plus activation_post_film:
    // scale 0.5 x c + 1.25, offset -0.25 x c + 0.125.
    json array = tinyArray (1, 1, "Tanh");
    // The empty object alone makes the reference expect four more weights than the nine of the
    // plain kernel-1 model.
    array["activation_post_film"] = json::object();
    // Weight order: rechannel, conv, bias, mixin, layer1x1 pair, then FiLM scale weight, offset
    // weight, scale bias and offset bias, then head weight, head bias and scale.
    const std::vector<double> weights { 1.0, 0.875, 0.0625, 0.375, 1.0, 0.0, 0.5, -0.25, 1.25, 0.125, 1.0, 0.0, 1.0 };
    ReferenceWaveNet reference (document ({ { "layers", { array } }, { "head_scale", 1.0 } }, weights));
    for (double x : { -1.0, 0.0, 0.4, 1.3 })
    {
        const double a = std::tanh (0.875 * x + 0.0625 + 0.375 * x);
        // The condition is the input itself. At x=0 the expected value is 1.25·tanh(0.0625) +
        // 0.125.
        EXPECT_NEAR (reference.step ({ x })[0], (0.5 * x + 1.25) * a + (-0.25 * x + 0.125), 1e-12) << x;
    }
}

TEST (WaveNetReference, ResidualChainAndHeadSumAcrossLayers)
{
    // Two layers of kernel 1, "none", identity-like activation (Hardtanh on small
    // values): rechannel 1; layer k: conv w_k, bias 0, mixin 0, layer1x1 (1, 0);
    // head 1, no bias; head scale 1. Layer 2 sees x + w1 x.
    json array = tinyArray (1, 1, "Hardtanh");
    // Two layers in one array, each with its own block of five weights.
    array["dilations"] = { 1, 1 };
    array["head"]["bias"] = false;
    // Weight order: rechannel 1; layer 1: conv 0.5, bias, mixin, layer1x1 (1, 0); layer 2: conv
    // 0.25, bias, mixin, layer1x1 (1, 0); head 1; scale 1. That is thirteen in all.
    const std::vector<double> weights { 1.0, 0.5, 0.0, 0.0, 1.0, 0.0, 0.25, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0 };
    ReferenceWaveNet reference (document ({ { "layers", { array } }, { "head_scale", 1.0 } }, weights));
    for (double x : { -0.4, 0.1, 0.3 })
        EXPECT_NEAR (reference.step ({ x })[0], 0.5 * x + 0.25 * (x + 0.5 * x), 1e-12) << x;
}

TEST (WaveNetReference, RejectsWeightListsOfTheWrongLength)
{
    const json config { { "layers", { tinyArray (2, 3, "ReLU") } }, { "head_scale", 1.0 } };
    // The tiny kernel-2 model needs exactly ten weights, so one too few or one too many must
    // throw.
    EXPECT_EQ (ReferenceWaveNet::countWeights (config), 10u);
    EXPECT_THROW (ReferenceWaveNet (document (config, std::vector<double> (9, 0.1))), std::runtime_error);
    EXPECT_THROW (ReferenceWaveNet (document (config, std::vector<double> (11, 0.1))), std::runtime_error);
}

TEST (WaveNetReference, ActivationFormulas)
{
    using Kind = ReferenceActivation::Kind;
    // row selects the output row for per-channel activations. The PReLU cases expect rows 2 and 3
    // to reach the first and second of two slopes, and expect a single negative_slope to win over
    // the list.
    struct Case
    {
        json config;
        double x;
        int row;
        double expected;
    };
    // Default parameters are compared through float casts, as the reference is expected to hold
    // them. In the custom LeakyHardtanh case, −1.5 lies 1 below min_val −0.5, giving −0.5 +
    // 0.25·(−1) = −0.75.
    const std::vector<Case> cases {
        { "ReLU", 0.0, 0, 0.0 },
        { "ReLU", -1.0, 0, 0.0 },
        { "LeakyReLU", -2.0, 0, -2.0 * static_cast<double> (0.01f) },
        { { { "type", "LeakyReLU" }, { "negative_slope", 0.25 } }, -2.0, 0, -0.5 },
        { "Hardswish", -3.0, 0, 0.0 },
        { "Hardswish", 3.0, 0, 3.0 * 6.0 * static_cast<double> (0.16666667f) },
        { "Hardswish", 1.0, 0, 4.0 * static_cast<double> (0.16666667f) },
        { "Fasttanh", 0.0, 0, 0.0 },
        { "Hardtanh", 1.7, 0, 1.0 },
        { "Softsign", -3.0, 0, -0.75 },
        { "LeakyHardTanh", 2.0, 0, 1.0 + static_cast<double> (0.01f) },
        { { { "type", "LeakyHardtanh" }, { "min_val", -0.5 }, { "max_val", 0.5 }, { "min_slope", 0.25 }, { "max_slope", 0.5 } },
          -1.5, 0, -0.75 },
        { { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.3 } } }, -1.0, 3, -static_cast<double> (0.3f) },
        { { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.3 } } }, -1.0, 2, -static_cast<double> (0.1f) },
        { { { "type", "PReLU" }, { "negative_slope", 0.2 }, { "negative_slopes", { 0.1, 0.3 } } }, -1.0, 1, -static_cast<double> (0.2f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.config.dump() + " at " + std::to_string (c.x));
        EXPECT_NEAR (ReferenceActivation::fromJson (c.config) (c.x, c.row), c.expected, 1e-12);
    }

    // The rational tanh stays close to tanh and is odd.
    const auto fast = ReferenceActivation::ofKind (Kind::fasttanh);
    for (double x : { -4.0, -1.0, -0.3, 0.3, 1.0, 4.0 })
    {
        // Checked only at these six points: within 1e-3 of tanh, and exactly odd.
        EXPECT_NEAR (fast (x, 0), std::tanh (x), 1e-3) << x;
        EXPECT_DOUBLE_EQ (fast (-x, 0), -fast (x, 0)) << x;
    }
}

TEST (WaveNetReference, RandomDocumentsAreValidAndLively)
{
    const auto cases = featureCases();
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        // Generating twice from one seed must give equal documents, or the engine test would
        // compare against a different model.
        const json doc = nam::test::makeRandomWaveNet (cases[i].features, seedOf (i));
        EXPECT_EQ (doc, nam::test::makeRandomWaveNet (cases[i].features, seedOf (i))) << "not reproducible from the seed";

        // The reference reads exactly the generated weights, or throws.
        std::unique_ptr<ReferenceWaveNet> reference;
        ASSERT_NO_THROW (reference = std::make_unique<ReferenceWaveNet> (doc)) << doc.dump();
        // The generated weight count must equal the count the config implies, so no weight is left
        // unread.
        EXPECT_EQ (doc["weights"].size(), ReferenceWaveNet::countWeights (doc["config"]));
        EXPECT_EQ (reference->numInputs(), cases[i].features.inChannels);
        EXPECT_EQ (reference->numOutputs(), cases[i].features.outChannels);

        // Signals stay in a sane range, so the comparison tests more than rounding.
        const auto y = reference->process (testSignal (reference->numInputs(), 2000, 7));
        for (const auto& channel : y)
        {
            const double level = rms (channel);
            EXPECT_TRUE (std::isfinite (level));
            EXPECT_GT (level, 0.005);
            EXPECT_LT (level, 50.0);
        }
    }
}

// ---------------------------------------------------------------------------
// The engine against the reference.

TEST (WaveNetEngineVersusReference, RandomModelsFromSilence)
{
    const auto cases = featureCases();
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        const json doc = nam::test::makeRandomWaveNet (cases[i].features, seedOf (i));
        ReferenceWaveNet reference (doc);

        std::unique_ptr<nam::DSP> model;
        try
        {
            // The catch keeps one failing load from stopping the remaining cases; the failure is
            // recorded and the loop moves on.
            model = nam::load_model (doc, false);
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << "load failed: " << e.what();
            continue;
        }
        ASSERT_NE (model, nullptr);
        EXPECT_EQ (model->getNumInputChannels(), reference.numInputs());
        ASSERT_EQ (model->getNumOutputChannels(), reference.numOutputs());
        // The engine's warm-up length must equal the reference's receptive field.
        EXPECT_EQ (model->getWarmUpSamples(), reference.receptiveField());

        // The loaded model carries the caller's previous default again (true),
        // so warm-up is switched off here to start from plain silence.
        model->setWarmUpOnReset (false);
        // reset precedes process and sets the largest block size runEngine will use.
        model->reset (48000.0, maxBlock);
        // The signal seed is the case index, independent of the document seed.
        const auto input = testSignal (reference.numInputs(), signalFrames, static_cast<std::uint32_t> (i));
        expectAgreement (runEngine (*model, input), reference.process (input));
    }
}

TEST (WaveNetEngineVersusReference, WarmUpOnResetStartsFromSettledSilence)
{
    // With warm-up on reset the model has run its warm-up length of silence,
    // in whole maximum blocks, before the signal; a second reset starts over.
    RandomWaveNetFeatures features {
        .layerArrays = 2, .maxDilation = 32, .gating = RandomGating::gated, .activations = { RandomActivation::tanh },
        .films = 0x41u, .head1x1 = true, .headKernelSize = 2, .conditionDsp = true,
    };
    // Fixed seed 4242. load_model is called without a second argument here, and the assertion
    // after it requires warm-up to be on.
    const json doc = nam::test::makeRandomWaveNet (features, 4242);
    const auto model = nam::load_model (doc);
    ASSERT_TRUE (model->getWarmUpOnReset());

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        // A fresh reference each round, since the reference keeps history across calls while the
        // engine model is reused.
        ReferenceWaveNet reference (doc);
        const int warmUp = reference.receptiveField();
        ASSERT_EQ (model->getWarmUpSamples(), warmUp);
        // Rounds up to whole maximum blocks: a warm-up of 70 gives 256 frames of silence, and 300
        // gives 512.
        const int silentFrames = (warmUp + maxBlock - 1) / maxBlock * maxBlock;
        // Silence fed to the reference mirrors the engine's warm-up, so both start from the same
        // settled state.
        reference.process (std::vector<std::vector<float>> (static_cast<std::size_t> (reference.numInputs()),
                                                            std::vector<float> (static_cast<std::size_t> (silentFrames), 0.0f)));

        model->reset (48000.0, maxBlock);
        // Each round uses a different signal, so the second round also checks that reset discards
        // the first round's history.
        const auto input = testSignal (reference.numInputs(), 3000, 99u + static_cast<std::uint32_t> (round));
        expectAgreement (runEngine (*model, input), reference.process (input));
    }
}
