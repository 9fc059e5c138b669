/*
 * Builds JSON documents of the embedded models' fixed shape for tests and benchmarks: the WaveNet
 * configuration, its weight count and random weights, a full document, and a container of a 3- and
 * an 8-channel model. a2RandomWeights pushes weights in the order and amounts that a2WeightCount
 * adds up, so the two must change together.
 */
#include "a2_documents.h"

#include <cmath>
#include <random>

namespace nam::test
{
namespace
{
using nam::wavenet::a2_fast::numLayers;
constexpr int headTaps = 16;
}

const std::array<int, numLayers>& a2Dilations (A2Rate rate)
{
    // Any rate other than k48 takes the 96 kHz table.
    return rate == A2Rate::k48 ? nam::wavenet::a2_fast::a2Dilations48k : nam::wavenet::a2_fast::a2Dilations96k;
}

double a2SampleRate (A2Rate rate)
{
    return rate == A2Rate::k48 ? 48000.0 : 96000.0;
}

nlohmann::json a2WaveNetConfig (int channels, A2Rate rate)
{
    const auto& dilations = a2Dilations (rate);

    auto activations = nlohmann::json::array();
    auto gating = nlohmann::json::array();
    for (int i = 0; i < numLayers; ++i)
    {
        activations.push_back ({ { "type", "LeakyReLU" }, { "negative_slope", 0.01 } });
        gating.push_back ("none");
    }

    nlohmann::json layerArray {
        { "input_size", 1 },
        { "condition_size", 1 },
        { "channels", channels },
        { "bottleneck", channels },
        { "kernel_sizes", a2KernelSizes },
        { "dilations", dilations },
        { "activation", activations },
        { "gating_mode", gating },
        { "layer1x1", { { "active", true }, { "groups", 1 } } },
        { "head", { { "out_channels", 1 }, { "kernel_size", headTaps }, { "bias", true } } },
    };

    // The top-level head is null and in_channels is absent (read as 1), as matches_a2_shape
    // requires; head_scale only has to be a number there.
    return { { "layers", nlohmann::json::array ({ layerArray }) }, { "head", nullptr }, { "head_scale", 0.02 } };
}

int a2WeightCount (int channels)
{
    int perLayer = 0;
    int total = channels; // rechannel
    for (int k : a2KernelSizes)
    {
        // Per layer with kernel size k: c*c*k conv taps, c conv biases, c mixin weights for the
        // single input, c*c for the 1x1 and c 1x1 biases. With 3 channels and k = 2 that is 18 + 3
        // + 3 + 9 + 3 = 36.
        perLayer = channels * channels * k + channels + channels + channels * channels + channels;
        total += perLayer;
    }
    // Head taps for every channel, then one head bias and the trailing head scale.
    return total + headTaps * channels + 1 + 1;
}

std::vector<float> a2RandomWeights (int channels, std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::vector<float> weights;
    // mt19937 gives the same stream for a seed, and the pushes below add exactly a2WeightCount
    // values, so the reserve is exact.
    weights.reserve (static_cast<size_t> (a2WeightCount (channels)));

    auto push = [&] (int count, float scale)
    {
        for (int i = 0; i < count; ++i)
            weights.push_back (unit (rng) * scale);
    };

    const float c = static_cast<float> (channels);
    push (channels, 1.0f); // rechannel
    for (int k : a2KernelSizes)
    {
        // Scaled by 1/sqrt(fan-in): 8 channels and k = 2 give 1/sqrt(16) = 0.25.
        push (channels * channels * k, 1.0f / std::sqrt (c * static_cast<float> (k))); // dilated conv
        push (channels, 0.1f);                                                          // conv bias
        push (channels, 0.5f);                                                          // input mixin
        push (channels * channels, 0.5f / std::sqrt (c));                               // layer 1x1
        push (channels, 0.05f);                                                         // 1x1 bias
    }
    push (headTaps * channels, 1.0f / std::sqrt (c * headTaps)); // head taps
    push (1, 0.05f);                                             // head bias
    // The head scale is fixed, not drawn.
    weights.push_back (0.5f);                                    // head scale
    return weights;
}

nlohmann::json a2WaveNetDocument (int channels, A2Rate rate, std::uint32_t seed)
{
    // "0.7.0" equals current_model_version, so check_version_support grades it fully supported.
    return { { "version", "0.7.0" },
             { "architecture", "WaveNet" },
             { "config", a2WaveNetConfig (channels, rate) },
             { "weights", a2RandomWeights (channels, seed) },
             { "sample_rate", a2SampleRate (rate) },
             { "metadata", { { "loudness", -18.0 }, { "gain", 0.0 } } } };
}

nlohmann::json a2ContainerDocument (A2Rate rate, std::uint32_t seed)
{
    nlohmann::json submodels = nlohmann::json::array();
    submodels.push_back ({ { "max_value", 0.5 }, { "model", a2WaveNetDocument (3, rate, seed) } });
    // Different seeds give the two submodels independent weights; the container itself carries no
    // weights.
    submodels.push_back ({ { "max_value", 1.0 }, { "model", a2WaveNetDocument (8, rate, seed + 1) } });

    return { { "version", "0.7.0" },
             { "architecture", "SlimmableContainer" },
             { "config", { { "submodels", submodels } } },
             { "weights", nlohmann::json::array() },
             { "sample_rate", a2SampleRate (rate) },
             { "metadata", { { "loudness", -18.0 }, { "gain", 0.0 } } } };
}
} // namespace nam::test
