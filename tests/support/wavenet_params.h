#pragma once

// Builders for WaveNet models made directly from parameter records (no model
// document), for tests of construction, processing and allocation.

#include "engine/wavenet/params.h"
#include "engine/wavenet/wavenet.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace nam::test
{
struct ArrayShape
{
    int inputSize = 1;
    int conditionSize = 1;
    int channels = 1;
    int bottleneck = 0; // 0: same as channels
    int headSize = 1;
    int headKernelSize = 1;
    bool headBias = false;
    std::vector<int> kernelSizes { 1 }; // a single entry is used for every layer
    std::vector<int> dilations { 1 };
    activations::ActivationConfig activation = activations::ActivationConfig::fromType (activations::ActivationType::Tanh);
    wavenet::GatingMode gating = wavenet::GatingMode::NONE;
    activations::ActivationConfig secondary = activations::ActivationConfig::fromType (activations::ActivationType::Sigmoid);
};

// One layer per dilation, every per-layer list filled; layer1x1 active with one
// group, no head1x1, no FiLM (callers adjust the public fields afterwards).
wavenet::LayerArrayParams makeLayerArray (const ArrayShape& shape);

// An activation that passes every value unchanged (a leaky ReLU of slope 1).
activations::ActivationConfig identityActivation();
activations::ActivationConfig leakyRelu (float slope);

// Floats a model of this shape reads, head_scale included.
std::size_t countWeights (const std::vector<wavenet::LayerArrayParams>& arrays, const std::optional<wavenet::HeadParams>& head);

// Uniform in [-scale, scale], reproducible from the seed.
std::vector<float> randomWeights (std::size_t count, std::uint32_t seed, float scale);
std::vector<float> randomSignal (std::size_t count, std::uint32_t seed, float scale);

// A model with random weights (the last one, head_scale, set to headScale).
std::unique_ptr<wavenet::WaveNet> makeRandomWaveNet (int inChannels, const std::vector<wavenet::LayerArrayParams>& arrays,
                                                     const std::optional<wavenet::HeadParams>& head, std::uint32_t seed,
                                                     float weightScale = 0.4f, float headScale = 0.5f,
                                                     std::unique_ptr<DSP> conditionDsp = nullptr);
} // namespace nam::test
