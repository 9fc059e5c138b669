/*
 * Tests the activation functions from parsing to arithmetic. A JSON entry, given as a name string
 * or as an object with "type", goes through parse_activation_config into an ActivationConfig.
 * make_activation then either returns a shared instance from activation_registry or builds a new
 * one. The tests pin down which options parsing fills and their defaults, and when an instance is
 * shared. They also check each formula against a double-precision reference, including how zero,
 * NaN and infinity are handled. Finally they compare the flat, matrix and block forms of apply,
 * including how PReLU picks a slope per value.
 */
#include "engine/activations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace act = nam::activations;
using nlohmann::json;
using act::ActivationType;

// NaN and infinity, used as inputs and as expected results.
constexpr float nanValue = std::numeric_limits<float>::quiet_NaN();
constexpr float infValue = std::numeric_limits<float>::infinity();

// The message of the exception of type E that f throws; a marker text when it
// throws nothing (a different exception type fails the test on its own).
template <typename E, typename F>
std::string messageOf (F&& f)
{
    // Exceptions of any other type are not caught here; they leave the lambda and gtest reports
    // them as a test failure.
    try
    {
        f();
    }
    catch (const E& e)
    {
        return e.what();
    }
    return "<no exception>";
}

// The full path from JSON entry to a usable instance: parse, then build.
std::shared_ptr<act::Activation> activationFor (const json& entry)
{
    return act::make_activation (act::parse_activation_config (entry));
}

// Runs one value through the flat form on its own.
float applyOne (const act::Activation& activation, float x)
{
    // x is the caller's value passed by copy, so the buffer of length 1 is local and the result is
    // read back from it.
    activation.apply (&x, 1);
    return x;
}

// Compares bit patterns, so +0 and -0 differ and two NaNs with the same bits compare equal, unlike
// with ==.
bool sameBits (float a, float b)
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

// ---------------------------------------------------------------------------
// Parsing

struct NameCase
{
    const char* name;
    ActivationType type;
};

// Every accepted spelling with its type. Both "LeakyHardtanh" and "LeakyHardTanh" map to one type;
// the rejection test shows that matching is case-sensitive.
const std::vector<NameCase> acceptedNames {
    { "Tanh", ActivationType::Tanh },
    { "Hardtanh", ActivationType::Hardtanh },
    { "Fasttanh", ActivationType::Fasttanh },
    { "ReLU", ActivationType::ReLU },
    { "LeakyReLU", ActivationType::LeakyReLU },
    { "PReLU", ActivationType::PReLU },
    { "Sigmoid", ActivationType::Sigmoid },
    { "SiLU", ActivationType::SiLU },
    { "Hardswish", ActivationType::Hardswish },
    { "LeakyHardtanh", ActivationType::LeakyHardtanh },
    { "LeakyHardTanh", ActivationType::LeakyHardtanh },
    { "Softsign", ActivationType::Softsign },
};

// A bare name string must leave every optional parameter unset; defaults are filled only for the
// object form, as the options test shows.
void expectNoOptions (const act::ActivationConfig& config)
{
    EXPECT_FALSE (config.negative_slope.has_value());
    EXPECT_FALSE (config.negative_slopes.has_value());
    EXPECT_FALSE (config.min_val.has_value());
    EXPECT_FALSE (config.max_val.has_value());
    EXPECT_FALSE (config.min_slope.has_value());
    EXPECT_FALSE (config.max_slope.has_value());
}

TEST (ActivationParsing, AcceptsEveryNameAsStringAndAsObjectType)
{
    for (const auto& c : acceptedNames)
    {
        SCOPED_TRACE (c.name);

        const auto fromString = act::parse_activation_config (json (c.name));
        EXPECT_EQ (fromString.type, c.type);
        expectNoOptions (fromString);

        // The object form is checked only for its type, because object parsing may fill defaults.
        const auto fromObject = act::parse_activation_config (json { { "type", c.name } });
        EXPECT_EQ (fromObject.type, c.type);
    }
}

