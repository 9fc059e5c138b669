/*
 * Builds WaveNet test models straight from parameter records. makeLayerArray expands a compact
 * ArrayShape into per-layer lists, and countWeights sizes the flat weight vector the model reads.
 * makeRandomWaveNet fills that vector from a seeded mt19937 and hands it to the WaveNet
 * constructor. The count and the construction must see the same arrays and head, because the last
 * float is overwritten as head_scale.
 */
#include "support/wavenet_params.h"

#include "engine/wavenet/head.h"
#include "engine/wavenet/layer_array.h"

#include <random>

namespace nam::test
{
wavenet::LayerArrayParams makeLayerArray (const ArrayShape& shape)
{
    const auto layers = shape.dilations.size();
    std::vector<int> kernelSizes = shape.kernelSizes;
    // A single kernel size is spread over every layer: kernelSizes {3} with dilations {1, 2, 4}
    // becomes {3, 3, 3}.
    if (kernelSizes.size() == 1 && layers > 1)
        kernelSizes.assign (layers, shape.kernelSizes.front());

    wavenet::LayerArrayParams p;
    p.input_size = shape.inputSize;
    p.condition_size = shape.conditionSize;
    p.head_size = shape.headSize;
    p.head_kernel_size = shape.headKernelSize;
    p.channels = shape.channels;
    // A bottleneck of zero or less means the bottleneck equals the channel count.
    p.bottleneck = shape.bottleneck > 0 ? shape.bottleneck : shape.channels;
    p.kernel_sizes = kernelSizes;
    p.dilations = shape.dilations;
    p.activation_configs.assign (layers, shape.activation);
    p.gating_modes.assign (layers, shape.gating);
    p.head_bias = shape.headBias;
    p.secondary_activation_configs.assign (layers, shape.secondary);
    return p;
}

activations::ActivationConfig identityActivation()
{
    // With slope 1, negative inputs also pass unscaled, so the activation returns its input for
    // every value.
    return leakyRelu (1.0f);
}

activations::ActivationConfig leakyRelu (float slope)
{
    auto config = activations::ActivationConfig::fromType (activations::ActivationType::LeakyReLU);
    config.negative_slope = slope;
    return config;
}

std::size_t countWeights (const std::vector<wavenet::LayerArrayParams>& arrays, const std::optional<wavenet::HeadParams>& head)
{
    // Starts at one for the trailing head_scale float, which neither the arrays nor the head
    // count.
    std::size_t count = 1;
    for (const auto& params : arrays)
        count += wavenet::LayerArray (params).getNumWeights();
    if (head)
        count += wavenet::Head (*head).getNumWeights();
    return count;
}

std::vector<float> randomWeights (std::size_t count, std::uint32_t seed, float scale)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-scale, scale);
    std::vector<float> values (count);
    for (auto& v : values)
        v = dist (rng);
    return values;
}

std::vector<float> randomSignal (std::size_t count, std::uint32_t seed, float scale)
{
    // XOR with a constant gives the signal a different seed from a randomWeights call with the
    // same seed.
    return randomWeights (count, seed ^ 0x5eedu, scale);
}

std::unique_ptr<wavenet::WaveNet> makeRandomWaveNet (int inChannels, const std::vector<wavenet::LayerArrayParams>& arrays,
                                                     const std::optional<wavenet::HeadParams>& head, std::uint32_t seed,
                                                     float weightScale, float headScale, std::unique_ptr<DSP> conditionDsp)
{
    auto weights = randomWeights (countWeights (arrays, head), seed, weightScale);
    // The last weight is head_scale, so it gets a fixed value rather than a random one.
    weights.back() = headScale;
    return std::make_unique<wavenet::WaveNet> (inChannels, arrays, 1.0f, head.has_value(), head, weights, std::move (conditionDsp),
                                               48000.0);
}
} // namespace nam::test
