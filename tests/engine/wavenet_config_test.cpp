/*
 * Tests the WaveNet configuration parser, which turns a JSON model configuration and a sample rate
 * into a WaveNetConfig. That config holds one LayerArrayParams per layer array, an optional
 * post-stack head and an optional condition model. Most tests build a three-layer base document
 * with the helpers below, apply an Edit lambda that changes one or two keys, then parse. They
 * check either the resulting fields or the exact exception family and what() text. A stub
 * architecture is registered before any test runs, so the condition-model sample-rate check can be
 * exercised without building a real network. Several cases also pin which of two faults is
 * reported first.
 */
#include "engine/model_config.h"
#include "velmor/engine/model_loading.h"
#include "engine/wavenet/config_parser.h"
#include "support/wavenet_documents.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using nlohmann::json;
using nam::activations::ActivationType;
using nam::wavenet::FiLMParams;
using nam::wavenet::GatingMode;
using nam::wavenet::LayerArrayParams;

namespace
{
// A condition model whose only property of interest is the sample rate its
// document declares, so the rate check can be exercised on its own.
struct ConditionStubConfig : nam::ModelConfig
{
    // Weights are ignored and the rate is passed straight through, so the rate test can read the
    // condition document's rate back through getExpectedSampleRate. When the document has no rate,
    // that value is -1.
    std::unique_ptr<nam::DSP> create (std::vector<float>, double sampleRate) override
    {
        return std::make_unique<nam::DSP> (1, 1, sampleRate);
    }
};

// Registration happens during static initialization, before any test body runs. From then on, a
// condition_dsp document naming this architecture reaches the stub. The factory ignores both the
// configuration it is handed and the rate.
const nam::ConfigParserRegistration conditionStubRegistration (
    "WaveNetConfigTestCondition", [] (const json&, double) { return std::make_unique<ConditionStubConfig>(); });

// Wraps an empty configuration in a model document for the stub architecture. Passing nullopt
// leaves the rate out of the document, which the rate test expects to be read as -1.
json conditionStubDocument (std::optional<double> sampleRate)
{
    return support::namDocument ("WaveNetConfigTestCondition", json::object(), {}, sampleRate);
}

// Three layers, so per-layer lists can be too short or too long.
json threeLayerArray()
{
    // Every test that needs a layer array starts from this one, so a field a test does not edit
    // keeps the minimal array's default.
    auto layer = support::minimalLayerArray();
    // Three dilations fix the layer count that every per-layer list is measured against, as in the
    // messages "must match dilations size (3)". A single int kernel_size of 3 is expanded to {3,
    // 3, 3}.
    layer["dilations"] = { 1, 2, 4 };
    layer["kernel_size"] = 3;
    return layer;
}

json configWith (json layer)
{
    // parseLayer relies on this wrapper producing a model with exactly one layer array.
    return support::minimalWaveNetConfig (json::array ({ std::move (layer) }));
}

json baseConfig()
{
    // Each call builds a fresh document, so an edit made by one case never leaks into the next.
    return configWith (threeLayerArray());
}

json headObject()
{
    // A complete post-stack head with no in_channels key, so that value is taken from the last
    // layer array's head_size. The two kernel_sizes entries show the list is copied as given.
    return { { "channels", 4 }, { "out_channels", 2 }, { "kernel_sizes", { 3, 1 } }, { "activation", "ReLU" } };
}

// The three exception families the parser may throw. A test names the family it expects, because
// different stages report faults through different exception types.
enum class Kind
{
    Runtime,
    InvalidArgument,
    Json
};

// Used only to print readable type names in expectations. The final "?" covers a value outside the
// enum, since the switch has no default.
const char* kindName (Kind kind)
{
    switch (kind)
    {
        case Kind::Runtime: return "std::runtime_error";
        case Kind::InvalidArgument: return "std::invalid_argument";
        case Kind::Json: return "nlohmann::json::exception";
    }
    return "?";
}

// The family and what() text of one failed parse.
struct Failure
{
    Kind kind;
    std::string message;
};

// Returns nullopt when parsing succeeds; the built config is discarded. The three handlers match
// unrelated families. An exception of any other type escapes and fails the calling test as an
// unexpected throw.
std::optional<Failure> parseFailure (const json& config, double sampleRate = 48000.0)
{
    try
    {
        nam::wavenet::parse_wavenet_config (config, sampleRate);
    }
    catch (const json::exception& e)
    {
        return Failure { Kind::Json, e.what() };
    }
    catch (const std::invalid_argument& e)
    {
        return Failure { Kind::InvalidArgument, e.what() };
    }
    catch (const std::runtime_error& e)
    {
        return Failure { Kind::Runtime, e.what() };
    }
    return std::nullopt;
}

// Kinds are compared by name rather than by enum value, so a mismatch prints type names instead of
// small integers.
void expectFailure (const json& config, Kind kind, const std::string& message, double sampleRate = 48000.0)
{
    const auto failure = parseFailure (config, sampleRate);
    // ASSERT_TRUE inside a void helper returns from the helper only. A case that wrongly parses is
    // reported without dereferencing the empty optional, and the calling loop goes on with its
    // next case.
    ASSERT_TRUE (failure.has_value()) << "parsed without error";
    EXPECT_EQ (failure->message, message);
    EXPECT_STREQ (kindName (failure->kind), kindName (kind));
}

// The default of 48000 is the rate every test uses unless it is checking rate handling.
std::unique_ptr<nam::wavenet::WaveNetConfig> parse (const json& config, double sampleRate = 48000.0)
{
    return nam::wavenet::parse_wavenet_config (config, sampleRate);
}

LayerArrayParams parseLayer (const json& layer)
{
    auto parsed = parse (configWith (layer));
    // EXPECT rather than ASSERT, since this helper returns a value. If no array came back, at(0)
    // throws std::out_of_range, which fails the test instead of reading out of bounds.
    EXPECT_EQ (parsed->layer_array_params.size(), 1u);
    return parsed->layer_array_params.at (0);
}

std::string nullIsNotA (const std::string& kind)
{
    // nlohmann::json's type_error 302 text for converting a null value. The tests expect it when a
    // required key is missing, as in the "channels missing" and "head_scale missing" cases.
    return "[json.exception.type_error.302] type must be " + kind + ", but is null";
}

std::string keyNotFound (const std::string& key)
{
    // nlohmann::json's out_of_range 403 text, raised by at() when an object has no such key.
    return "[json.exception.out_of_range.403] key '" + key + "' not found";
}

using Edit = std::function<void (json&)>;

// One expected failure: a label shown through SCOPED_TRACE, an edit applied to a fresh baseConfig,
// and the exception family and exact message that must result.
struct ErrorCase
{
    const char* name;
    Edit edit;
    Kind kind;
    std::string message;
};

// Each case edits the base configuration, which must then fail as stated.
void expectEachFails (const std::vector<ErrorCase>& cases)
{
    for (const auto& c : cases)
    {
        // SCOPED_TRACE tags every failure inside this iteration with the case name, so a mismatch
        // in the shared loop can be traced back to its case.
        SCOPED_TRACE (c.name);
        auto config = baseConfig();
        c.edit (config);
        expectFailure (config, c.kind, c.message);
    }
}
} // namespace

