/*
 * Builds small .nam JSON documents for tests. A one-layer array config is wrapped into a WaveNet
 * config with a head scale, then into a full document that adds the version, architecture, weights
 * and an optional sample rate.
 */
#include "support/wavenet_documents.h"

namespace support
{
nlohmann::json minimalLayerArray()
{
    return { { "input_size", 1 },
             { "condition_size", 1 },
             { "channels", 1 },
             { "head", { { "out_channels", 1 }, { "kernel_size", 1 }, { "bias", false } } },
             { "dilations", { 1 } },
             { "kernel_size", 1 },
             { "activation", "Tanh" } };
}

nlohmann::json minimalWaveNetConfig (nlohmann::json layerArrays)
{
    return { { "layers", std::move (layerArrays) }, { "head_scale", 0.02 } };
}

nlohmann::json namDocument (const std::string& architecture, nlohmann::json config, std::vector<float> weights,
                            std::optional<double> sampleRate)
{
    nlohmann::json document { { "version", "0.7.0" },
                              { "architecture", architecture },
                              { "config", std::move (config) },
                              { "weights", std::move (weights) } };
    if (sampleRate)
        document["sample_rate"] = *sampleRate;
    return document;
}

nlohmann::json minimalWaveNetDocument (std::optional<double> sampleRate)
{
    // These eight values must match the minimal layout's weight count exactly, because
    // ReferenceWaveNet throws on any mismatch. Changing minimalLayerArray means changing this
    // list.
    return namDocument ("WaveNet", minimalWaveNetConfig(), { 0.5f, 0.25f, 0.0f, 1.0f, 0.75f, 0.0f, 1.0f, 1.0f },
                        sampleRate);
}
} // namespace support
