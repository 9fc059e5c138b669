#pragma once

#include "../model_config.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string_view>
#include <vector>

namespace nam::wavenet
{
// True when a layer array asks for "slice_channels_uniform" slimming; throws
// on any other non-empty slimmable method.
bool is_slimmable_config (const nlohmann::json& config);
} // namespace nam::wavenet

namespace nam::slimmable_wavenet
{
// The one slimming method the slimmable WaveNet understands.
inline constexpr std::string_view slice_channels_uniform = "slice_channels_uniform";

// A "WaveNet" configuration with slimmable layer arrays: parsing only keeps a
// copy of the configuration and the rate; every check runs in create().
struct SlimmableWavenetConfig : public ModelConfig
{
    SlimmableWavenetConfig (nlohmann::json configObject, double rate);

    std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) override;

    nlohmann::json config;
    double expected_sample_rate;
};

// The widths each layer array of a WaveNet configuration may take: the
// "allowed_channels" of its "slimmable" object, every width from 1 to its
// channels when that list is not given, and none (full width only) for an
// array without a "slimmable" object. Throws for a method other than
// "slice_channels_uniform".
std::vector<std::vector<int>> read_allowed_channels (const nlohmann::json& waveNetConfig);

// The "WaveNet" parser's slimmable branch.
std::unique_ptr<ModelConfig> parse_slimmable_config (const nlohmann::json& config, double sampleRate);
} // namespace nam::slimmable_wavenet
