// Reading the "config" object of a "WaveNet" model document into the records
// that model construction consumes. Every check runs here, in the order the
// keys are read, so a broken document fails with the first fault it holds.
#include "config_parser.h"

#include "velmor/engine/model_loading.h"
#include "../slimmable_wavenet/slimmable_config.h"
#include "a2_fast/a2_fast_config.h"

#include <sstream>
#include <stdexcept>

namespace nam::wavenet
{
namespace
{
using nlohmann::json;
using activations::ActivationConfig;
using activations::ActivationType;

// A required key read without a presence test: a missing key reads as null,
// so the conversion that follows fails with the JSON reader's own type error.
const json& valueOrNull (const json& object, const char* key)
{
    // One shared null value serves every missing key; it is static because a reference to it is
    // returned.
    static const json null;
    const auto it = object.find (key);
    return it == object.end() ? null : *it;
}

// Treats an explicit null the same as an absent key, so optional objects such as "head" and
// "condition_dsp" can be switched off with null.
bool isPresentAndNotNull (const json& object, const char* key)
{
    const auto it = object.find (key);
    return it != object.end() && ! it->is_null();
}

// Prefixes the zero-based array index, so a message reads "Layer array 2: ..."; tail supplies its
// own separator.
std::runtime_error layerArrayError (size_t index, const std::string& tail)
{
    return std::runtime_error ("Layer array " + std::to_string (index) + tail);
}

// Members of the optional "layer1x1" and "head1x1" objects: all of them must be
// there once the object is given. A value that is not an object at all is left
// to the JSON reader.
const json& requiredMember (const json& object, const char* key, const char* owner, size_t index)
{
    if (object.is_object() && ! object.contains (key))
        throw layerArrayError (index, std::string (": ") + owner + " is missing '" + key + "'");
    return object.at (key);
}

// Default stream formatting, so 48000 reads "48000" and an unknown rate "-1".
std::string formatRate (double rate)
{
    std::ostringstream stream;
    stream << rate;
    return stream.str();
}

std::unique_ptr<DSP> loadConditionModel (const json& document, double sampleRate)
{
    // The condition model is a full model document of its own, built by the general loader.
    auto model = load_model (document);
    const auto conditionRate = model->getExpectedSampleRate();
    // The rates are compared exactly: 48000 against 44100 fails, and so does a condition model
    // reporting -1 against a WaveNet rate of 48000.
    if (conditionRate != sampleRate)
        throw std::runtime_error ("Condition DSP expected sample rate (" + formatRate (conditionRate)
                                  + ") doesn't match WaveNet expected sample rate (" + formatRate (sampleRate)
                                  + "!\n");
    return model;
}

// Head settings of one layer array; kernelSize stays 1 under the legacy keys, which carry no
// kernel size.
struct ArrayHead
{
    int size = 0;
    int kernelSize = 1;
    bool bias = false;
};

ArrayHead parseArrayHead (const json& layer, size_t index)
{
    ArrayHead head;
    // A 'head' object that is present and not null wins, and head_size and head_bias are then
    // never read; a null 'head' falls through to the legacy keys.
    if (isPresentAndNotNull (layer, "head"))
    {
        const auto& object = layer.at ("head");
        if (! object.is_object())
            throw layerArrayError (index, ": 'head' must be a JSON object");
        // All three members are required; a missing one makes at() throw the JSON reader's
        // out-of-range error, not a layer-array message.
        head.size = object.at ("out_channels").get<int>();
        head.kernelSize = object.at ("kernel_size").get<int>();
        if (head.kernelSize < 1)
            throw layerArrayError (index, ": head.kernel_size must be >= 1");
        head.bias = object.at ("bias").get<bool>();
        return head;
    }

    // Only head_size is tested here; with head_size but no head_bias, at() raises the JSON
    // reader's error rather than this message.
    if (! layer.contains ("head_size"))
        throw layerArrayError (index, ": expected 'head' object with out_channels, kernel_size, and bias, or "
                                      "legacy 'head_size' and 'head_bias'");
    head.size = layer.at ("head_size").get<int>();
    head.bias = layer.at ("head_bias").get<bool>();
    return head;
}

std::vector<int> parseKernelSizes (const json& layer, size_t index, size_t numLayers)
{
    // Presence is tested, not value, so a key holding null still counts as given and then fails in
    // get().
    const bool hasSingle = layer.contains ("kernel_size");
    const bool hasList = layer.contains ("kernel_sizes");
    if (hasSingle && hasList)
        throw layerArrayError (index, ": only one of kernel_size (int) or kernel_sizes (array) may be provided");
    if (! hasSingle && ! hasList)
        throw layerArrayError (index, ": either kernel_size (int) or kernel_sizes (array) must be provided");

    // One size is repeated for every layer: kernel_size 3 with dilations [1, 2, 4] gives [3, 3,
    // 3].
    if (hasSingle)
        return std::vector<int> (numLayers, layer.at ("kernel_size").get<int>());

    const auto& list = layer.at ("kernel_sizes");
    if (! list.is_array())
        throw layerArrayError (index, ": kernel_sizes must be an array");
    // Elements that are not integers fail inside get() before the length test.
    auto kernelSizes = list.get<std::vector<int>>();
    if (kernelSizes.size() != numLayers)
        throw layerArrayError (index, ": kernel_sizes array size (" + std::to_string (kernelSizes.size())
                                          + ") must match dilations size (" + std::to_string (numLayers) + ")");
    return kernelSizes;
}

std::vector<ActivationConfig> parseActivations (const json& layer, size_t index, size_t numLayers)
{
    // A missing key reads as null and, like any other non-array value, is parsed once and copied
    // to every layer.
    const auto& entry = valueOrNull (layer, "activation");
    if (! entry.is_array())
        return std::vector<ActivationConfig> (numLayers, activations::parse_activation_config (entry));

    std::vector<ActivationConfig> configs;
    configs.reserve (entry.size());
    // Every element is parsed before the length test, so a bad element is reported ahead of a
    // length mismatch.
    for (const auto& element : entry)
        configs.push_back (activations::parse_activation_config (element));
    if (configs.size() != numLayers)
        throw layerArrayError (index, ": activation array size (" + std::to_string (configs.size())
                                          + ") must match dilations size (" + std::to_string (numLayers) + ")");
    return configs;
}

// Per-layer gating mode and secondary activation, kept as two parallel lists indexed by layer.
struct Gating
{
    std::vector<GatingMode> modes;
    std::vector<ActivationConfig> secondaries;
};

// The secondary activation for any gated or blended layer that names none.
const ActivationConfig sigmoid = ActivationConfig::fromType (ActivationType::Sigmoid);

// Layers without gating carry a placeholder secondary configuration that is
// never used, so every per-layer list has one entry per dilation.
Gating parseGating (const json& layer, size_t index, size_t numLayers)
{
    Gating gating;
    const auto modeEntry = layer.find ("gating_mode");

    // On this path secondary_activation is not consulted at all.
    if (modeEntry == layer.end())
    {
        // Older documents: one switch for the whole array, always with a
        // sigmoid gate.
        const bool gated = layer.value ("gated", false);
        gating.modes.assign (numLayers, gated ? GatingMode::GATED : GatingMode::NONE);
        gating.secondaries.assign (numLayers, gated ? sigmoid : ActivationConfig {});
        return gating;
    }

    const auto secondaryEntry = layer.find ("secondary_activation");
    const bool hasSecondary = secondaryEntry != layer.end();

    // A single mode string applies to every layer; a value that is not a string fails in
    // get<std::string>(), and an unknown string fails in parse_gating_mode.
    if (! modeEntry->is_array())
    {
        const auto mode = parse_gating_mode (modeEntry->get<std::string>());
        ActivationConfig secondary;
        if (mode != GatingMode::NONE)
            secondary = hasSecondary ? activations::parse_activation_config (*secondaryEntry) : sigmoid;
        gating.modes.assign (numLayers, mode);
        gating.secondaries.assign (numLayers, secondary);
        return gating;
    }

    // With a mode list, the secondary can be one value shared by all non-NONE layers or a list
    // read at the same index.
    const bool secondaryIsList = hasSecondary && secondaryEntry->is_array();
    for (size_t j = 0; j < modeEntry->size(); ++j)
    {
        const auto mode = parse_gating_mode ((*modeEntry)[j].get<std::string>());
        ActivationConfig secondary;
        if (mode != GatingMode::NONE)
        {
            if (secondaryIsList)
            {
                // This check runs for each non-NONE layer before indexing. Modes ["none", "gated"]
                // with a one-element list throw "at least 2" at j = 1.
                if (secondaryEntry->size() < j + 1)
                    throw layerArrayError (index, ": secondary_activation array size must be at least "
                                                      + std::to_string (j + 1));
                secondary = activations::parse_activation_config ((*secondaryEntry)[j]);
            }
            else
            {
                secondary = hasSecondary ? activations::parse_activation_config (*secondaryEntry) : sigmoid;
            }
        }
        gating.modes.push_back (mode);
        gating.secondaries.push_back (secondary);
    }

    // Lengths are checked only after the loop, so faults in single entries are reported first. A
    // secondary list must match the dilations even though its entries for NONE layers are never
    // read.
    if (gating.modes.size() != numLayers)
        throw layerArrayError (index, ": gating_mode array size (" + std::to_string (gating.modes.size())
                                          + ") must match dilations size (" + std::to_string (numLayers) + ")");
    if (secondaryIsList && secondaryEntry->size() != numLayers)
        throw layerArrayError (index, ": secondary_activation array size (" + std::to_string (secondaryEntry->size())
                                          + ") must match dilations size (" + std::to_string (numLayers) + ")");
    return gating;
}

// Without a 'layer1x1' key, the defaults of Layer1x1Params are returned unchanged; with one, both
// members are required.
Layer1x1Params parseLayer1x1 (const json& layer, size_t index)
{
    Layer1x1Params params;
    const auto it = layer.find ("layer1x1");
    if (it != layer.end())
    {
        params.active = requiredMember (*it, "active", "layer1x1", index).get<bool>();
        params.groups = requiredMember (*it, "groups", "layer1x1", index).get<int>();
    }
    return params;
}

Head1x1Params parseHead1x1 (const json& layer, size_t index, int channels)
{
    Head1x1Params params;
    // The head 1x1 width defaults to the array's channel count and is replaced only when a
    // 'head1x1' object is given.
    params.out_channels = channels;
    const auto it = layer.find ("head1x1");
    if (it != layer.end())
    {
        params.active = requiredMember (*it, "active", "head1x1", index).get<bool>();
        params.out_channels = requiredMember (*it, "out_channels", "head1x1", index).get<int>();
        params.groups = requiredMember (*it, "groups", "head1x1", index).get<int>();
    }
    return params;
}

LayerArrayParams parseLayerArray (const json& layer, size_t index)
{
    // Keys are read in this order, so the first fault in this sequence is the one reported; absent
    // group counts fall back to 1.
    const int groupsInput = layer.value ("groups_input", 1);
    const int groupsInputMixin = layer.value ("groups_input_mixin", 1);
    // channels is read before bottleneck because it is bottleneck's default and, further down,
    // head1x1's default width.
    const int channels = valueOrNull (layer, "channels").get<int>();
    const int bottleneck = layer.value ("bottleneck", channels);
    const auto layer1x1 = parseLayer1x1 (layer, index);
    const int inputSize = valueOrNull (layer, "input_size").get<int>();
    const int conditionSize = valueOrNull (layer, "condition_size").get<int>();
    const auto head = parseArrayHead (layer, index);

    auto dilations = valueOrNull (layer, "dilations").get<std::vector<int>>();
    // The number of dilations fixes the layer count; kernel sizes, activations and gating are all
    // checked against it.
    const auto numLayers = dilations.size();
    auto kernelSizes = parseKernelSizes (layer, index, numLayers);
    auto activationConfigs = parseActivations (layer, index, numLayers);
    auto gating = parseGating (layer, index, numLayers);
    const auto head1x1 = parseHead1x1 (layer, index, channels);

    // Each FiLM key is optional; an absent or false entry leaves that modulation with default
    // FiLMParams.
    const auto convPreFilm = parse_film_params (layer, "conv_pre_film");
    const auto convPostFilm = parse_film_params (layer, "conv_post_film");
    const auto inputMixinPreFilm = parse_film_params (layer, "input_mixin_pre_film");
    const auto inputMixinPostFilm = parse_film_params (layer, "input_mixin_post_film");
    const auto activationPreFilm = parse_film_params (layer, "activation_pre_film");
    const auto activationPostFilm = parse_film_params (layer, "activation_post_film");
    const auto layer1x1PostFilm = parse_film_params (layer, "layer1x1_post_film");
    const auto head1x1PostFilm = parse_film_params (layer, "head1x1_post_film");

    // The one check across two parsed parts: a FiLM after the layer 1x1 needs that 1x1 to be
    // active.
    if (layer1x1PostFilm.active && ! layer1x1.active)
        throw layerArrayError (index, ": layer1x1_post_film cannot be active when layer1x1.active is false");

    return LayerArrayParams (inputSize, conditionSize, head.size, head.kernelSize, channels, bottleneck,
                             std::move (kernelSizes), std::move (dilations), std::move (activationConfigs),
                             std::move (gating.modes), head.bias, groupsInput, groupsInputMixin, layer1x1, head1x1,
                             std::move (gating.secondaries), convPreFilm, convPostFilm, inputMixinPreFilm,
                             inputMixinPostFilm, activationPreFilm, activationPostFilm, layer1x1PostFilm,
                             head1x1PostFilm);
}

// The post-stack head; its input is always the last layer array's head output.
HeadParams parseHead (const json& head, int lastHeadSize)
{
    // in_channels is optional; when given and not null it must equal the last array's head size,
    // which is used in either case.
    const auto inChannels = head.find ("in_channels");
    if (inChannels != head.end() && ! inChannels->is_null())
    {
        const int given = inChannels->get<int>();
        if (given != lastHeadSize)
            throw std::runtime_error ("WaveNet config: head.in_channels (" + std::to_string (given)
                                      + ") must equal last layer's head_size (" + std::to_string (lastHeadSize)
                                      + ")");
    }

    HeadParams params;
    params.in_channels = lastHeadSize;
    // channels, out_channels, kernel_sizes and activation are all required; the emptiness test
    // runs only after all of them are read.
    params.channels = head.at ("channels").get<int>();
    params.out_channels = head.at ("out_channels").get<int>();
    params.kernel_sizes = head.at ("kernel_sizes").get<std::vector<int>>();
    params.activation_config = activations::parse_activation_config (head.at ("activation"));
    if (params.kernel_sizes.empty())
        throw std::runtime_error ("WaveNet config: head.kernel_sizes must be non-empty");
    return params;
}
} // namespace

// Chooses the builder for a "WaveNet" document; the plain WaveNet is the
// general case that every specialised form falls back to.
std::unique_ptr<ModelConfig> parse_config (const nlohmann::json& config, double sampleRate)
{
    // The order matters: a document that passes the slimmable test is never tried against the a2
    // shape, and the plain parser takes everything else.
    if (is_slimmable_config (config))
        return slimmable_wavenet::parse_slimmable_config (config, sampleRate);

    if (a2_fast::matches_a2_shape (config, nullptr))
        return a2_fast::create_a2_fast_config (config, sampleRate);

    return parse_wavenet_config (config, sampleRate);
}

std::unique_ptr<WaveNetConfig> parse_wavenet_config (const nlohmann::json& config, double sampleRate)
{
    auto result = std::make_unique<WaveNetConfig>();

    // Loaded before the layers are read, so a sample-rate mismatch in the condition model is
    // reported before any layer fault.
    if (isPresentAndNotNull (config, "condition_dsp"))
        result->condition_dsp = loadConditionModel (config.at ("condition_dsp"), sampleRate);

    const auto layers = config.find ("layers");
    if (layers == config.end())
        throw std::runtime_error ("WaveNet config: missing required key 'layers'");
    // A null 'layers' is accepted here and leaves the list empty, which then fails the
    // at-least-one check below.
    if (! layers->is_null())
    {
        if (! layers->is_array())
            (void) layers->get<std::vector<json>>(); // the JSON reader's type error
        // Each array is parsed with its position, which numbers its error messages.
        for (size_t i = 0; i < layers->size(); ++i)
            result->layer_array_params.push_back (parseLayerArray ((*layers)[i], i));
    }

    result->with_head = isPresentAndNotNull (config, "head");
    // head_scale is required and fails in get<float>() on the null value; in_channels defaults to
    // 1.
    result->head_scale = valueOrNull (config, "head_scale").get<float>();
    result->in_channels = config.value ("in_channels", 1);

    // This check comes after head_scale is read, so a missing head_scale is reported before an
    // empty layer list.
    if (result->layer_array_params.empty())
        throw std::runtime_error ("WaveNet config requires at least one layer array");

    if (result->with_head)
        result->head_config = parseHead (config.at ("head"), result->layer_array_params.back().head_size);

    return result;
}

GatingMode parse_gating_mode (const std::string& text)
{
    // Matching is exact and case-sensitive, so "Gated" is rejected.
    if (text == "none")
        return GatingMode::NONE;
    if (text == "gated")
        return GatingMode::GATED;
    if (text == "blended")
        return GatingMode::BLENDED;
    throw std::runtime_error ("Invalid gating_mode: " + text);
}

FiLMParams parse_film_params (const nlohmann::json& layerArray, const std::string& key)
{
    const auto it = layerArray.find (key);
    // Absent and false both give default FiLMParams. For an object, missing members default to
    // active true, shift true and groups 1, so an empty object is an active, shifting FiLM with
    // one group.
    if (it == layerArray.end() || *it == false)
        return {};

    FiLMParams params;
    params.active = it->value ("active", true);
    params.shift = it->value ("shift", true);
    params.groups = it->value ("groups", 1);
    return params;
}
} // namespace nam::wavenet
