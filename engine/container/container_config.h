#pragma once

#include "../model_config.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace nam::container
{
// A parsed "SlimmableContainer" configuration: the sub-model documents are
// only loaded when the model is created.
struct ContainerConfig : public ModelConfig
{
    ContainerConfig (nlohmann::json configObject, double rate);

    // Loads every sub-model in order; the container's own weights are ignored.
    std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) override;
    // Reads every sub-model document once; the containers it makes share
    // what their sub-models share.
    std::shared_ptr<const ModelPrototype> makePrototype (const std::vector<float>& weights, double sampleRate) override;

    nlohmann::json config;
    double sample_rate;
};

// The parser registered under "SlimmableContainer".
std::unique_ptr<ModelConfig> parse_config (const nlohmann::json& config, double sampleRate);
} // namespace nam::container
