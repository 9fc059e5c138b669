/*
 * Checks that matches_a2_shape, parse_config, create_a2_fast_config and load_model agree on which
 * WaveNet configurations take the A2 fast path. Each case is a named edit applied to a
 * configuration generated by the test hooks for widths 3 and 8. A mismatch must leave the reported
 * width untouched, make create_a2_fast_config throw a fixed message, and, where the edited
 * document is still readable, make parse_config return the general WaveNetConfig. A match must
 * report the width, accept a null out-pointer, and parse to an A2FastConfig carrying that width
 * and the rate's dilation table. Keys of the wrong JSON type must surface as the JSON reader's
 * type_error from both the shape check and the loader.
 */
#include "velmor/engine/model_loading.h"
#include "engine/wavenet/a2_fast/a2_fast_config.h"
#include "engine/wavenet/a2_fast/a2_fast_model.h"
#include "engine/wavenet/config_parser.h"
#include "engine/wavenet/params.h"
#include "engine/test_hooks/a2_documents.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using nam::test::A2Rate;
using nlohmann::json;

namespace
{
// Reference into the first entry of "layers", so an edit made through it changes the configuration
// itself rather than a copy.
json& layerOf (json& config)
{
    return config["layers"][0];
}

// One parameter of the suites below. The name doubles as the gtest parameter name through the name
// generators, so it may hold only letters, digits and underscores.
struct ShapeCase
{
    // Case label; it must be unique within a suite.
    std::string name;
    // Mutates a freshly generated configuration in place; it runs once per width and rate, so it
    // must not rely on state from an earlier run.
    std::function<void (json& config)> edit;
    // The general parser accepts the edited configuration (parsing only; the
    // weights would no longer fit, which is not the shape test's concern).
    bool generalParses = true;
};

// Lets gtest print a parameter by its name in failure output instead of dumping its bytes.
std::ostream& operator<< (std::ostream& os, const ShapeCase& c)
{
    return os << c.name;
}

// Builds an edit that sets one key of the first layer array. Key and value are captured by copy,
// so the lambda stays valid after the call's arguments are gone.
std::function<void (json&)> setLayerKey (const std::string& key, json value)
{
    return [key, value] (json& config) { layerOf (config)[key] = value; };
}

//==============================================================================
// Every listed condition broken once: the document goes to the general WaveNet.
class A2ShapeMismatch : public ::testing::TestWithParam<ShapeCase>
{
};

// Every rejection is checked at 48 kHz for both widths, so a condition that holds only for one
// width still shows.
TEST_P (A2ShapeMismatch, GoesToTheGeneralWaveNet)
{
    for (int channels : { 3, 8 })
    {
        auto config = nam::test::a2WaveNetConfig (channels, A2Rate::k48);
        GetParam().edit (config);

        // -1 is a sentinel: on a rejection matches_a2_shape must not write the out-parameter, so
        // it has to stay -1.
        int reported = -1;
        EXPECT_FALSE (nam::wavenet::a2_fast::matches_a2_shape (config, &reported));
        EXPECT_EQ (reported, -1);

        // Cases marked false break the document so badly that the general parser cannot read it
        // either; for them only the fast-path checks run.
        if (GetParam().generalParses)
        {
            auto parsed = nam::wavenet::parse_config (config, 48000.0);
            // A non-null cast shows that parse_config routed the edited document to the general
            // WaveNet configuration.
            EXPECT_NE (dynamic_cast<nam::wavenet::WaveNetConfig*> (parsed.get()), nullptr);
        }

        // The fast-path builder must refuse on its own and not rely on the caller having checked
        // the shape first. ADD_FAILURE records a missing throw without stopping, so the second
        // width still runs.
        try
        {
            nam::wavenet::a2_fast::create_a2_fast_config (config, 48000.0);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), "create_a2_fast_config: config does not match A2 shape");
        }
    }
}

// FiLM setting with "active" true, applied to each FiLM key in the list below.
json filmActive()
{
    return { { "active", true } };
}

