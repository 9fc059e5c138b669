#pragma once

#include "velmor/engine/dsp.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nam
{
struct ModelFileData
{
    std::string version;
    std::string architecture;
    nlohmann::json config;
    nlohmann::json metadata; // null when the document has none
    std::vector<float> weights;
    double expected_sample_rate = -1.0;
};

// Turns a parsed .nam document into a ready model. With a value for
// warmUpOnReset every model built during the load, nested ones included,
// takes that flag; the returned model then carries the caller's previous
// default again. Throws on any failure.
std::unique_ptr<DSP> load_model (const nlohmann::json& document, std::optional<bool> warmUpOnReset = std::nullopt);

ModelFileData parse_model_file (const nlohmann::json& document);
std::unique_ptr<DSP> build_model (ModelFileData data);

// The loudness and level numbers of a document's metadata; the loader puts
// them on the model it returns.
struct ModelMetadata
{
    std::optional<double> loudness, inputLevel, outputLevel;

    void applyTo (DSP& model) const;
};
ModelMetadata read_model_metadata (const nlohmann::json& metadata);

// Runs build; with a value for warmUpOnReset every model built meanwhile on
// this thread takes that flag, and the returned model then carries the
// caller's previous default again.
std::unique_ptr<DSP> build_with_warm_up_on_reset (std::optional<bool> warmUpOnReset, const std::function<std::unique_ptr<DSP>()>& build);

std::vector<float> read_weights (const nlohmann::json& document);
double read_sample_rate (const nlohmann::json& document);
std::optional<double> read_metadata_number (const nlohmann::json& metadata, const std::string& key);
} // namespace nam