TEST (WaveNetConfig, MinimalConfigTakesEveryDefault)
{
    // Called with no argument, so the document holds only what the minimal helper supplies. Every
    // field below shows the default the parser fills in.
    const auto parsed = parse (support::minimalWaveNetConfig());

    EXPECT_EQ (parsed->in_channels, 1);
    EXPECT_FLOAT_EQ (parsed->head_scale, 0.02f);
    EXPECT_FALSE (parsed->with_head);
    EXPECT_FALSE (parsed->head_config.has_value());
    EXPECT_EQ (parsed->condition_dsp, nullptr);
    ASSERT_EQ (parsed->layer_array_params.size(), 1u);

    const auto& a = parsed->layer_array_params[0];
    EXPECT_EQ (a.input_size, 1);
    EXPECT_EQ (a.condition_size, 1);
    EXPECT_EQ (a.channels, 1);
    EXPECT_EQ (a.bottleneck, 1);
    EXPECT_EQ (a.head_size, 1);
    EXPECT_EQ (a.head_kernel_size, 1);
    EXPECT_FALSE (a.head_bias);
    EXPECT_EQ (a.kernel_sizes, std::vector<int> { 1 });
    EXPECT_EQ (a.dilations, std::vector<int> { 1 });
    ASSERT_EQ (a.activation_configs.size(), 1u);
    EXPECT_EQ (a.activation_configs[0].type, ActivationType::Tanh);
    EXPECT_EQ (a.gating_modes, std::vector<GatingMode> { GatingMode::NONE });
    // A secondary activation is stored for each layer even though the only layer is ungated, so
    // the list length always equals the dilation count.
    EXPECT_EQ (a.secondary_activation_configs.size(), 1u);
    EXPECT_EQ (a.groups_input, 1);
    EXPECT_EQ (a.groups_input_mixin, 1);
    EXPECT_TRUE (a.layer1x1.active);
    EXPECT_EQ (a.layer1x1.groups, 1);
    EXPECT_FALSE (a.head1x1.active);
    EXPECT_EQ (a.head1x1.out_channels, 1);
    EXPECT_EQ (a.head1x1.groups, 1);
    // All eight FiLM slots default to inactive, no shift and one group when their keys are absent.
    for (const auto* film : { &a.conv_pre_film, &a.conv_post_film, &a.input_mixin_pre_film, &a.input_mixin_post_film,
                              &a.activation_pre_film, &a.activation_post_film, &a.layer1x1_post_film,
                              &a.head1x1_post_film })
    {
        EXPECT_FALSE (film->active);
        EXPECT_FALSE (film->shift);
        EXPECT_EQ (film->groups, 1);
    }
}

