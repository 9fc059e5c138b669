#pragma once

#include "velmor/engine/dsp.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nam
{
// The parsed configuration of one architecture; builds the model from weights.
class ModelPrototype;

class ModelConfig
{
public:
    virtual ~ModelConfig() = default;
    virtual std::unique_ptr<DSP> create (std::vector<float> weights, double sampleRate) = 0;

    // Reads the weights once into what builds any number of models sharing
    // them (see model_prototype.h), throwing what create would throw. Null
    // for an architecture whose models are built afresh every time.
    virtual std::shared_ptr<const ModelPrototype> makePrototype (const std::vector<float>& weights, double sampleRate);
};

using ConfigParser = std::function<std::unique_ptr<ModelConfig> (const nlohmann::json& config, double sampleRate)>;

// Process-wide map from architecture name (exact, case-sensitive) to the
// parser of its configuration. Filled during static initialisation only,
// read without a lock afterwards.
class ConfigParserRegistry
{
public:
    static ConfigParserRegistry& instance();

    void registerParser (const std::string& architecture, ConfigParser parser);
    bool has (const std::string& architecture) const;
    std::unique_ptr<ModelConfig> parse (const std::string& architecture, const nlohmann::json& config, double sampleRate) const;

private:
    ConfigParserRegistry() = default;
    std::map<std::string, ConfigParser> parsers;
};

// A static object of this type registers one architecture when the module loads.
struct ConfigParserRegistration
{
    ConfigParserRegistration (const std::string& architecture, ConfigParser parser);
};
} // namespace nam
