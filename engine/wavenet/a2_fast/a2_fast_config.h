#pragma once

#include "../../model_config.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace nam::wavenet::a2_fast
{
// The shape test of the fixed fast WaveNet. Writes the channel count (3 or 8)
// when it returns true and channels is not null.
bool matches_a2_shape (const nlohmann::json& config, int* channels);

// The "WaveNet" parser's fast branch; throws when the shape test fails.
std::unique_ptr<ModelConfig> create_a2_fast_config (const nlohmann::json& config, double sampleRate);
} // namespace nam::wavenet::a2_fast
