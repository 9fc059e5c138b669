#pragma once

#include "../../model_config.h"

#include <nlohmann/json.hpp>

#include <array>
#include <memory>

namespace nam::wavenet::a2_fast
{
// The shape test of the fixed fast WaveNet. Writes the channel count (3 or 8)
// when it returns true and channels is not null.
bool matches_a2_shape (const nlohmann::json& config, int* channels);

// The "WaveNet" parser's fast branch; throws when the shape test fails.
std::unique_ptr<ModelConfig> create_a2_fast_config (const nlohmann::json& config, double sampleRate);

// A document of the fixed shape: its width and the dilations it declares
// (one of the two dilation tables).
class A2FastConfig : public ModelConfig
{
public:
    A2FastConfig (int channelCount, const std::array<int, 23>& layerDilations);

    // A2FastModel<3> or <8>; any other width throws.
    std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) override;
    // Reads the weights once; every model it makes shares them.
    std::shared_ptr<const ModelPrototype> makePrototype (const std::vector<float>& weights, double sampleRate) override;

    int channels;
    std::array<int, 23> dilations;
};
} // namespace nam::wavenet::a2_fast