TEST (ActivationParsing, RejectsUnknownNamesWithTheName)
{
    // Lower-case, all-caps, near misses and an empty name; the message must echo the name
    // verbatim, both for the string form and the object's "type".
    for (const std::string name : { "leakyrelu", "tanh", "RELU", "Swish", "Leaky ReLU", "LeakyHardTANH", "" })
    {
        SCOPED_TRACE ("name '" + name + "'");
        const std::string expected = "Unknown activation type: " + name;
        EXPECT_EQ (messageOf<std::runtime_error> ([&] { act::parse_activation_config (json (name)); }), expected);
        EXPECT_EQ (messageOf<std::runtime_error> ([&] { act::parse_activation_config (json { { "type", name } }); }), expected);
    }
}

TEST (ActivationParsing, RejectsEntriesThatAreNeitherStringNorObject)
{
    // Numbers, booleans, null and arrays are rejected with one message before any name lookup,
    // even an array holding a valid name.
    for (const json& entry : { json (42), json (1.5), json (true), json (nullptr), json::array ({ "Tanh" }) })
    {
        SCOPED_TRACE (entry.dump());
        EXPECT_EQ (messageOf<std::runtime_error> ([&] { act::parse_activation_config (entry); }),
                   "Invalid activation config: expected string or object");
    }
}

// Expected values after parsing; an empty optional means the field must stay unset.
struct OptionsCase
{
    const char* what;
    json entry;
    std::optional<float> negativeSlope;
    std::optional<std::vector<float>> negativeSlopes;
    std::optional<float> minVal, maxVal, minSlope, maxSlope;
};

TEST (ActivationParsing, SetsOnlyTheOptionsOfTheKindWithTheirDefaults)
{
    // Defaults are filled only for the object form and only for the fields the kind uses. A
    // LeakyReLU object gets slope 0.01; a LeakyHardtanh object gets -1, 1, 0.01 and 0.01, with
    // given keys overriding. PReLU gets no default at parse time, and a single slope there
    // suppresses the list.
    const std::vector<OptionsCase> cases {
        { "LeakyReLU string sets nothing", "LeakyReLU", {}, {}, {}, {}, {}, {} },
        { "LeakyReLU object defaults its slope", { { "type", "LeakyReLU" } }, 0.01f, {}, {}, {}, {}, {} },
        { "LeakyReLU object with slope", { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } }, 0.2f, {}, {}, {}, {}, {} },
        { "LeakyReLU ignores a slope list", { { "type", "LeakyReLU" }, { "negative_slopes", { 0.5 } } }, 0.01f, {}, {}, {}, {}, {} },
        { "LeakyHardtanh string sets nothing", "LeakyHardtanh", {}, {}, {}, {}, {}, {} },
        { "LeakyHardtanh object defaults", { { "type", "LeakyHardtanh" } }, {}, {}, -1.0f, 1.0f, 0.01f, 0.01f },
        { "LeakyHardTanh object, some given",
          { { "type", "LeakyHardTanh" }, { "min_val", -2 }, { "max_slope", 0.5 } },
          {}, {}, -2.0f, 1.0f, 0.01f, 0.5f },
        { "LeakyHardtanh object, all given",
          { { "type", "LeakyHardtanh" }, { "min_val", -3 }, { "max_val", 2 }, { "min_slope", 0.1 }, { "max_slope", 0.2 } },
          {}, {}, -3.0f, 2.0f, 0.1f, 0.2f },
        { "PReLU object with neither", { { "type", "PReLU" } }, {}, {}, {}, {}, {}, {} },
        { "PReLU single slope", { { "type", "PReLU" }, { "negative_slope", 0.25 } }, 0.25f, {}, {}, {}, {}, {} },
        { "PReLU slope list", { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.3 } } }, {}, std::vector<float> { 0.1f, 0.3f }, {}, {}, {}, {} },
        { "PReLU single slope wins over the list",
          { { "type", "PReLU" }, { "negative_slope", 0.2 }, { "negative_slopes", { 0.1, 0.3 } } },
          0.2f, {}, {}, {}, {}, {} },
        { "Tanh ignores parameters", { { "type", "Tanh" }, { "negative_slope", 0.3 }, { "min_val", 4 } }, {}, {}, {}, {}, {}, {} },
        { "ReLU ignores a slope list", { { "type", "ReLU" }, { "negative_slopes", { 1, 2 } } }, {}, {}, {}, {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto config = act::parse_activation_config (c.entry);
        EXPECT_EQ (config.negative_slope, c.negativeSlope);
        EXPECT_EQ (config.negative_slopes, c.negativeSlopes);
        EXPECT_EQ (config.min_val, c.minVal);
        EXPECT_EQ (config.max_val, c.maxVal);
        EXPECT_EQ (config.min_slope, c.minSlope);
        EXPECT_EQ (config.max_slope, c.maxSlope);
    }
}

