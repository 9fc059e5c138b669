// Recognising the one WaveNet shape every embedded model has, so loading can
// build the fast fixed-shape model for it instead of the general WaveNet.
#include "a2_fast_config.h"

#include "a2_fast_model.h"
#include "velmor/engine/model_prototype.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace nam::wavenet::a2_fast
{
namespace
{
using nlohmann::json;

const json* member (const json& object, const char* key)
{
    const auto it = object.find (key);
    return it == object.end() ? nullptr : &*it;
}

bool absentOrNull (const json& object, const char* key)
{
    const auto* value = member (object, key);
    return value == nullptr || value->is_null();
}

// Entry i of a per-layer table. An array too short to hold it fails the test
// rather than being read past its end; a value that is not an array at all
// raises the JSON reader's type error.
bool tableEntryEquals (const json& table, std::size_t i, int expected)
{
    if (table.is_array() && i >= table.size())
        return false;
    const json& entry = table.at (i);
    return entry.is_number_integer() && entry.get<std::int64_t>() == expected;
}

bool tableMatches (const json& table, const std::array<int, numLayers>& expected)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (! tableEntryEquals (table, i, expected[i]))
            return false;
    return true;
}

bool isLeakyReluOnePercent (const json& activation)
{
    if (! activation.is_object())
        return false;
    const auto* type = member (activation, "type");
    if (type == nullptr || *type != "LeakyReLU")
        return false;
    return std::abs (activation.value ("negative_slope", 0.0) - 0.01) <= 1e-7;
}

bool allElements (const json& array, std::size_t count, bool (*accept) (const json&))
{
    if (! array.is_array() || array.size() != count)
        return false;
    for (const auto& element : array)
        if (! accept (element))
            return false;
    return true;
}

// A FiLM entry that adds nothing to the network. An object without "active"
// counts as active, as the general parser reads it, so such a document keeps
// the general WaveNet that can run it.
bool filmIsInactive (const json& layer, const char* key)
{
    const auto* film = member (layer, key);
    if (film == nullptr || film->is_null() || *film == false)
        return true;
    return film->is_object() && ! film->value ("active", true);
}

const char* const filmKeys[] { "conv_pre_film",       "conv_post_film",       "input_mixin_pre_film", "input_mixin_post_film",
                               "activation_pre_film", "activation_post_film", "layer1x1_post_film",   "head1x1_post_film" };

bool layerArrayMatches (const json& layer, int& channels)
{
    if (layer.value ("input_size", 0) != 1 || layer.value ("condition_size", 0) != 1)
        return false;
    channels = layer.value ("channels", 0);
    if (channels != layer.value ("bottleneck", 0) || (channels != 3 && channels != 8))
        return false;

    const auto* kernelSizes = member (layer, "kernel_sizes");
    if (kernelSizes == nullptr || ! tableMatches (*kernelSizes, a2KernelSizes))
        return false;

    const auto* dilations = member (layer, "dilations");
    if (dilations == nullptr || ! (tableMatches (*dilations, a2Dilations48k) || tableMatches (*dilations, a2Dilations96k)))
        return false;

    const auto* activation = member (layer, "activation");
    if (activation == nullptr || ! activation->is_array())
        return false;
    for (const auto& element : *activation)
        if (! isLeakyReluOnePercent (element))
            return false;

    if (! absentOrNull (layer, "gating_mode")
        && ! allElements (layer.at ("gating_mode"), numLayers, [] (const json& m) { return m == "none"; }))
        return false;

    if (! absentOrNull (layer, "secondary_activation")
        && ! allElements (layer.at ("secondary_activation"), numLayers, [] (const json& a) { return a.is_null(); }))
        return false;

    const auto* head1x1 = member (layer, "head1x1");
    if (head1x1 != nullptr && head1x1->is_object() && head1x1->value ("active", false))
        return false;

    const auto* layer1x1 = member (layer, "layer1x1");
    if (layer1x1 == nullptr || ! layer1x1->is_object() || ! layer1x1->value ("active", false)
        || layer1x1->value ("groups", 1) != 1)
        return false;

    const auto* head = member (layer, "head");
    if (head == nullptr || ! head->is_object() || head->value ("out_channels", 0) != 1
        || head->value ("kernel_size", 0) != headTaps || ! head->value ("bias", false))
        return false;

    for (const char* key : filmKeys)
        if (! filmIsInactive (layer, key))
            return false;

    if (layer.value ("groups_input", 1) != 1 || layer.value ("groups_input_mixin", 1) != 1)
        return false;

    if (! absentOrNull (layer, "slimmable"))
        return false;

    // Older documents switch gating on for the whole array with "gated", which
    // the general parser reads only when "gating_mode" is absent. Checked after
    // everything else, so that a document's other keys are judged (or raise
    // their type errors) exactly as without this rule.
    return member (layer, "gating_mode") != nullptr || ! layer.value ("gated", false);
}
} // namespace

