#pragma once

#include "params.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace nam::wavenet
{
// The parser registered under "WaveNet": picks the builder for the document
// and returns its parsed configuration.
std::unique_ptr<ModelConfig> parse_config (const nlohmann::json& config, double sampleRate);

// Parses and validates a plain WaveNet configuration.
std::unique_ptr<WaveNetConfig> parse_wavenet_config (const nlohmann::json& config, double sampleRate);

GatingMode parse_gating_mode (const std::string& text);
FiLMParams parse_film_params (const nlohmann::json& layerArray, const std::string& key);
} // namespace nam::wavenet
