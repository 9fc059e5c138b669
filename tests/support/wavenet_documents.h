#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace support
{
// The smallest valid layer array: one layer of width 1 fed by one input and one
// condition row, kernel size 1, "Tanh", no gating, head width 1 without bias.
nlohmann::json minimalLayerArray();

// A "WaveNet" configuration around the given layer arrays (default: one minimal
// array), with "head_scale" and no post-stack head.
nlohmann::json minimalWaveNetConfig (nlohmann::json layerArrays = nlohmann::json::array ({ minimalLayerArray() }));

// A complete .nam document; without a rate the document has no "sample_rate".
nlohmann::json namDocument (const std::string& architecture, nlohmann::json config, std::vector<float> weights,
                            std::optional<double> sampleRate);

// A loadable "WaveNet" document of minimalWaveNetConfig() with the 8 weights it
// consumes: rechannel 1, dilated conv 1 + bias 1, input mixin 1, layer1x1 1 +
// bias 1, head rechannel 1, head scale 1.
nlohmann::json minimalWaveNetDocument (std::optional<double> sampleRate);
} // namespace support
