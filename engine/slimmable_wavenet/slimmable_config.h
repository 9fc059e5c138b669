#pragma once

#include "../model_config.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace nam::wavenet
{
// True when a layer array asks for "slice_channels_uniform" slimming; throws
// on any other non-empty slimmable method.
bool is_slimmable_config (const nlohmann::json& config);
} // namespace nam::wavenet

namespace nam::slimmable_wavenet
{
// The "WaveNet" parser's slimmable branch: keeps a copy of the configuration
// and the rate; every check runs when the model is created.
std::unique_ptr<ModelConfig> parse_slimmable_config (const nlohmann::json& config, double sampleRate);
} // namespace nam::slimmable_wavenet