TEST (ActivationParsing, NegativeSlopesThatIsNotAnArrayRaisesTheJsonTypeError)
{
    // Non-array values for the slope list, each paired with the type name the reader's message
    // must end with.
    const std::vector<std::pair<json, std::string>> cases {
        { json (0.5), "number" },
        { json ("0.5"), "string" },
        { json { { "a", 1 } }, "object" },
        { json (true), "boolean" },
        { json (nullptr), "null" },
    };

    for (const auto& [slopes, typeName] : cases)
    {
        SCOPED_TRACE (slopes.dump());
        const json entry { { "type", "PReLU" }, { "negative_slopes", slopes } };
        const auto message = messageOf<json::type_error> ([&] { act::parse_activation_config (entry); });
        // ends_with because the reader puts its own identifier in front of the text.
        EXPECT_TRUE (message.ends_with ("type must be array, but is " + typeName)) << message;
    }
}

TEST (ActivationParsing, ParameterOfTheWrongJsonTypeRaisesAJsonTypeError)
{
    // A well-known key holding the wrong kind must fail with the reader's type_error. A numeric
    // "type" fails this way too, not with the unknown-name runtime_error.
    const std::vector<json> entries {
        { { "type", "LeakyReLU" }, { "negative_slope", "steep" } },
        { { "type", "LeakyHardtanh" }, { "min_val", json::array ({ 1 }) } },
        { { "type", "LeakyHardtanh" }, { "max_slope", nullptr } },
        { { "type", "PReLU" }, { "negative_slope", "x" } },
        { { "type", "PReLU" }, { "negative_slopes", { 0.1, "x" } } },
        { { "type", 42 } },
    };

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.dump());
        EXPECT_THROW (act::parse_activation_config (entry), json::type_error);
    }
}

TEST (ActivationParsing, ObjectWithoutTypeRaisesAJsonError)
{
    // Only the base json::exception is required, so which subclass the reader raises for a missing
    // key does not matter.
    EXPECT_THROW (act::parse_activation_config (json { { "negative_slope", 0.1 } }), json::exception);
}

// ---------------------------------------------------------------------------
// Registry and make_activation

TEST (ActivationRegistry, HoldsNonOwningPointersToOneInstancePerListedName)
{
    // Eleven names, one per kind; the "LeakyHardTanh" spelling is accepted by the parser but is
    // not a registry key.
    const std::set<std::string> expectedNames { "Tanh", "Hardtanh", "Fasttanh", "ReLU", "LeakyReLU", "Sigmoid",
                                                "SiLU", "Hardswish", "LeakyHardtanh", "PReLU", "Softsign" };
    const auto& registry = act::activation_registry();

    std::set<std::string> names;
    for (const auto& [name, pointer] : registry)
    {
        SCOPED_TRACE (name);
        names.insert (name);
        ASSERT_NE (pointer, nullptr);
        // Nothing owns the static instances, so no copy of the pointer can delete one.
        EXPECT_EQ (pointer.use_count(), 0);
    }
    EXPECT_EQ (names, expectedNames);
    // The registry must be one object returned by reference, not rebuilt on each call.
    EXPECT_EQ (&act::activation_registry(), &registry);
}