bool matches_a2_shape (const nlohmann::json& config, int* channels)
{
    const auto* layers = member (config, "layers");
    if (layers == nullptr || ! layers->is_array() || layers->size() != 1)
        return false;

    if (! absentOrNull (config, "head"))
        return false;

    const auto* headScale = member (config, "head_scale");
    if (headScale == nullptr || ! headScale->is_number())
        return false;

    if (config.value ("in_channels", 1) != 1)
        return false;

    int width = 0;
    if (! layerArrayMatches ((*layers)[0], width))
        return false;

    // The fast model feeds the input itself to every layer's mixin; a
    // condition model would feed something else. Checked last for the same
    // reason as "gated".
    if (! absentOrNull (config, "condition_dsp"))
        return false;

    if (channels != nullptr)
        *channels = width;
    return true;
}

std::unique_ptr<ModelConfig> create_a2_fast_config (const nlohmann::json& config, double)
{
    int channels = 0;
    if (! matches_a2_shape (config, &channels))
        throw std::runtime_error ("create_a2_fast_config: config does not match A2 shape");

    const auto& dilations = config.at ("layers").at (0).at ("dilations");
    std::array<int, numLayers> table {};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = dilations.at (i).get<int>();
    return std::make_unique<A2FastConfig> (channels, table);
}

//==============================================================================
A2FastConfig::A2FastConfig (int channelCount, const std::array<int, 23>& layerDilations)
    : channels (channelCount), dilations (layerDilations)
{
}

namespace
{
template <int Channels>
class A2FastPrototype : public ModelPrototype
{
public:
    A2FastPrototype (const std::vector<float>& weightList, double rate, const std::array<int, numLayers>& layerDilations)
        : weights (std::make_shared<const A2FastWeights<Channels>> (weightList)), sampleRate (rate), dilations (layerDilations)
    {
    }

    std::unique_ptr<DSP> instantiate() const override
    {
        return std::make_unique<A2FastModel<Channels>> (weights, sampleRate, dilations);
    }

private:
    std::shared_ptr<const A2FastWeights<Channels>> weights;
    double sampleRate;
    std::array<int, numLayers> dilations;
};
} // namespace

std::unique_ptr<DSP> A2FastConfig::create (std::vector<float> weights, double sampleRate)
{
    return makePrototype (weights, sampleRate)->instantiate();
}

std::shared_ptr<const ModelPrototype> A2FastConfig::makePrototype (const std::vector<float>& weights, double sampleRate)
{
    switch (channels)
    {
        case 3: return std::make_shared<A2FastPrototype<3>> (weights, sampleRate, dilations);
        case 8: return std::make_shared<A2FastPrototype<8>> (weights, sampleRate, dilations);
        default: throw std::runtime_error ("A2FastConfig: unsupported channel count " + std::to_string (channels));
    }
}
} // namespace nam::wavenet::a2_fast