// Cases follow the numbered conditions. A trailing false marks edits that the general parser
// rejects too.
INSTANTIATE_TEST_SUITE_P (
    Conditions, A2ShapeMismatch,
    ::testing::Values (
        // 1: one layer array
        ShapeCase { "TwoLayerArrays", [] (json& c) {
                        // Copied first: pushing a reference to an element of the same array could
                        // reallocate the array and leave the reference dangling.
                        const json copy = c["layers"][0];
                        c["layers"].push_back (copy);
                    } },
        ShapeCase { "NoLayerArray", [] (json& c) { c["layers"] = json::array(); }, false },
        ShapeCase { "LayersMissing", [] (json& c) { c.erase ("layers"); }, false },
        ShapeCase { "LayersAnObject", [] (json& c) { c["layers"] = c["layers"][0]; }, false },
        // 2: no post-stack head
        ShapeCase { "PostStackHead",
                    [] (json& c) { c["head"] = { { "channels", 4 }, { "out_channels", 1 }, { "kernel_sizes", { 1 } }, { "activation", "Tanh" } }; } },
        // 3: head_scale a number
        ShapeCase { "HeadScaleMissing", [] (json& c) { c.erase ("head_scale"); }, false },
        ShapeCase { "HeadScaleBoolean", [] (json& c) { c["head_scale"] = true; } },
        // 4: one input channel
        ShapeCase { "TwoInputChannels", [] (json& c) { c["in_channels"] = 2; } },
        // 5: sizes and width
        ShapeCase { "InputSizeTwo", setLayerKey ("input_size", 2) },
        ShapeCase { "InputSizeMissing", [] (json& c) { layerOf (c).erase ("input_size"); }, false },
        ShapeCase { "ConditionSizeTwo", setLayerKey ("condition_size", 2) },
        ShapeCase { "FourChannels", [] (json& c) { layerOf (c)["channels"] = 4; layerOf (c)["bottleneck"] = 4; } },
        ShapeCase { "BottleneckDiffers", [] (json& c) { layerOf (c)["bottleneck"] = layerOf (c)["channels"].get<int>() == 8 ? 3 : 8; } },
        ShapeCase { "BottleneckMissing", [] (json& c) { layerOf (c).erase ("bottleneck"); } },
        // 6: kernel sizes
        ShapeCase { "KernelSizeChanged", [] (json& c) { layerOf (c)["kernel_sizes"][14] = 16; } },
        ShapeCase { "KernelSizeAsFloat", [] (json& c) { layerOf (c)["kernel_sizes"][0] = 6.0; } },
        ShapeCase { "KernelSizesMissing", [] (json& c) { layerOf (c).erase ("kernel_sizes"); }, false },
        ShapeCase { "KernelSizesShort", [] (json& c) { layerOf (c)["kernel_sizes"].erase (22); }, false },
        ShapeCase { "BothTablesShort",
                    [] (json& c) {
                        // Dropping index 22 cuts the last of the 23 per-layer entries from all
                        // four tables. The tables still agree in length with each other, which
                        // must not be enough to pass.
                        layerOf (c)["kernel_sizes"].erase (22);
                        layerOf (c)["dilations"].erase (22);
                        layerOf (c)["activation"].erase (22);
                        layerOf (c)["gating_mode"].erase (22);
                    } },
        // 7: dilations
        ShapeCase { "DilationChanged", [] (json& c) { layerOf (c)["dilations"][3] = 18; } },
        ShapeCase { "DilationTablesMixed",
                    [] (json& c) {
                        // Layers 12 to 22 take the 96 kHz dilations while 0 to 11 keep the 48 kHz
                        // ones, so the result matches neither table as a whole.
                        for (size_t i = 12; i < 23; ++i)
                            layerOf (c)["dilations"][i] = nam::test::a2Dilations (A2Rate::k96)[i];
                    } },
        ShapeCase { "DilationsMissing", [] (json& c) { layerOf (c).erase ("dilations"); }, false },
        ShapeCase { "DilationsEmpty", [] (json& c) { layerOf (c)["dilations"] = json::array(); }, false },
        // 8: leaky ReLU 0.01 objects
        ShapeCase { "ActivationAsString", [] (json& c) { layerOf (c)["activation"][5] = "LeakyReLU"; } },
        ShapeCase { "ActivationReLU", [] (json& c) { layerOf (c)["activation"][0]["type"] = "ReLU"; } },
        ShapeCase { "ActivationTypeMissing", [] (json& c) { layerOf (c)["activation"][0].erase ("type"); }, false },
        ShapeCase { "SlopeChanged", [] (json& c) { layerOf (c)["activation"][22]["negative_slope"] = 0.0102; } },
        ShapeCase { "SlopeJustAboveTolerance", [] (json& c) { layerOf (c)["activation"][9]["negative_slope"] = 0.01 + 3e-7; } },
        ShapeCase { "SlopeJustBelowTolerance", [] (json& c) { layerOf (c)["activation"][0]["negative_slope"] = 0.01 - 3e-7; } },
        ShapeCase { "SlopeMissing", [] (json& c) { layerOf (c)["activation"][7].erase ("negative_slope"); } },
        ShapeCase { "ActivationMissing", [] (json& c) { layerOf (c).erase ("activation"); }, false },
        ShapeCase { "ActivationOneObjectForAll", setLayerKey ("activation", { { "type", "LeakyReLU" }, { "negative_slope", 0.01 } }) },
        // 9: no gating (and no older "gated" switch)
        ShapeCase { "OneLayerGated", [] (json& c) { layerOf (c)["gating_mode"][3] = "gated"; } },
        ShapeCase { "GatingModeShort", [] (json& c) { layerOf (c)["gating_mode"].erase (0); }, false },
        ShapeCase { "GatingModeAsString", setLayerKey ("gating_mode", "none") },
        ShapeCase { "GatedSwitch", [] (json& c) { layerOf (c).erase ("gating_mode"); layerOf (c)["gated"] = true; } },
        // 10: no secondary activations
        ShapeCase { "SecondaryActivationGiven",
                    [] (json& c) {
                        // 23 entries, all null except "Sigmoid" at layer 4; a single non-null
                        // entry is enough for rejection.
                        auto secondary = json::array();
                        for (int i = 0; i < 23; ++i)
                            secondary.push_back (i == 4 ? json ("Sigmoid") : json());
                        layerOf (c)["secondary_activation"] = secondary;
                    } },
        ShapeCase { "SecondaryActivationShort", setLayerKey ("secondary_activation", json::array ({ nullptr })), false },
        // 11: no active head1x1
        ShapeCase { "Head1x1Active", setLayerKey ("head1x1", { { "active", true }, { "out_channels", 2 }, { "groups", 1 } }) },
        // 12: plain layer1x1
        ShapeCase { "Layer1x1Inactive", setLayerKey ("layer1x1", { { "active", false }, { "groups", 1 } }) },
        ShapeCase { "Layer1x1Grouped", setLayerKey ("layer1x1", { { "active", true }, { "groups", 2 } }), false },
        ShapeCase { "Layer1x1Missing", [] (json& c) { layerOf (c).erase ("layer1x1"); } },
        // 13: the 16-tap head with bias
        ShapeCase { "HeadTwoOutputs", [] (json& c) { layerOf (c)["head"]["out_channels"] = 2; } },
        ShapeCase { "HeadEightTaps", [] (json& c) { layerOf (c)["head"]["kernel_size"] = 8; } },
        ShapeCase { "HeadWithoutBias", [] (json& c) { layerOf (c)["head"]["bias"] = false; } },
        ShapeCase { "HeadMissing", [] (json& c) { layerOf (c).erase ("head"); }, false },
        ShapeCase { "HeadNull", setLayerKey ("head", nullptr), false },
        // 14: no FiLM
        ShapeCase { "ConvPreFilm", setLayerKey ("conv_pre_film", filmActive()) },
        ShapeCase { "ConvPostFilm", setLayerKey ("conv_post_film", filmActive()) },
        ShapeCase { "InputMixinPreFilm", setLayerKey ("input_mixin_pre_film", filmActive()) },
        ShapeCase { "InputMixinPostFilm", setLayerKey ("input_mixin_post_film", filmActive()) },
        ShapeCase { "ActivationPreFilm", setLayerKey ("activation_pre_film", filmActive()) },
        ShapeCase { "ActivationPostFilm", setLayerKey ("activation_post_film", filmActive()) },
        ShapeCase { "Layer1x1PostFilm", setLayerKey ("layer1x1_post_film", filmActive()) },
        ShapeCase { "Head1x1PostFilm", setLayerKey ("head1x1_post_film", filmActive()) },
        ShapeCase { "FilmObjectWithoutActiveIsActive", setLayerKey ("conv_post_film", json::object()) },
        ShapeCase { "FilmTrue", setLayerKey ("activation_post_film", true), false },
        // 15: ungrouped convolutions
        ShapeCase { "GroupedInput", setLayerKey ("groups_input", 2) },
        ShapeCase { "GroupedMixin", setLayerKey ("groups_input_mixin", 2) },
        // 16: not slimmable
        ShapeCase { "SlimmableWithoutMethod", setLayerKey ("slimmable", json::object()) },
        // The mixin must see the input itself.
        ShapeCase { "ConditionModel",
                    [] (json& c) { c["condition_dsp"] = nam::test::a2WaveNetDocument (3, A2Rate::k48, 2); } }),
    [] (const auto& info) { return info.param.name; });

