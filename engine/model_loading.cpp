/*
 * Turns a parsed model document into a model in two steps. parse_model_file checks the version and
 * copies the config, weights, architecture, metadata and sample rate into a record. build_model
 * checks the version again, hands the config to the architecture's registered parser, has the
 * resulting config create the model from the weights, then puts the loudness and level metadata on
 * it. load_model runs both steps under build_with_warm_up_on_reset, which changes the thread's
 * warm-up-on-reset default only while building. Every fault is reported by throwing, either a
 * runtime_error naming the problem or the JSON library's own error.
 */
#include "velmor/engine/model_loading.h"

#include "model_config.h"
#include "version.h"

#include <stdexcept>

namespace nam
{
namespace
{
// The embedded files always carry these keys; a document without one is
// rejected with a message naming the key instead of a bare type error.
const nlohmann::json& requiredKey (const nlohmann::json& document, const char* key)
{
    // find returns end() on anything but an object, so without this check a top-level array would
    // be reported as missing its first key.
    if (! document.is_object())
        throw std::runtime_error ("Model file is not a JSON object.");
    const auto it = document.find (key);
    if (it == document.end())
        throw std::runtime_error (std::string ("Corrupted model file is missing ") + key + ".");
    return *it;
}
} // namespace

std::vector<float> read_weights (const nlohmann::json& document)
{
    // contains is tested first so that a missing key gets the file's own message rather than the
    // out_of_range error that at() throws.
    if (! document.contains ("weights"))
        throw std::runtime_error ("Corrupted model file is missing weights.");
    const auto& weights = document.at ("weights");
    if (! weights.is_array())
        (void) weights.get<std::vector<float>>(); // raises the JSON library's type error

    std::vector<float> result;
    result.reserve (weights.size());
    // Each element goes through get<float>, so a non-number element throws the library's type
    // error and stops the load.
    for (const auto& w : weights)
        result.push_back (w.get<float>());
    return result;
}

double read_sample_rate (const nlohmann::json& document)
{
    const auto it = document.find ("sample_rate");
    // -1 marks an absent rate, the same value ModelFileData uses as its default.
    if (it == document.end())
        return -1.0;
    return it->get<double>();
}

std::optional<double> read_metadata_number (const nlohmann::json& metadata, const std::string& key)
{
    const auto it = metadata.find (key);
    // An explicit null counts as absent, so a null entry leaves the model's flag unset instead of
    // throwing a type error.
    if (it == metadata.end() || it->is_null())
        return std::nullopt;
    return it->get<double>();
}

ModelFileData parse_model_file (const nlohmann::json& document)
{
    // The version is read and checked before anything else, so a failing version check is reported
    // ahead of any other fault.
    const auto version = requiredKey (document, "version").get<std::string>();
    check_version_support (version);

    // Read in the format's own order (config, weights, then the record's
    // strings), so a document with several faults reports the first of them.
    ModelFileData data;
    data.config = requiredKey (document, "config");
    data.weights = read_weights (document);
    data.version = version;
    data.architecture = requiredKey (document, "architecture").get<std::string>();
    const auto metadata = document.find ("metadata");
    // Absent metadata becomes null, which read_model_metadata treats as carrying no numbers.
    data.metadata = metadata == document.end() ? nlohmann::json() : *metadata;
    data.expected_sample_rate = read_sample_rate (document);
    return data;
}

ModelMetadata read_model_metadata (const nlohmann::json& metadata)
{
    ModelMetadata result;
    if (! metadata.is_null())
    {
        result.loudness = read_metadata_number (metadata, "loudness");
        result.inputLevel = read_metadata_number (metadata, "input_level_dbu");
        result.outputLevel = read_metadata_number (metadata, "output_level_dbu");
    }
    return result;
}

void ModelMetadata::applyTo (DSP& model) const
{
    if (loudness)
        model.setLoudness (*loudness);
    if (inputLevel)
        model.setInputLevel (*inputLevel);
    if (outputLevel)
        model.setOutputLevel (*outputLevel);
}

std::unique_ptr<DSP> build_model (ModelFileData data)
{
    // Checked here too, so a record that did not come straight from parse_model_file (such as the
    // copy RebuildingPrototype keeps) goes through the same check.
    check_version_support (data.version);
    // Metadata is read before the parser runs, so a non-numeric loudness or level throws before
    // any model is built.
    const auto metadata = read_model_metadata (data.metadata);

    // An unknown architecture throws from parse; the rate passed on is -1 when the document has
    // none.
    auto config = ConfigParserRegistry::instance().parse (data.architecture, data.config, data.expected_sample_rate);
    auto model = config->create (std::move (data.weights), data.expected_sample_rate);
    metadata.applyTo (*model);
    return model;
}

std::unique_ptr<DSP> build_with_warm_up_on_reset (std::optional<bool> warmUpOnReset, const std::function<std::unique_ptr<DSP>()>& build)
{
    // Without a value, the thread's current default applies unchanged and no scope is opened.
    if (! warmUpOnReset.has_value())
        return build();

    // The scope restores the thread's default when it is destroyed, also when build throws.
    const WarmUpOnResetScope scope (*warmUpOnReset);
    auto model = build();
    model->setWarmUpOnReset (scope.previousDefault());
    return model;
}

std::unique_ptr<DSP> load_model (const nlohmann::json& document, std::optional<bool> warmUpOnReset)
{
    auto data = parse_model_file (document);
    // data is captured by reference and moved into build_model inside the lambda, so it is
    // consumed once, while the scope is alive.
    return build_with_warm_up_on_reset (warmUpOnReset, [&data] { return build_model (std::move (data)); });
}
} // namespace nam