TEST (ActivationRegistry, ParameterisedInstancesHaveTheirFixedParameters)
{
    const auto& registry = act::activation_registry();

    // The shared LeakyReLU has slope 0.01, and the shared PReLU holds the single slope 0.01.
    const auto* leaky = dynamic_cast<const act::ActivationLeakyReLU*> (registry.at ("LeakyReLU").get());
    ASSERT_NE (leaky, nullptr);
    EXPECT_EQ (leaky->getSlope(), 0.01f);

    const auto* prelu = dynamic_cast<const act::ActivationPReLU*> (registry.at ("PReLU").get());
    ASSERT_NE (prelu, nullptr);
    EXPECT_EQ (prelu->getSlopes(), std::vector<float> { 0.01f });

    const auto& leakyHardTanh = *registry.at ("LeakyHardtanh");
    // The defaults -1, 1, 0.01 and 0.01 give, at -3, (-3 + 1) * 0.01 - 1 = -1.02; at 3, (3 - 1) *
    // 0.01 + 1 = 1.02; 0.5 lies inside and passes unchanged.
    EXPECT_FLOAT_EQ (applyOne (leakyHardTanh, -3.0f), -1.02f);
    EXPECT_FLOAT_EQ (applyOne (leakyHardTanh, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ (applyOne (leakyHardTanh, 3.0f), 1.02f);
}

// One entry and the registry name it must share, or none.
struct SharingCase
{
    json entry;
    const char* sharedName; // registry entry expected, or nullptr for a new instance
};

TEST (MakeActivation, SharesTheRegistryInstanceOnlyWhereTheConfigurationAllows)
{
    // Kinds without parameters share the registry instance, even Softsign given a slope it
    // ignores. The LeakyReLU object form, which parsing gives slope 0.01, still gets a new
    // instance although it equals the shared one. PReLU and LeakyHardtanh always get a new
    // instance, even from a bare name.
    const std::vector<SharingCase> cases {
        { "Tanh", "Tanh" },
        { "Hardtanh", "Hardtanh" },
        { "Fasttanh", "Fasttanh" },
        { "ReLU", "ReLU" },
        { "Sigmoid", "Sigmoid" },
        { "SiLU", "SiLU" },
        { "Hardswish", "Hardswish" },
        { "Softsign", "Softsign" },
        { { { "type", "Softsign" }, { "negative_slope", 0.3 } }, "Softsign" },
        { "LeakyReLU", "LeakyReLU" },
        { { { "type", "LeakyReLU" } }, nullptr },
        { "PReLU", nullptr },
        { { { "type", "PReLU" } }, nullptr },
        { "LeakyHardtanh", nullptr },
        { "LeakyHardTanh", nullptr },
        { { { "type", "LeakyHardtanh" } }, nullptr },
    };

    const auto& registry = act::activation_registry();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry.dump());
        // Built twice, so sharing shows as two equal pointers and non-sharing as two distinct
        // ones.
        const auto first = activationFor (c.entry);
        const auto second = activationFor (c.entry);
        ASSERT_NE (first, nullptr);

        if (c.sharedName != nullptr)
        {
            EXPECT_EQ (first.get(), registry.at (c.sharedName).get());
            EXPECT_EQ (second.get(), first.get());
        }
        else
        {
            EXPECT_NE (second.get(), first.get());
            // A count of 1 means the returned pointer is the only owner of the new instance; the
            // loop below checks it is not any registry instance.
            EXPECT_EQ (first.use_count(), 1);
            for (const auto& [name, shared] : registry)
                EXPECT_NE (first.get(), shared.get()) << name;
        }
    }
}

TEST (MakeActivation, LeakyReLUTakesTheConfiguredSlope)
{
    const std::vector<std::pair<json, float>> cases {
        { "LeakyReLU", 0.01f },
        { { { "type", "LeakyReLU" } }, 0.01f },
        { { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } }, 0.2f },
    };

    for (const auto& [entry, slope] : cases)
    {
        SCOPED_TRACE (entry.dump());
        const auto activation = activationFor (entry);
        const auto* leaky = dynamic_cast<const act::ActivationLeakyReLU*> (activation.get());
        ASSERT_NE (leaky, nullptr);
        EXPECT_EQ (leaky->getSlope(), slope);
    }
}

TEST (MakeActivation, PReLUTakesTheSlopeListThenTheSingleSlopeThenTheDefault)
{
    // make_activation takes the list, then the single slope, then 0.01. Parsing drops the list
    // when a single slope is given, so the JSON entry with both yields { 0.2 }.
    const std::vector<std::pair<json, std::vector<float>>> cases {
        { "PReLU", { 0.01f } },
        { { { "type", "PReLU" } }, { 0.01f } },
        { { { "type", "PReLU" }, { "negative_slope", 0.5 } }, { 0.5f } },
        { { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.3 } } }, { 0.1f, 0.3f } },
        { { { "type", "PReLU" }, { "negative_slope", 0.2 }, { "negative_slopes", { 0.1, 0.3 } } }, { 0.2f } },
    };

    for (const auto& [entry, slopes] : cases)
    {
        SCOPED_TRACE (entry.dump());
        const auto activation = activationFor (entry);
        const auto* prelu = dynamic_cast<const act::ActivationPReLU*> (activation.get());
        ASSERT_NE (prelu, nullptr);
        EXPECT_EQ (prelu->getSlopes(), slopes);
    }

    // A configuration made in code with both set: the list is used.
    auto config = act::ActivationConfig::fromType (ActivationType::PReLU);
    config.negative_slope = 0.2f;
    config.negative_slopes = std::vector<float> { 0.1f, 0.3f };
    const auto activation = act::make_activation (config);
    EXPECT_EQ (dynamic_cast<const act::ActivationPReLU&> (*activation).getSlopes(), (std::vector<float> { 0.1f, 0.3f }));
}