//==============================================================================
// Variants that keep the shape.
class A2ShapeMatch : public ::testing::TestWithParam<ShapeCase>
{
};

// Each variant must hold at both rates and both widths, four runs per case.
TEST_P (A2ShapeMatch, IsBuiltByTheFastPath)
{
    for (auto rate : { A2Rate::k48, A2Rate::k96 })
        for (int channels : { 3, 8 })
        {
            // Labels failures such as "8 channels, 96k".
            SCOPED_TRACE (std::to_string (channels) + (rate == A2Rate::k48 ? " channels, 48k" : " channels, 96k"));
            auto config = nam::test::a2WaveNetConfig (channels, rate);
            GetParam().edit (config);

            int reported = -1;
            // On a match the width is written through the pointer; the second call checks that a
            // null pointer is accepted.
            EXPECT_TRUE (nam::wavenet::a2_fast::matches_a2_shape (config, &reported));
            EXPECT_EQ (reported, channels);
            EXPECT_TRUE (nam::wavenet::a2_fast::matches_a2_shape (config, nullptr));

            // Parsed with the rate's own sample rate, so the fast config's dilations can be
            // compared with that rate's table.
            auto parsed = nam::wavenet::parse_config (config, nam::test::a2SampleRate (rate));
            auto* fast = dynamic_cast<nam::wavenet::a2_fast::A2FastConfig*> (parsed.get());
            ASSERT_NE (fast, nullptr);
            EXPECT_EQ (fast->channels, channels);
            const auto& table = nam::test::a2Dilations (rate);
            // Both sides are copied into std::vector<int> so EXPECT_EQ can compare them whatever
            // their container types.
            EXPECT_EQ (std::vector<int> (fast->dilations.begin(), fast->dilations.end()), std::vector<int> (table.begin(), table.end()));
        }
}