TEST (WaveNetConfig, LayerArrayWidthsAndGroupsFollowTheirDefaults)
{
    // channels 8 differs from every other size, so a default taken from the
    // wrong key shows.
    struct Case
    {
        const char* name;
        Edit edit;
        std::function<void (const LayerArrayParams&)> check;
    };
    // Each case edits a copy of threeLayerArray with channels set to 8 before the edit. The check
    // then looks at the one parsed array.
    const std::vector<Case> cases {
        { "bottleneck defaults to channels", [] (json&) {},
          [] (const LayerArrayParams& a) { EXPECT_EQ (a.bottleneck, 8); } },
        { "explicit bottleneck", [] (json& l) { l["bottleneck"] = 4; },
          [] (const LayerArrayParams& a) { EXPECT_EQ (a.bottleneck, 4); } },
        { "head1x1 absent: inactive, as wide as channels, one group", [] (json& l) { l["bottleneck"] = 4; },
          [] (const LayerArrayParams& a) {
              // The bottleneck of 4 is set here so that a head1x1 width taken from the bottleneck
              // would show as 4. The expected 8 proves the default follows channels.
              EXPECT_FALSE (a.head1x1.active);
              EXPECT_EQ (a.head1x1.out_channels, 8);
              EXPECT_EQ (a.head1x1.groups, 1);
          } },
        { "head1x1 given", [] (json& l) { l["head1x1"] = { { "active", true }, { "out_channels", 3 }, { "groups", 3 } }; },
          [] (const LayerArrayParams& a) {
              EXPECT_TRUE (a.head1x1.active);
              // An explicit head1x1 object replaces all three defaults at once.
              EXPECT_EQ (a.head1x1.out_channels, 3);
              EXPECT_EQ (a.head1x1.groups, 3);
          } },
        { "layer1x1 absent: active with one group", [] (json&) {},
          [] (const LayerArrayParams& a) {
              EXPECT_TRUE (a.layer1x1.active);
              EXPECT_EQ (a.layer1x1.groups, 1);
          } },
        { "layer1x1 given", [] (json& l) { l["layer1x1"] = { { "active", false }, { "groups", 2 } }; },
          [] (const LayerArrayParams& a) {
              EXPECT_FALSE (a.layer1x1.active);
              EXPECT_EQ (a.layer1x1.groups, 2);
          } },
        { "convolution groups", [] (json& l) { l["groups_input"] = 2; l["groups_input_mixin"] = 4; },
          [] (const LayerArrayParams& a) {
              // The two group counts come from separate keys. Using 2 and 4 makes a swap between
              // them visible.
              EXPECT_EQ (a.groups_input, 2);
              EXPECT_EQ (a.groups_input_mixin, 4);
          } },
        { "sizes are taken from their own keys",
          [] (json& l) { l["input_size"] = 2; l["condition_size"] = 3; },
          [] (const LayerArrayParams& a) {
              EXPECT_EQ (a.input_size, 2);
              EXPECT_EQ (a.condition_size, 3);
              // input_size 2 and condition_size 3 leave channels at 8, so none of the three values
              // is read from another's key.
              EXPECT_EQ (a.channels, 8);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layer = threeLayerArray();
        layer["channels"] = 8;
        c.edit (layer);
        c.check (parseLayer (layer));
    }
}

TEST (WaveNetConfig, TopLevelScalars)
{
    struct Case
    {
        const char* name;
        Edit edit;
        int inChannels;
        float headScale;
    };
    // Each case edits a fresh baseConfig and names the in_channels and head_scale it must yield.
    const std::vector<Case> cases {
        { "defaults", [] (json&) {}, 1, 0.02f },
        { "in_channels given", [] (json& c) { c["in_channels"] = 2; }, 2, 0.02f },
        { "integer head_scale", [] (json& c) { c["head_scale"] = 3; }, 1, 3.0f },
        { "boolean head_scale", [] (json& c) { c["head_scale"] = true; }, 1, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto config = baseConfig();
        c.edit (config);
        const auto parsed = parse (config);
        EXPECT_EQ (parsed->in_channels, c.inChannels);
        EXPECT_FLOAT_EQ (parsed->head_scale, c.headScale);
    }
}

TEST (WaveNetConfig, KernelSizesAndActivationsAreBuiltPerLayer)
{
    struct Case
    {
        const char* name;
        Edit edit;
        std::vector<int> kernelSizes;
        std::vector<ActivationType> activations;
    };
    using T = ActivationType;
    // With three dilations, either a single kernel_size or a three-entry kernel_sizes yields three
    // kernel sizes. Either a single activation or an array of three yields three activation
    // configs.
    const std::vector<Case> cases {
        { "kernel_size repeated for every dilation", [] (json&) {}, { 3, 3, 3 }, { T::Tanh, T::Tanh, T::Tanh } },
        { "kernel_sizes taken as given",
          [] (json& l) { l.erase ("kernel_size"); l["kernel_sizes"] = { 1, 3, 5 }; }, { 1, 3, 5 },
          { T::Tanh, T::Tanh, T::Tanh } },
        { "one activation object for every layer",
          [] (json& l) { l["activation"] = { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } }; }, { 3, 3, 3 },
          { T::LeakyReLU, T::LeakyReLU, T::LeakyReLU } },
        { "activation array element by element", [] (json& l) { l["activation"] = { "ReLU", "Sigmoid", "SiLU" }; },
          { 3, 3, 3 }, { T::ReLU, T::Sigmoid, T::SiLU } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layer = threeLayerArray();
        c.edit (layer);
        const auto a = parseLayer (layer);
        // No case edits dilations, so this guards against kernel or activation handling disturbing
        // them.
        EXPECT_EQ (a.dilations, (std::vector<int> { 1, 2, 4 }));
        EXPECT_EQ (a.kernel_sizes, c.kernelSizes);
        std::vector<ActivationType> types;
        for (const auto& config : a.activation_configs)
            types.push_back (config.type);
        EXPECT_EQ (types, c.activations);
    }

    // The activation object is copied into every layer together with its extra fields, not just
    // its type. value_or(0.0f) turns a missing slope into a failed expectation rather than a
    // throw.
    auto layer = threeLayerArray();
    layer["activation"] = { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } };
    for (const auto& config : parseLayer (layer).activation_configs)
        EXPECT_FLOAT_EQ (config.negative_slope.value_or (0.0f), 0.2f);
}

TEST (WaveNetConfig, GatingModesAndSecondaryActivations)
{
    using T = ActivationType;
    constexpr auto N = GatingMode::NONE;
    constexpr auto G = GatingMode::GATED;
    constexpr auto B = GatingMode::BLENDED;
    // A nullopt entry tells the loop below to skip that layer's type check. The parser still
    // stores some config for an ungated layer, but its type is not pinned.
    constexpr std::optional<T> unused; // the secondary of an ungated layer is never used

    struct Case
    {
        const char* name;
        Edit edit;
        std::vector<GatingMode> modes;
        std::vector<std::optional<T>> secondaries;
    };
    // The rules shown by these cases are as follows. gating_mode, when present, wins over gated,
    // and gated true means GATED with Sigmoid regardless of secondary_activation. A gating mode
    // without secondary_activation gives Sigmoid to each gated or blended layer. A single
    // secondary is shared by all layers, while an array is taken element by element.
    const std::vector<Case> cases {
        { "neither key: no gating", [] (json&) {}, { N, N, N }, { unused, unused, unused } },
        { "gated false", [] (json& l) { l["gated"] = false; }, { N, N, N }, { unused, unused, unused } },
        { "gated true: sigmoid gates", [] (json& l) { l["gated"] = true; }, { G, G, G },
          { T::Sigmoid, T::Sigmoid, T::Sigmoid } },
        { "gated true ignores secondary_activation",
          [] (json& l) {
              // Even an explicit secondary activation is ignored under gated true; the result
              // stays Sigmoid.
              l["gated"] = true;
              l["secondary_activation"] = "Tanh";
          },
          { G, G, G }, { T::Sigmoid, T::Sigmoid, T::Sigmoid } },
        { "gated true does not even read secondary_activation",
          [] (json& l) {
              l["gated"] = true;
              // 42 is not a valid activation. Parsing still succeeds, which shows
              // secondary_activation is never read on the gated-boolean path.
              l["secondary_activation"] = 42;
          },
          { G, G, G }, { T::Sigmoid, T::Sigmoid, T::Sigmoid } },
        { "gating_mode wins over gated",
          [] (json& l) {
              l["gated"] = true;
              l["gating_mode"] = "none";
          },
          { N, N, N }, { unused, unused, unused } },
        { "gating_mode string without secondary: sigmoid", [] (json& l) { l["gating_mode"] = "blended"; }, { B, B, B },
          { T::Sigmoid, T::Sigmoid, T::Sigmoid } },
        { "gating_mode string with secondary",
          [] (json& l) {
              l["gating_mode"] = "gated";
              l["secondary_activation"] = "ReLU";
          },
          { G, G, G }, { T::ReLU, T::ReLU, T::ReLU } },
        { "gating_mode none does not read secondary_activation",
          [] (json& l) {
              l["gating_mode"] = "none";
              // Same probe on the gating_mode path: with every layer ungated, an invalid
              // secondary_activation is never read.
              l["secondary_activation"] = 42;
          },
          { N, N, N }, { unused, unused, unused } },
        { "gating_mode array with secondary array",
          [] (json& l) {
              l["gating_mode"] = { "none", "gated", "blended" };
              // Layer 0 is ungated, so its "Tanh" entry is never checked. Layers 1 and 2 take ReLU
              // and SiLU from their own positions.
              l["secondary_activation"] = { "Tanh", "ReLU", "SiLU" };
          },
          { N, G, B }, { unused, T::ReLU, T::SiLU } },
        { "gating_mode array with one secondary for all",
          [] (json& l) {
              l["gating_mode"] = { "gated", "blended", "gated" };
              l["secondary_activation"] = "Hardtanh";
          },
          { G, B, G }, { T::Hardtanh, T::Hardtanh, T::Hardtanh } },
        { "gating_mode array without secondary: sigmoid",
          [] (json& l) { l["gating_mode"] = { "gated", "none", "blended" }; }, { G, N, B },
          { T::Sigmoid, unused, T::Sigmoid } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layer = threeLayerArray();
        c.edit (layer);
        const auto a = parseLayer (layer);
        EXPECT_EQ (a.gating_modes, c.modes);
        // One secondary config per layer, whatever the modes, so index j below is always in range
        // once this passes.
        ASSERT_EQ (a.secondary_activation_configs.size(), c.secondaries.size());
        for (size_t j = 0; j < c.secondaries.size(); ++j)
        {
            if (c.secondaries[j])
            {
                EXPECT_EQ (a.secondary_activation_configs[j].type, *c.secondaries[j]) << "layer " << j;
            }
        }
    }
}

TEST (WaveNetConfig, ParseGatingModeNamesThreeModes)
{
    EXPECT_EQ (nam::wavenet::parse_gating_mode ("none"), GatingMode::NONE);
    EXPECT_EQ (nam::wavenet::parse_gating_mode ("gated"), GatingMode::GATED);
    EXPECT_EQ (nam::wavenet::parse_gating_mode ("blended"), GatingMode::BLENDED);
    // Matching is exact: a capitalized name, an empty string and a trailing space are all
    // rejected. The message echoes the input text unchanged.
    for (const char* text : { "Gated", "", "none " })
    {
        SCOPED_TRACE (text);
        try
        {
            nam::wavenet::parse_gating_mode (text);
            // Reached only if no exception was thrown. Any exception other than std::runtime_error
            // escapes the try and fails the test on its own.
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), std::string ("Invalid gating_mode: ") + text);
        }
    }
}

TEST (WaveNetConfig, FiLMValueForms)
{
    struct Case
    {
        const char* name;
        std::optional<json> value; // nullopt: key absent
        FiLMParams expected;
    };
    // Absent or false means inactive. Any object means active unless it says otherwise, with shift
    // defaulting to true and groups to 1. So "inactive object" still reports shift true. A literal
    // true is not accepted: the fault tests expect a JSON type error for it.
    const std::vector<Case> cases {
        { "absent", std::nullopt, { false, false, 1 } },
        { "false", json (false), { false, false, 1 } },
        { "empty object: active with shift", json::object(), { true, true, 1 } },
        { "inactive object", json { { "active", false } }, { false, true, 1 } },
        { "no shift, two groups", json { { "shift", false }, { "groups", 2 } }, { true, false, 2 } },
        { "everything given", json { { "active", true }, { "shift", true }, { "groups", 4 } }, { true, true, 4 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layer = threeLayerArray();
        if (c.value)
            layer["conv_pre_film"] = *c.value;
        // parse_film_params reads straight from the layer-array JSON under the given key, without
        // building a whole model.
        const auto film = nam::wavenet::parse_film_params (layer, "conv_pre_film");
        EXPECT_EQ (film.active, c.expected.active);
        EXPECT_EQ (film.shift, c.expected.shift);
        EXPECT_EQ (film.groups, c.expected.groups);
    }
}

TEST (WaveNetConfig, EachFiLMKeyLandsInItsOwnField)
{
    const std::vector<std::pair<const char*, FiLMParams LayerArrayParams::*>> keys {
        { "conv_pre_film", &LayerArrayParams::conv_pre_film },
        { "conv_post_film", &LayerArrayParams::conv_post_film },
        { "input_mixin_pre_film", &LayerArrayParams::input_mixin_pre_film },
        { "input_mixin_post_film", &LayerArrayParams::input_mixin_post_film },
        { "activation_pre_film", &LayerArrayParams::activation_pre_film },
        { "activation_post_film", &LayerArrayParams::activation_post_film },
        { "layer1x1_post_film", &LayerArrayParams::layer1x1_post_film },
        { "head1x1_post_film", &LayerArrayParams::head1x1_post_film },
    };
    auto layer = threeLayerArray();
    for (size_t k = 0; k < keys.size(); ++k)
        layer[keys[k].first] = { { "groups", static_cast<int> (k) + 2 } };
    const auto a = parseLayer (layer);
    for (size_t k = 0; k < keys.size(); ++k)
    {
        SCOPED_TRACE (keys[k].first);
        const auto& film = a.*(keys[k].second);
        // Each object gives only groups, so active comes from the object default of true.
        EXPECT_TRUE (film.active);
        EXPECT_EQ (film.groups, static_cast<int> (k) + 2);
    }
}

TEST (WaveNetConfig, LayerArrayHeadForms)
{
    struct Case
    {
        const char* name;
        Edit edit;
        int size;
        int kernelSize;
        bool bias;
    };
    // A head object sets head_size from out_channels and head_kernel_size from kernel_size. The
    // legacy head_size and head_bias keys always give kernel size 1. A null head counts as absent,
    // and an object beats the legacy keys when both are present.
    const std::vector<Case> cases {
        { "head object", [] (json& l) { l["head"] = { { "out_channels", 4 }, { "kernel_size", 16 }, { "bias", true } }; },
          4, 16, true },
        { "legacy head_size and head_bias",
          [] (json& l) {
              // The base array carries a head object, which is erased so that only the legacy keys
              // remain.
              l.erase ("head");
              l["head_size"] = 3;
              l["head_bias"] = true;
          },
          3, 1, true },
        { "null head falls back to the legacy keys",
          [] (json& l) {
              l["head"] = nullptr;
              l["head_size"] = 2;
              l["head_bias"] = false;
          },
          2, 1, false },
        { "head object wins over the legacy keys",
          [] (json& l) {
              l["head"] = { { "out_channels", 5 }, { "kernel_size", 2 }, { "bias", false } };
              l["head_size"] = 3;
              l["head_bias"] = true;
          },
          5, 2, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layer = threeLayerArray();
        c.edit (layer);
        const auto a = parseLayer (layer);
        EXPECT_EQ (a.head_size, c.size);
        EXPECT_EQ (a.head_kernel_size, c.kernelSize);
        EXPECT_EQ (a.head_bias, c.bias);
    }
}

TEST (WaveNetConfig, PostStackHead)
{
    struct Case
    {
        const char* name;
        std::optional<json> inChannels; // nullopt: key absent
    };
    const std::vector<Case> cases {
        { "in_channels absent", std::nullopt },
        { "in_channels null", json (nullptr) },
        { "in_channels equal to the last array's head_size", json (6) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The first array's head_size differs, so comparing against the wrong
        // array fails.
        auto first = threeLayerArray();
        // The first array's head_size of 2 and the last one's 6 differ. A head in_channels derived
        // from, or compared with, the wrong array would show up.
        first["head"]["out_channels"] = 2;
        auto last = threeLayerArray();
        last["head"]["out_channels"] = 6;
        auto config = support::minimalWaveNetConfig (json::array ({ first, last }));
        config["head"] = headObject();
        if (c.inChannels)
            config["head"]["in_channels"] = *c.inChannels;

        const auto parsed = parse (config);
        EXPECT_TRUE (parsed->with_head);
        ASSERT_TRUE (parsed->head_config.has_value());
        const auto& head = *parsed->head_config;
        // In all three cases in_channels resolves to 6, the last array's head_size, whether it was
        // absent, null or given equal.
        EXPECT_EQ (head.in_channels, 6);
        EXPECT_EQ (head.channels, 4);
        EXPECT_EQ (head.out_channels, 2);
        EXPECT_EQ (head.kernel_sizes, (std::vector<int> { 3, 1 }));
        EXPECT_EQ (head.activation_config.type, ActivationType::ReLU);
    }

    // A null head is the same as no head: with_head is false and no head config is stored.
    auto config = baseConfig();
    config["head"] = nullptr;
    const auto parsed = parse (config);
    EXPECT_FALSE (parsed->with_head);
    EXPECT_FALSE (parsed->head_config.has_value());
}

TEST (WaveNetConfig, LayerArraysKeepTheirOrder)
{
    auto second = threeLayerArray();
    // Different channels and dilation lengths make a reordering or merge of the two arrays
    // visible.
    second["channels"] = 5;
    second["dilations"] = { 8, 16 };
    const auto parsed = parse (support::minimalWaveNetConfig (json::array ({ threeLayerArray(), second })));
    ASSERT_EQ (parsed->layer_array_params.size(), 2u);
    EXPECT_EQ (parsed->layer_array_params[0].channels, 1);
    EXPECT_EQ (parsed->layer_array_params[0].dilations, (std::vector<int> { 1, 2, 4 }));
    EXPECT_EQ (parsed->layer_array_params[1].channels, 5);
    EXPECT_EQ (parsed->layer_array_params[1].dilations, (std::vector<int> { 8, 16 }));
}

// Every fault a single layer array can hold, checked on the first array of a
// one-array model and on the second array of a two-array model, where the
// parser's own messages must name index 1.
TEST (WaveNetConfig, LayerArrayFaults)
{
    struct Case
    {
        const char* name;
        Edit edit;
        Kind kind;
        std::string message;
        bool indexed; // message starts with "Layer array " + index
    };
    // Short aliases keep the long case table readable.
    const auto runtime = Kind::Runtime;
    const auto jsonError = Kind::Json;
    // Cases marked indexed come from the parser's own array checks and carry the "Layer array N"
    // prefix. The rest come from nlohmann::json, activation or gating-mode parsing, or the
    // LayerArrayParams constructor, and have no array index.
    const std::vector<Case> cases {
        { "channels missing", [] (json& l) { l.erase ("channels"); }, jsonError, nullIsNotA ("number"), false },
        { "channels a string", [] (json& l) { l["channels"] = "8"; }, jsonError,
          "[json.exception.type_error.302] type must be number, but is string", false },
        { "input_size missing", [] (json& l) { l.erase ("input_size"); }, jsonError, nullIsNotA ("number"), false },
        { "condition_size missing", [] (json& l) { l.erase ("condition_size"); }, jsonError, nullIsNotA ("number"),
          false },
        { "layer1x1 without active", [] (json& l) { l["layer1x1"] = { { "groups", 1 } }; }, runtime,
          ": layer1x1 is missing 'active'", true },
        { "layer1x1 without groups", [] (json& l) { l["layer1x1"] = { { "active", true } }; }, runtime,
          ": layer1x1 is missing 'groups'", true },
        { "layer1x1 not an object", [] (json& l) { l["layer1x1"] = true; }, jsonError,
          "[json.exception.type_error.304] cannot use at() with boolean", false },
        { "head1x1 without active", [] (json& l) { l["head1x1"] = { { "out_channels", 1 }, { "groups", 1 } }; },
          runtime, ": head1x1 is missing 'active'", true },
        { "head1x1 without out_channels", [] (json& l) { l["head1x1"] = { { "active", true }, { "groups", 1 } }; },
          runtime, ": head1x1 is missing 'out_channels'", true },
        { "head1x1 without groups", [] (json& l) { l["head1x1"] = { { "active", true }, { "out_channels", 1 } }; },
          runtime, ": head1x1 is missing 'groups'", true },
        { "head not an object", [] (json& l) { l["head"] = 3; }, runtime, ": 'head' must be a JSON object", true },
        { "head kernel_size 0", [] (json& l) { l["head"]["kernel_size"] = 0; }, runtime,
          ": head.kernel_size must be >= 1", true },
        { "head kernel_size negative", [] (json& l) { l["head"]["kernel_size"] = -2; }, runtime,
          ": head.kernel_size must be >= 1", true },
        { "head without out_channels", [] (json& l) { l["head"].erase ("out_channels"); }, jsonError,
          keyNotFound ("out_channels"), false },
        { "head without kernel_size", [] (json& l) { l["head"].erase ("kernel_size"); }, jsonError,
          keyNotFound ("kernel_size"), false },
        { "head without bias", [] (json& l) { l["head"].erase ("bias"); }, jsonError, keyNotFound ("bias"), false },
        { "neither head nor head_size", [] (json& l) { l.erase ("head"); }, runtime,
          ": expected 'head' object with out_channels, kernel_size, and bias, or legacy 'head_size' and 'head_bias'",
          true },
        { "null head and no head_size", [] (json& l) { l["head"] = nullptr; }, runtime,
          ": expected 'head' object with out_channels, kernel_size, and bias, or legacy 'head_size' and 'head_bias'",
          true },
        { "head_size without head_bias",
          [] (json& l) {
              // With no head object, the legacy path requires head_bias as well. Its absence is
              // reported by at(), not by the parser's own message.
              l.erase ("head");
              l["head_size"] = 1;
          },
          jsonError, keyNotFound ("head_bias"), false },
        { "numeric head_bias",
          [] (json& l) {
              // head_bias must be a JSON boolean; the number 1 is not converted.
              l.erase ("head");
              l["head_size"] = 1;
              l["head_bias"] = 1;
          },
          jsonError, "[json.exception.type_error.302] type must be boolean, but is number", false },
        { "dilations missing", [] (json& l) { l.erase ("dilations"); }, jsonError, nullIsNotA ("array"), false },
        { "both kernel keys", [] (json& l) { l["kernel_sizes"] = { 3, 3, 3 }; }, runtime,
          ": only one of kernel_size (int) or kernel_sizes (array) may be provided", true },
        { "no kernel key", [] (json& l) { l.erase ("kernel_size"); }, runtime,
          ": either kernel_size (int) or kernel_sizes (array) must be provided", true },
        { "kernel_sizes not an array",
          [] (json& l) {
              // kernel_sizes is used only after erasing kernel_size, so the both-keys fault cannot
              // fire first.
              l.erase ("kernel_size");
              l["kernel_sizes"] = 3;
          },
          runtime, ": kernel_sizes must be an array", true },
        { "kernel_sizes too short",
          [] (json& l) {
              // Two kernel sizes against three dilations, which the parser reports as "(2) must
              // match dilations size (3)".
              l.erase ("kernel_size");
              l["kernel_sizes"] = { 3, 3 };
          },
          runtime, ": kernel_sizes array size (2) must match dilations size (3)", true },
        { "activation missing", [] (json& l) { l.erase ("activation"); }, runtime,
          "Invalid activation config: expected string or object", false },
        { "activation array too short", [] (json& l) { l["activation"] = { "Tanh", "Tanh" }; }, runtime,
          ": activation array size (2) must match dilations size (3)", true },
        { "activation array too long", [] (json& l) { l["activation"] = { "Tanh", "Tanh", "Tanh", "Tanh" }; },
          runtime, ": activation array size (4) must match dilations size (3)", true },
        { "unknown gating_mode", [] (json& l) { l["gating_mode"] = "sometimes"; }, runtime,
          "Invalid gating_mode: sometimes", false },
        { "unknown gating_mode in an array", [] (json& l) { l["gating_mode"] = { "gated", "maybe", "none" }; },
          runtime, "Invalid gating_mode: maybe", false },
        { "secondary_activation array shorter than a gated layer's index",
          [] (json& l) {
              // Layer 1 is the first gated layer, and the one-entry array has nothing at index 1.
              // The message names the size 2 needed to reach it.
              l["gating_mode"] = { "none", "gated", "gated" };
              l["secondary_activation"] = { "Tanh" };
          },
          runtime, ": secondary_activation array size must be at least 2", true },
        { "gating_mode array too short", [] (json& l) { l["gating_mode"] = { "gated", "gated" }; }, runtime,
          ": gating_mode array size (2) must match dilations size (3)", true },
        { "gating_mode array too long",
          [] (json& l) { l["gating_mode"] = { "none", "none", "none", "none" }; }, runtime,
          ": gating_mode array size (4) must match dilations size (3)", true },
        { "secondary_activation array too short behind ungated layers",
          [] (json& l) {
              // Only layer 0 is gated, and its entry exists. So the fault falls to the length
              // check, which compares 1 with 3.
              l["gating_mode"] = { "gated", "none", "none" };
              l["secondary_activation"] = { "Tanh" };
          },
          runtime, ": secondary_activation array size (1) must match dilations size (3)", true },
        { "secondary_activation array too long",
          [] (json& l) {
              // Four entries for three layers fails the same length check from the other side.
              l["gating_mode"] = { "gated", "gated", "gated" };
              l["secondary_activation"] = { "Tanh", "Tanh", "Tanh", "Tanh" };
          },
          runtime, ": secondary_activation array size (4) must match dilations size (3)", true },
        { "FiLM true", [] (json& l) { l["conv_post_film"] = true; }, jsonError,
          "[json.exception.type_error.306] cannot use value() with boolean", false },
        { "FiLM null", [] (json& l) { l["head1x1_post_film"] = nullptr; }, jsonError,
          "[json.exception.type_error.306] cannot use value() with null", false },
        { "FiLM groups a string", [] (json& l) { l["activation_pre_film"] = { { "groups", "two" } }; }, jsonError,
          "[json.exception.type_error.302] type must be number, but is string", false },
        { "layer1x1_post_film without layer1x1",
          [] (json& l) {
              // An empty layer1x1_post_film object parses as active, which conflicts with layer1x1
              // being inactive.
              l["layer1x1"] = { { "active", false }, { "groups", 1 } };
              l["layer1x1_post_film"] = json::object();
          },
          runtime, ": layer1x1_post_film cannot be active when layer1x1.active is false", true },
        { "no dilations", [] (json& l) { l["dilations"] = json::array(); }, Kind::InvalidArgument,
          "LayerArrayParams: kernel_sizes must not be empty", false },
        { "no dilations, no kernel sizes",
          [] (json& l) {
              // With no dilations, both the int kernel_size and an empty kernel_sizes end up as an
              // empty list. The fault is then raised as std::invalid_argument by the
              // LayerArrayParams constructor, without an index prefix.
              l["dilations"] = json::array();
              l.erase ("kernel_size");
              l["kernel_sizes"] = json::array();
          },
          Kind::InvalidArgument, "LayerArrayParams: kernel_sizes must not be empty", false },
    };

    for (const auto& c : cases)
    {
        // Index 1 puts the broken array after a valid one. Indexed messages must then name array
        // 1, and the first array must not hide the fault.
        for (int index : { 0, 1 })
        {
            SCOPED_TRACE (std::string (c.name) + ", array " + std::to_string (index));
            auto broken = threeLayerArray();
            c.edit (broken);
            auto layers = index == 0 ? json::array ({ broken }) : json::array ({ threeLayerArray(), broken });
            // For example, "kernel_sizes not an array" at index 1 expects "Layer array 1:
            // kernel_sizes must be an array".
            const auto message = c.indexed ? "Layer array " + std::to_string (index) + c.message : c.message;
            expectFailure (support::minimalWaveNetConfig (layers), c.kind, message);
        }
    }
}

TEST (WaveNetConfig, TopLevelFaults)
{
    // A missing layers key has its own message. null and an empty array share the at-least-one
    // check. A number or object fails the JSON array conversion. A non-object array element fails
    // at value(), the first read made from each array.
    const std::vector<ErrorCase> cases {
        { "layers missing", [] (json& c) { c.erase ("layers"); }, Kind::Runtime,
          "WaveNet config: missing required key 'layers'" },
        { "layers empty", [] (json& c) { c["layers"] = json::array(); }, Kind::Runtime,
          "WaveNet config requires at least one layer array" },
        { "layers null", [] (json& c) { c["layers"] = nullptr; }, Kind::Runtime,
          "WaveNet config requires at least one layer array" },
        { "layers a number", [] (json& c) { c["layers"] = 3; }, Kind::Json,
          "[json.exception.type_error.302] type must be array, but is number" },
        { "layers an object", [] (json& c) { c["layers"] = json::object(); }, Kind::Json,
          "[json.exception.type_error.302] type must be array, but is object" },
        { "layer array not an object", [] (json& c) { c["layers"] = { 3 }; }, Kind::Json,
          "[json.exception.type_error.306] cannot use value() with number" },
        { "head_scale missing", [] (json& c) { c.erase ("head_scale"); }, Kind::Json, nullIsNotA ("number") },
        { "head_scale a string", [] (json& c) { c["head_scale"] = "loud"; }, Kind::Json,
          "[json.exception.type_error.302] type must be number, but is string" },
        { "in_channels a string", [] (json& c) { c["in_channels"] = "one"; }, Kind::Json,
          "[json.exception.type_error.302] type must be number, but is string" },
        { "head in_channels differs from the last head_size",
          [] (json& c) {
              // The base arrays have head_size 1, so an explicit head in_channels of 2 must be
              // rejected rather than overriding it.
              c["head"] = headObject();
              c["head"]["in_channels"] = 2;
          },
          Kind::Runtime, "WaveNet config: head.in_channels (2) must equal last layer's head_size (1)" },
        { "head without channels", [] (json& c) { c["head"] = headObject(); c["head"].erase ("channels"); },
          Kind::Json, keyNotFound ("channels") },
        { "head without out_channels", [] (json& c) { c["head"] = headObject(); c["head"].erase ("out_channels"); },
          Kind::Json, keyNotFound ("out_channels") },
        { "head without kernel_sizes", [] (json& c) { c["head"] = headObject(); c["head"].erase ("kernel_sizes"); },
          Kind::Json, keyNotFound ("kernel_sizes") },
        { "head without activation", [] (json& c) { c["head"] = headObject(); c["head"].erase ("activation"); },
          Kind::Json, keyNotFound ("activation") },
        { "head kernel_sizes empty", [] (json& c) { c["head"] = headObject(); c["head"]["kernel_sizes"] = json::array(); },
          Kind::Runtime, "WaveNet config: head.kernel_sizes must be non-empty" },
        { "head not an object", [] (json& c) { c["head"] = 3; }, Kind::Json,
          "[json.exception.type_error.304] cannot use at() with number" },
        { "condition model of an unsupported version",
          [] (json& c) {
              // The condition document is loaded through the general model-loading path, so its
              // version check runs and its message is passed through unchanged.
              auto condition = conditionStubDocument (48000.0);
              condition["version"] = "0.4.0";
              c["condition_dsp"] = condition;
          },
          Kind::Runtime, "Model config is an unsupported version 0.4.0." },
        { "condition model of an unknown architecture",
          [] (json& c) { c["condition_dsp"] = support::namDocument ("Nope", json::object(), {}, 48000.0); },
          Kind::Runtime, "No config parser registered for architecture: Nope" },
        { "condition model whose own WaveNet configuration is broken",
          [] (json& c) {
              // A nested WaveNet condition model is parsed with the same parser, and its own fault
              // surfaces with no wrapping text.
              c["condition_dsp"]
                  = support::namDocument ("WaveNet", support::minimalWaveNetConfig (json::array()), {}, 48000.0);
          },
          Kind::Runtime, "WaveNet config requires at least one layer array" },
    };
    expectEachFails (cases);
}

// Configurations with two faults: the one read first must be reported.
TEST (WaveNetConfig, ChecksRunInReadingOrder)
{
    // Taken together, these cases fix the following order. The condition model comes first, then
    // each layer array in turn, then head_scale and in_channels, then the empty-layers check, and
    // then the head. Inside an array the order runs groups_input, layer1x1, the array head, kernel
    // sizes, activations, gating, head1x1, the FiLM keys, the layer1x1_post_film check, and last
    // the LayerArrayParams constructor.
    const std::vector<ErrorCase> cases {
        { "condition model before layers",
          [] (json& c) {
              // The unknown architecture is reported even though the empty layers array would also
              // fail.
              c["condition_dsp"] = support::namDocument ("Nope", json::object(), {}, 48000.0);
              c["layers"] = json::array();
          },
          Kind::Runtime, "No config parser registered for architecture: Nope" },
        { "layer arrays before head_scale",
          [] (json& c) {
              // The array's gating fault is reported before the missing head_scale, so arrays are
              // parsed before that key is read.
              c["layers"][0]["gating_mode"] = "sometimes";
              c.erase ("head_scale");
          },
          Kind::Runtime, "Invalid gating_mode: sometimes" },
        { "first faulty array before the second",
          [] (json& c) {
              // Both arrays carry an invalid mode; only the first is reported.
              auto second = threeLayerArray();
              second["gating_mode"] = "second";
              c["layers"].push_back (second);
              c["layers"][0]["gating_mode"] = "first";
          },
          Kind::Runtime, "Invalid gating_mode: first" },
        { "head_scale before the empty-layers check", [] (json& c) { c["layers"] = json::array(); c.erase ("head_scale"); },
          Kind::Json, nullIsNotA ("number") },
        { "in_channels before the empty-layers check",
          [] (json& c) {
              // An empty layers array passes the array loop without error. The type of in_channels
              // is therefore checked before the at-least-one-array rule is applied.
              c["layers"] = json::array();
              c["in_channels"] = "one";
          },
          Kind::Json, "[json.exception.type_error.302] type must be number, but is string" },
        { "empty-layers check before the head",
          [] (json& c) {
              // Even an empty head object is never looked at while the layers array is empty.
              c["layers"] = json::array();
              c["head"] = json::object();
          },
          Kind::Runtime, "WaveNet config requires at least one layer array" },
        { "head in_channels before its other keys",
          [] (json& c) { c["head"] = { { "in_channels", 5 } }; }, Kind::Runtime,
          "WaveNet config: head.in_channels (5) must equal last layer's head_size (1)" },
        { "head channels before out_channels", [] (json& c) { c["head"] = json::object(); }, Kind::Json,
          keyNotFound ("channels") },
        { "head activation before the kernel_sizes check",
          [] (json& c) {
              // The missing activation is reported before the empty kernel_sizes, so the head's
              // keys are all read before that list is checked.
              c["head"] = headObject();
              c["head"]["kernel_sizes"] = json::array();
              c["head"].erase ("activation");
          },
          Kind::Json, keyNotFound ("activation") },
        { "groups_input before channels",
          [] (json& c) {
              // The string groups_input fails first, although channels is also missing.
              c["layers"][0]["groups_input"] = "x";
              c["layers"][0].erase ("channels");
          },
          Kind::Json, "[json.exception.type_error.302] type must be number, but is string" },
        { "layer1x1 before input_size",
          [] (json& c) {
              // An empty layer1x1 object fails on 'active' before the missing input_size is
              // noticed.
              c["layers"][0]["layer1x1"] = json::object();
              c["layers"][0].erase ("input_size");
          },
          Kind::Runtime, "Layer array 0: layer1x1 is missing 'active'" },
        { "array head before dilations",
          [] (json& c) {
              // The array head's kernel_size check runs before dilations are read.
              c["layers"][0]["head"]["kernel_size"] = 0;
              c["layers"][0].erase ("dilations");
          },
          Kind::Runtime, "Layer array 0: head.kernel_size must be >= 1" },
        { "kernel sizes before activations",
          [] (json& c) {
              // Giving both kernel keys is caught before the short activation array.
              c["layers"][0]["kernel_sizes"] = { 3, 3, 3 };
              c["layers"][0]["activation"] = { "Tanh" };
          },
          Kind::Runtime, "Layer array 0: only one of kernel_size (int) or kernel_sizes (array) may be provided" },
        { "activations before gating",
          [] (json& c) {
              // The short activation array is caught before the invalid gating_mode.
              c["layers"][0]["activation"] = { "Tanh" };
              c["layers"][0]["gating_mode"] = "sometimes";
          },
          Kind::Runtime, "Layer array 0: activation array size (1) must match dilations size (3)" },
        { "gating before head1x1",
          [] (json& c) {
              // The invalid mode wins over the empty head1x1 object.
              c["layers"][0]["gating_mode"] = "sometimes";
              c["layers"][0]["head1x1"] = json::object();
          },
          Kind::Runtime, "Invalid gating_mode: sometimes" },
        { "gating_mode length after its elements",
          [] (json& c) {
              // Each mode name is parsed before the list length is compared, so the bad name is
              // reported rather than the length of 2.
              c["layers"][0]["gating_mode"] = { "gated", "odd" };
          },
          Kind::Runtime, "Invalid gating_mode: odd" },
        { "head1x1 before FiLM",
          [] (json& c) {
              // head1x1 is read before any FiLM key, so the literal true FiLM value is never
              // reached.
              c["layers"][0]["head1x1"] = json::object();
              c["layers"][0]["conv_pre_film"] = true;
          },
          Kind::Runtime, "Layer array 0: head1x1 is missing 'active'" },
        { "all FiLM keys before the layer1x1_post_film check",
          [] (json& c) {
              // head1x1_post_film is the last FiLM key, yet its type error beats the
              // layer1x1_post_film conflict. All FiLM keys are read before that conflict is
              // checked.
              c["layers"][0]["layer1x1"] = { { "active", false }, { "groups", 1 } };
              c["layers"][0]["layer1x1_post_film"] = json::object();
              c["layers"][0]["head1x1_post_film"] = true;
          },
          Kind::Json, "[json.exception.type_error.306] cannot use value() with boolean" },
        { "layer1x1_post_film check before the record's own checks",
          [] (json& c) {
              // The empty dilations would make the constructor throw, but the post-FiLM conflict
              // is reported first.
              c["layers"][0]["layer1x1"] = { { "active", false }, { "groups", 1 } };
              c["layers"][0]["layer1x1_post_film"] = json::object();
              c["layers"][0]["dilations"] = json::array();
          },
          Kind::Runtime, "Layer array 0: layer1x1_post_film cannot be active when layer1x1.active is false" },
    };
    expectEachFails (cases);
}

// The record checks its own lists too; the parser never hands it most of these
// faults, so they are reached through the constructor.
TEST (WaveNetConfig, LayerArrayParamsChecksItsLists)
{
    using nam::activations::ActivationConfig;
    struct Case
    {
        const char* name;
        int headKernelSize;
        std::vector<int> kernelSizes;
        size_t activations, gatingModes, secondaries;
        std::string message;
    };
    // Dilations are {1, 2}, and each case makes one more list correct than the one before. This
    // exposes the constructor's order: head_kernel_size first, then non-empty kernel_sizes, then
    // the length of kernel sizes, activations, gating modes and secondaries against dilations.
    const std::vector<Case> cases {
        { "head kernel size 0, everything else wrong too", 0, {}, 0, 0, 0,
          "LayerArrayParams: head_kernel_size must be >= 1" },
        { "no kernel sizes", 1, {}, 0, 0, 0, "LayerArrayParams: kernel_sizes must not be empty" },
        { "kernel sizes", 1, { 3 }, 0, 0, 0, "LayerArrayParams: dilations size (2) must match kernel_sizes size (1)" },
        { "activations", 1, { 3, 3 }, 3, 0, 0,
          "LayerArrayParams: dilations size (2) must match activation_configs size (3)" },
        { "gating modes", 1, { 3, 3 }, 2, 1, 0,
          "LayerArrayParams: dilations size (2) must match gating_modes size (1)" },
        { "secondaries", 1, { 3, 3 }, 2, 2, 0,
          "LayerArrayParams: dilations size (2) must match secondary_activation_configs size (0)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        try
        {
            // Only the head kernel size, kernel sizes and the three list lengths vary. The fixed
            // dilations {1, 2} supply the size 2 each message compares against.
            LayerArrayParams params (1, 1, 1, c.headKernelSize, 1, 1, c.kernelSizes, { 1, 2 },
                                     std::vector<ActivationConfig> (c.activations),
                                     std::vector<GatingMode> (c.gatingModes, GatingMode::NONE), false, 1, 1, {}, {},
                                     std::vector<ActivationConfig> (c.secondaries), {}, {}, {}, {}, {}, {}, {}, {});
            // Reached only if construction succeeded. Exceptions other than std::invalid_argument
            // escape and fail the test on their own.
            ADD_FAILURE() << "accepted";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_EQ (std::string (e.what()), c.message);
        }
    }
}

TEST (WaveNetConfig, ConditionModelSampleRateMustMatch)
{
    struct Case
    {
        std::optional<double> conditionRate; // nullopt: the document has no rate
        double ownRate;
        std::string message; // empty: accepted
    };
    // Rates must be exactly equal; 44100.5 against 44100 is rejected, so no rounding takes place.
    // A condition document with no rate counts as -1. That matches an own rate of -1 but is
    // rejected against 48000.
    const std::vector<Case> cases {
        { 48000.0, 48000.0, "" },
        { std::nullopt, -1.0, "" },
        { 44100.0, 48000.0, "Condition DSP expected sample rate (44100) doesn't match WaveNet expected sample rate (48000!\n" },
        { std::nullopt, 48000.0, "Condition DSP expected sample rate (-1) doesn't match WaveNet expected sample rate (48000!\n" },
        { 96000.0, -1.0, "Condition DSP expected sample rate (96000) doesn't match WaveNet expected sample rate (-1!\n" },
        { 44100.5, 44100.0,
          "Condition DSP expected sample rate (44100.5) doesn't match WaveNet expected sample rate (44100!\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message.empty() ? "accepted" : c.message);
        auto config = baseConfig();
        // The condition document is embedded whole under condition_dsp and parsed along with the
        // rest of the configuration.
        config["condition_dsp"] = conditionStubDocument (c.conditionRate);
        if (c.message.empty())
        {
            const auto parsed = parse (config, c.ownRate);
            ASSERT_NE (parsed->condition_dsp, nullptr);
            // The condition model keeps its own declared rate, or -1 when it had none, and is not
            // given the WaveNet's rate.
            EXPECT_EQ (parsed->condition_dsp->getExpectedSampleRate(), c.conditionRate.value_or (-1.0));
        }
        else
        {
            expectFailure (config, Kind::Runtime, c.message, c.ownRate);
        }
    }

    auto config = baseConfig();
    // A null condition_dsp is read as no condition model at all.
    config["condition_dsp"] = nullptr;
    EXPECT_EQ (parse (config)->condition_dsp, nullptr);
}

// The same check with a real WaveNet as the condition model, which needs the
// model to be built from its weights.
TEST (WaveNetConfig, WaveNetConditionModelIsLoadedAndRateChecked)
{
    auto config = baseConfig();
    // Unlike the stub, this document describes a real WaveNet that must be built from its weights
    // before its rate can be compared.
    config["condition_dsp"] = support::minimalWaveNetDocument (48000.0);
    const auto parsed = parse (config, 48000.0);
    ASSERT_NE (parsed->condition_dsp, nullptr);
    // The minimal WaveNet used as condition model has one output channel.
    EXPECT_EQ (parsed->condition_dsp->getNumOutputChannels(), 1);

    // Only the condition document's rate changes, so the rejection comes from the rate comparison
    // alone.
    config["condition_dsp"] = support::minimalWaveNetDocument (44100.0);
    expectFailure (config, Kind::Runtime,
                   "Condition DSP expected sample rate (44100) doesn't match WaveNet expected sample rate (48000!\n",
                   48000.0);
}

TEST (WaveNetConfig, RegisteredParserBuildsAPlainWaveNetConfig)
{
    // parse_config returns the config through a base pointer. The cast checks that the concrete
    // object is a WaveNetConfig.
    const auto viaFunction = nam::wavenet::parse_config (baseConfig(), 48000.0);
    EXPECT_NE (dynamic_cast<nam::wavenet::WaveNetConfig*> (viaFunction.get()), nullptr);

    // Looking up "WaveNet" in the registry must give the same kind of config, built from the same
    // document.
    const auto viaRegistry = nam::ConfigParserRegistry::instance().parse ("WaveNet", baseConfig(), 48000.0);
    const auto* config = dynamic_cast<nam::wavenet::WaveNetConfig*> (viaRegistry.get());
    ASSERT_NE (config, nullptr);
    EXPECT_EQ (config->layer_array_params.at (0).dilations, (std::vector<int> { 1, 2, 4 }));
}