TEST (MakeActivation, LeakyHardTanhTakesItsFourParametersInOrder)
{
    // Outputs at -3, 0.5 and 3, which hit the lower linear part, the inside and the upper linear
    // part.
    struct Case
    {
        json entry;
        float atMinus3, atHalf, atPlus3;
    };
    // Distinct parameters, so a swapped pair shows in one of the three values.
    const std::vector<Case> cases {
        { "LeakyHardtanh", -1.02f, 0.5f, 1.02f },
        { { { "type", "LeakyHardtanh" } }, -1.02f, 0.5f, 1.02f },
        { { { "type", "LeakyHardtanh" }, { "min_val", -2 }, { "max_val", 0.5 }, { "min_slope", 0.1 }, { "max_slope", 0.2 } },
          -2.1f, 0.5f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry.dump());
        const auto activation = activationFor (c.entry);
        EXPECT_FLOAT_EQ (applyOne (*activation, -3.0f), c.atMinus3);
        EXPECT_FLOAT_EQ (applyOne (*activation, 0.5f), c.atHalf);
        EXPECT_FLOAT_EQ (applyOne (*activation, 3.0f), c.atPlus3);
    }
}

TEST (MakeActivation, UnknownTypeValueGivesAnEmptyPointer)
{
    // 42 is not one of the enum's listed values; make_activation must return null rather than
    // throw.
    EXPECT_EQ (act::make_activation (act::ActivationConfig::fromType (static_cast<ActivationType> (42))), nullptr);
}