// Variants that change the document without leaving the shape; each must still give the fast
// configuration.
INSTANTIATE_TEST_SUITE_P (
    Variants, A2ShapeMatch,
    ::testing::Values (
        ShapeCase { "AsGenerated", [] (json&) {} },
        ShapeCase { "LongerTablesWithMatchingStart",
                    [] (json& c) {
                        // Only the leading entries are read, so an appended kernel size and a
                        // dilation of 1000 leave the match intact.
                        layerOf (c)["kernel_sizes"].push_back (3);
                        layerOf (c)["dilations"].push_back (1000);
                    } },
        ShapeCase { "NoGatingMode", [] (json& c) { layerOf (c).erase ("gating_mode"); } },
        ShapeCase { "GatedSwitchOff", [] (json& c) { layerOf (c).erase ("gating_mode"); layerOf (c)["gated"] = false; } },
        ShapeCase { "GatingModeNull", setLayerKey ("gating_mode", nullptr) },
        ShapeCase { "SecondaryActivationNulls", setLayerKey ("secondary_activation", json (std::vector<json> (23))) },
        ShapeCase { "SecondaryActivationNull", setLayerKey ("secondary_activation", nullptr) },
        ShapeCase { "Head1x1Inactive", setLayerKey ("head1x1", { { "active", false }, { "out_channels", 2 }, { "groups", 1 } }) },
        ShapeCase { "Head1x1NotAnObject", setLayerKey ("head1x1", nullptr) },
        ShapeCase { "Layer1x1GroupsDefault", setLayerKey ("layer1x1", { { "active", true } }) },
        ShapeCase { "FilmsOff",
                    [] (json& c) {
                        layerOf (c)["conv_pre_film"] = false;
                        layerOf (c)["conv_post_film"] = nullptr;
                        layerOf (c)["input_mixin_pre_film"] = { { "active", false }, { "shift", true } };
                        layerOf (c)["head1x1_post_film"] = { { "active", false } };
                    } },
        ShapeCase { "ExplicitDefaults",
                    [] (json& c) {
                        // Each key set to the value its absence already means: one input channel,
                        // no head, ungrouped convolutions, no slimming.
                        c["in_channels"] = 1;
                        c["head"] = nullptr;
                        layerOf (c)["groups_input"] = 1;
                        layerOf (c)["groups_input_mixin"] = 1;
                        layerOf (c)["slimmable"] = nullptr;
                    } },
        ShapeCase { "IntegerHeadScale", [] (json& c) { c["head_scale"] = 1; } },
        ShapeCase { "SlopeWithinTolerance", [] (json& c) { layerOf (c)["activation"][3]["negative_slope"] = 0.01 + 5e-8; } },
        ShapeCase { "SlopeWithinToleranceBelow", [] (json& c) { layerOf (c)["activation"][3]["negative_slope"] = 0.01 - 8e-8; } },
        // "gated" counts only where "gating_mode" is absent; a null mode is no gating.
        ShapeCase { "GatedSwitchBesideNullGatingMode",
                    [] (json& c) {
                        layerOf (c)["gating_mode"] = nullptr;
                        layerOf (c)["gated"] = true;
                    } },
        ShapeCase { "GatedSwitchBesideGatingMode", setLayerKey ("gated", true) }),
    [] (const auto& info) { return info.param.name; });