TEST (MakeActivation, EmptyPReLUSlopeListIsRejected)
{
    // Parsing accepts the empty list; make_activation then throws invalid_argument.
    const json entry { { "type", "PReLU" }, { "negative_slopes", json::array() } };
    EXPECT_THROW (activationFor (entry), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Formulas

double fastTanhReference (double x)
{
    // The same rational approximation evaluated in double, so Fasttanh is judged against its own
    // formula, not against std::tanh.
    const double a = std::fabs (x);
    const double s = x * x;
    const double numerator = ((0.821226656 * a + 0.893229842) * s + (2.45550752 * a + 2.45550752)) * x;
    const double denominator = std::fabs (0.814642727 * x * a + x) * (s + 2.44506645) + 2.44506645;
    return numerator / denominator;
}

std::function<double (double)> leakyReference (double slope)
{
    // The strict x > 0 test sends 0 and NaN to the slope branch, where 0 * slope is 0 and NaN *
    // slope stays NaN.
    return [slope] (double x) { return x > 0.0 ? x : x * slope; };
}

std::function<double (double)> leakyHardTanhReference (double lo, double hi, double loSlope, double hiSlope)
{
    // Identity inside [lo, hi] and a line of its own slope outside each edge; it is continuous at
    // lo and hi.
    return [=] (double x)
    {
        if (x < lo)
            return (x - lo) * loSlope + lo;
        if (x > hi)
            return (x - hi) * hiSlope + hi;
        return x;
    };
}

struct FormulaCase
{
    json entry;
    std::function<double (double)> reference;
    // Beyond this the single-precision evaluation overflows where the double one
    // does not, so the two are not comparable.
    float maxFiniteMagnitude = std::numeric_limits<float>::max();
};

// 401 evenly spaced values from -12.5 to 12.5 in steps of 0.0625, each exact in float, then
// selected magnitudes up to 1e30 with both signs, then NaN and both infinities. Magnitudes above
// the case's cap are skipped.
std::vector<float> formulaInputs (float maxFiniteMagnitude)
{
    std::vector<float> inputs;
    for (int i = -200; i <= 200; ++i)
        inputs.push_back (static_cast<float> (i) * 0.0625f);

    for (float x : { 0.0f, 1e-7f, 0.3f, 1.0f, 2.9f, 3.0f, 3.1f, 6.0f, 20.0f, 100.0f, 1e4f, 1e6f, 1e30f })
    {
        if (x > maxFiniteMagnitude)
            continue;
        inputs.push_back (x);
        inputs.push_back (-x);
    }
    for (float x : { nanValue, infValue, -infValue })
        inputs.push_back (x);
    return inputs;
}

TEST (ActivationFormulas, MatchADoublePrecisionEvaluationOfEachFormula)
{
    // Fasttanh's cap of 1e6 drops 1e30 from its inputs; the other kinds see every input.
    const std::vector<FormulaCase> cases {
        { "Tanh", [] (double x) { return std::tanh (x); } },
        { "Hardtanh", [] (double x) { return std::min (std::max (x, -1.0), 1.0); } },
        { "Fasttanh", fastTanhReference, 1e6f },
        { "ReLU", [] (double x) { return x > 0.0 ? x : 0.0; } },
        { "LeakyReLU", leakyReference (0.01) },
        { { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } }, leakyReference (0.2) },
        { { { "type", "PReLU" }, { "negative_slope", 0.05 } }, leakyReference (0.05) },
        { "Sigmoid", [] (double x) { return 1.0 / (1.0 + std::exp (-x)); } },
        { "SiLU", [] (double x) { return x / (1.0 + std::exp (-x)); } },
        { "Hardswish", [] (double x) { return std::min (std::max (x + 3.0, 0.0), 6.0) * x / 6.0; } },
        { "LeakyHardtanh", leakyHardTanhReference (-1.0, 1.0, 0.01, 0.01) },
        { { { "type", "LeakyHardtanh" }, { "min_val", -2 }, { "max_val", 0.5 }, { "min_slope", 0.1 }, { "max_slope", 0.2 } },
          leakyHardTanhReference (-2.0, 0.5, 0.1, 0.2) },
        { "Softsign", [] (double x) { return x / (std::fabs (x) + 1.0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry.dump());
        const auto activation = activationFor (c.entry);
        const auto inputs = formulaInputs (c.maxFiniteMagnitude);

        // The whole buffer at once, long enough for the vectorised part of the loops.
        auto outputs = inputs;
        activation->apply (outputs.data(), static_cast<long> (outputs.size()));

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const float x = inputs[i];
            const float got = outputs[i];
            const double expected = c.reference (static_cast<double> (x));
            SCOPED_TRACE ("x = " + std::to_string (x));

            // A NaN reference needs a NaN result. An infinite one needs the same infinity, e.g.
            // ReLU(inf) = inf. Otherwise the error may be 1e-6 of the result, but no less than
            // 1e-9 near zero.
            if (std::isnan (expected))
            {
                EXPECT_TRUE (std::isnan (got)) << got;
            }
            else if (std::isinf (expected))
            {
                EXPECT_EQ (static_cast<double> (got), expected);
            }
            else
            {
                // A few float roundings of the result.
                EXPECT_NEAR (got, expected, 1e-6 * std::max (std::fabs (expected), 1e-3));
            }

            // A value's result does not depend on its place in the buffer.
            const float alone = applyOne (*activation, x);
            // The buffer result and the single-value result must be bit-identical, or both NaN.
            EXPECT_TRUE (sameBits (alone, got) || (std::isnan (alone) && std::isnan (got))) << alone << " vs " << got;
        }
    }
}

// One input and its exact result. signMatters also compares the sign bit, which == ignores for
// zeros.
struct ExactCase
{
    json entry;
    float x;
    float expected; // NaN: the result must be NaN
    bool signMatters;
};

TEST (ActivationFormulas, ZeroAndNaNTakeTheElseBranchOfTheSignTest)
{
    const json prelu { { "type", "PReLU" }, { "negative_slope", 0.05 } };
    // ReLU must give +0 for -0, NaN and -NaN, with the sign checked. LeakyReLU and PReLU keep NaN.
    // For Hardswish at -3 the reference formula gives -0, so only equality is checked there.
    const std::vector<ExactCase> cases {
        { "ReLU", 0.0f, 0.0f, true },
        { "ReLU", -0.0f, 0.0f, true },
        { "ReLU", nanValue, 0.0f, true },
        { "ReLU", -nanValue, 0.0f, true },
        { "ReLU", -1.0f, 0.0f, true },
        { "ReLU", 2.5f, 2.5f, true },
        { "LeakyReLU", -2.0f, -2.0f * 0.01f, false },
        { "LeakyReLU", nanValue, nanValue, false },
        { "LeakyReLU", 0.0f, 0.0f, false },
        { prelu, nanValue, nanValue, false },
        { prelu, -4.0f, -4.0f * 0.05f, false },
        { "Hardswish", -3.0f, 0.0f, false },
        { "Hardswish", 3.0f, 3.0f, false },
        { "Fasttanh", 0.0f, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry.dump() + " at " + std::to_string (c.x));
        const auto activation = activationFor (c.entry);

        // Alone and in the middle of a buffer long enough to be vectorised.
        std::vector<float> buffer (37, 1.0f);
        // The value goes in the middle, with 1.0 around it, so it is processed inside the buffer's
        // main run and not only at an edge.
        buffer[17] = c.x;
        activation->apply (buffer.data(), static_cast<long> (buffer.size()));

        for (const float got : { applyOne (*activation, c.x), buffer[17] })
        {
            if (std::isnan (c.expected))
            {
                EXPECT_TRUE (std::isnan (got)) << got;
                continue;
            }
            // EXPECT_EQ counts -0 and +0 as equal, hence the separate sign-bit check.
            EXPECT_EQ (got, c.expected);
            if (c.signMatters)
            {
                EXPECT_EQ (std::signbit (got), std::signbit (c.expected));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Matrix and block forms

Eigen::MatrixXf matrixOf (long rows, long cols, std::initializer_list<float> columnMajorValues)
{
    // Values are copied in storage order, which for MatrixXf is column by column, so the list must
    // hold rows * cols values.
    Eigen::MatrixXf m (rows, cols);
    std::copy (columnMajorValues.begin(), columnMajorValues.end(), m.data());
    return m;
}

TEST (PReLUForms, EveryFormScalesEachRowByItsSlopeWhenTheSlopesMatchTheRows)
{
    // Two slopes for two rows, so every form scales row by row; e.g. column (-1, -2) becomes
    // (-0.1, -0.6).
    const act::ActivationPReLU prelu (std::vector<float> { 0.1f, 0.3f });
    // 2 x 3, column-major: (row 0, row 1) per column.
    const auto input = matrixOf (2, 3, { -1.0f, -2.0f, 3.0f, -4.0f, -5.0f, 6.0f });
    const auto expected = matrixOf (2, 3, { -0.1f, -0.6f, 3.0f, -1.2f, -0.5f, 6.0f });

    // Four forms of apply: flat buffer, whole matrix, leading-columns view and block view. With
    // matching slopes they must all agree.
    const std::vector<std::pair<const char*, std::function<void (Eigen::MatrixXf&)>>> forms {
        { "flat", [&] (Eigen::MatrixXf& m) { prelu.apply (m.data(), static_cast<long> (m.size())); } },
        { "matrix", [&] (Eigen::MatrixXf& m) { prelu.apply (m); } },
        { "leading columns", [&] (Eigen::MatrixXf& m) { prelu.apply (m.leftCols (3)); } },
        { "block", [&] (Eigen::MatrixXf& m) { prelu.apply (m.block (0, 0, 2, 3)); } },
    };

    for (const auto& [name, applyForm] : forms)
    {
        SCOPED_TRACE (name);
        auto m = input;
        applyForm (m);
        EXPECT_TRUE (m.isApprox (expected)) << m;
    }
}

struct PReLUFormCase
{
    const char* what;
    std::vector<float> slopes;
    Eigen::MatrixXf input;
    std::function<void (const act::ActivationPReLU&, Eigen::MatrixXf&)> applyForm;
    Eigen::MatrixXf expected;
};

TEST (PReLUForms, FlatFormCyclesByStorageIndexAndBlockFormByRow)
{
    const Eigen::MatrixXf minusOnes3x2 = Eigen::MatrixXf::Constant (3, 2, -1.0f);
    const Eigen::MatrixXf minusOnes4x3 = Eigen::MatrixXf::Constant (4, 3, -1.0f);

    // With 3 rows and 2 slopes the forms differ. The flat form, which a whole matrix and a
    // leading-columns view also take, picks the slope by storage index mod 2, so storage index 3,
    // row 0 of column 1, gets 0.3. The block form picks by row mod 2, so row 2 gets 0.1 in every
    // column.
    const std::vector<PReLUFormCase> cases {
        { "flat form, 3 rows and 2 slopes: storage index mod 2",
          { 0.1f, 0.3f }, minusOnes3x2,
          [] (const act::ActivationPReLU& p, Eigen::MatrixXf& m) { p.apply (m); },
          matrixOf (3, 2, { -0.1f, -0.3f, -0.1f, -0.3f, -0.1f, -0.3f }) },
        { "leading columns are the flat form too",
          { 0.1f, 0.3f }, minusOnes3x2,
          [] (const act::ActivationPReLU& p, Eigen::MatrixXf& m) { p.apply (m.leftCols (2)); },
          matrixOf (3, 2, { -0.1f, -0.3f, -0.1f, -0.3f, -0.1f, -0.3f }) },
        { "block form, 3 rows and 2 slopes: row mod 2",
          { 0.1f, 0.3f }, minusOnes3x2,
          [] (const act::ActivationPReLU& p, Eigen::MatrixXf& m) { p.apply (m.block (0, 0, 3, 2)); },
          matrixOf (3, 2, { -0.1f, -0.3f, -0.1f, -0.1f, -0.3f, -0.1f }) },
        { "block form with a single slope uses it on every row",
          { 0.2f }, minusOnes4x3,
          [] (const act::ActivationPReLU& p, Eigen::MatrixXf& m) { p.apply (m.block (0, 0, 4, 3)); },
          Eigen::MatrixXf::Constant (4, 3, -0.2f) },
        { "block of rows 1 and 2 counts rows from the block's top",
          { 0.1f, 0.2f, 0.3f }, minusOnes4x3,
          [] (const act::ActivationPReLU& p, Eigen::MatrixXf& m) { p.apply (m.block (1, 1, 2, 2)); },
          matrixOf (4, 3, { -1.0f, -1.0f, -1.0f, -1.0f,
                            -1.0f, -0.1f, -0.2f, -1.0f,
                            -1.0f, -0.1f, -0.2f, -1.0f }) },
    };

    // Each case builds its own PReLU from its slopes and works on a copy of the input.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const act::ActivationPReLU prelu (c.slopes);
        auto m = c.input;
        c.applyForm (prelu, m);
        EXPECT_TRUE (m.isApprox (c.expected)) << m;
    }
}

TEST (ActivationBlockForm, PartialBlockEqualsTheFlatFormPerValueAndLeavesTheRestAlone)
{
    // Every kind except PReLU, whose block form differs on purpose, plus a LeakyReLU with its own
    // slope.
    const std::vector<json> entries {
        "Tanh", "Hardtanh", "Fasttanh", "ReLU", "LeakyReLU", "Sigmoid", "SiLU", "Hardswish", "LeakyHardtanh", "Softsign",
        { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } },
    };

    // 11 of 13 rows, so each column holds a vectorisable run and the block's
    // columns are not adjacent in storage.
    const long rows = 13, cols = 5;
    const long top = 1, left = 1, blockRows = 11, blockCols = 3;
    Eigen::MatrixXf input (rows, cols);
    for (long c = 0; c < cols; ++c)
        for (long r = 0; r < rows; ++r)
            input (r, c) = static_cast<float> ((r * 7 + c * 3) % 17 - 8) * 0.55f;

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.dump());
        const auto activation = activationFor (entry);

        auto m = input;
        activation->apply (m.block (top, left, blockRows, blockCols));

        for (long c = 0; c < cols; ++c)
            for (long r = 0; r < rows; ++r)
            {
                // Inside the block each value must match the single-value result bit for bit;
                // outside it must be left bit-identical to the input.
                const bool inside = r >= top && r < top + blockRows && c >= left && c < left + blockCols;
                const float expected = inside ? applyOne (*activation, input (r, c)) : input (r, c);
                EXPECT_TRUE (sameBits (m (r, c), expected)) << "at (" << r << ", " << c << "): " << m (r, c) << " vs " << expected;
            }
    }
}
} // namespace