//==============================================================================
// A key of an unexpected kind where the test reads into it fails the load with
// the JSON reader's own type error.
TEST (A2Shape, MistypedKeysRaiseTheJsonTypeError)
{
    // Each edit puts a value of the wrong JSON kind where the shape check reads, e.g. a string "8"
    // for channels or a number for the head's bias.
    const std::vector<ShapeCase> cases {
        { "KernelSizesObject", setLayerKey ("kernel_sizes", { { "a", 6 } }) },
        { "DilationsString", setLayerKey ("dilations", "1, 3, 7") },
        { "InChannelsString", [] (json& c) { c["in_channels"] = "1"; } },
        { "ChannelsString", setLayerKey ("channels", "8") },
        { "SlopeString", [] (json& c) { layerOf (c)["activation"][2]["negative_slope"] = "0.01"; } },
        { "LayerArrayNotAnObject", [] (json& c) { c["layers"][0] = 5; } },
        { "HeadBiasNumber", [] (json& c) { layerOf (c)["head"]["bias"] = 1; } },
        { "FilmActiveString", setLayerKey ("activation_pre_film", { { "active", "no" } }) },
        // The extra rejections (older "gated" switch, condition model) do not
        // hide a mistyped key that the listed conditions read.
        { "GatedSwitchAndMistypedGroups",
          [] (json& c) {
              layerOf (c).erase ("gating_mode");
              layerOf (c)["gated"] = true;
              layerOf (c)["groups_input"] = "1";
          } },
        { "ConditionModelAndMistypedInChannels",
          [] (json& c) {
              c["condition_dsp"] = nam::test::a2WaveNetDocument (3, A2Rate::k48, 2);
              c["in_channels"] = "1";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A whole document at width 8 and 48 kHz, so load_model has weights to read; the edits
        // touch only its "config".
        auto document = nam::test::a2WaveNetDocument (8, A2Rate::k48, 1);
        c.edit (document["config"]);
        // Both the shape check and load_model must let the type_error escape rather than fall back
        // to the general WaveNet or turn it into a runtime_error.
        EXPECT_THROW (nam::wavenet::a2_fast::matches_a2_shape (document["config"], nullptr), json::type_error);
        EXPECT_THROW (nam::load_model (document), json::type_error);
    }
}

// The loader must build the A2FastModel instantiation whose template width equals the document's
// channel count.
TEST (A2Shape, LoadingBuildsTheFastModelOfTheDocumentsWidth)
{
    auto three = nam::load_model (nam::test::a2WaveNetDocument (3, A2Rate::k96, 1));
    auto eight = nam::load_model (nam::test::a2WaveNetDocument (8, A2Rate::k48, 1));
    EXPECT_NE (dynamic_cast<nam::wavenet::a2_fast::A2FastModel<3>*> (three.get()), nullptr);
    EXPECT_NE (dynamic_cast<nam::wavenet::a2_fast::A2FastModel<8>*> (eight.get()), nullptr);
    // The 96 kHz document must report 96000 Hz as its expected sample rate.
    EXPECT_EQ (three->getExpectedSampleRate(), 96000.0);
}
} // namespace
