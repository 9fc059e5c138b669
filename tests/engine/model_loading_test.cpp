/*
 * Tests model loading: which versions are supported, document validation, reading the sample rate
 * and metadata, the parser registry, and how the warm-up flag reaches nested models. A test
 * architecture, TestNesting, is registered whose parser calls load_model on each entry of
 * "children". Nested models are therefore built while their parent is still loading, the way
 * containers load their sub-models. document builds a minimal valid document. CerrCapture
 * redirects std::cerr so warnings can be compared, and errorOf turns a thrown exception into its
 * message.
 */
#include "engine/model_config.h"
#include "velmor/engine/model_loading.h"
#include "engine/version.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using nlohmann::json;

namespace
{
// A test architecture: a pass-through model whose configuration may nest
// further documents, loaded the way containers load their sub-models.
class NestingModel : public nam::DSP
{
public:
    // Keeps the loaded weights and the already built children so tests can inspect them; signal
    // processing is the base pass-through.
    NestingModel (double rate, std::vector<float> w, std::vector<std::unique_ptr<nam::DSP>> kids)
        : nam::DSP (1, 1, rate), weights (std::move (w)), children (std::move (kids)) {}

    std::vector<float> weights;
    std::vector<std::unique_ptr<nam::DSP>> children;
};

struct NestingConfig : nam::ModelConfig
{
    std::vector<std::unique_ptr<nam::DSP>> children;

    // Moves the children out, so each config can create one model that owns them.
    std::unique_ptr<nam::DSP> create (std::vector<float> weights, double sampleRate) override
    {
        return std::make_unique<NestingModel> (sampleRate, std::move (weights), std::move (children));
    }
};

// Registered during static initialisation. The sample rate argument is ignored, and children are
// fully loaded before the parent's create runs.
const nam::ConfigParserRegistration nestingRegistration ("TestNesting", [] (const json& config, double) {
    auto parsed = std::make_unique<NestingConfig>();
    if (config.contains ("children"))
        for (const auto& child : config.at ("children"))
            parsed->children.push_back (nam::load_model (child));
    return parsed;
});

// Defaults to 0.7.0, a fully supported version, with two weights and a 48000 sample rate.
json document (const std::string& version = "0.7.0")
{
    return json { { "version", version },
                  { "architecture", "TestNesting" },
                  { "config", json::object() },
                  { "weights", json::array ({ 0.5, -1.25 }) },
                  { "sample_rate", 48000 } };
}

// Captures what a call writes to standard error.
struct CerrCapture
{
    // Swaps in the string buffer and keeps the old one; the destructor puts it back so later
    // output reaches the real stream.
    CerrCapture() : previous (std::cerr.rdbuf (buffer.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf (previous); }
    std::string text() const { return buffer.str(); }

    std::stringstream buffer;
    std::streambuf* previous;
};

// Returns "(no error)" when nothing is thrown, so a failed comparison prints a readable mismatch.
// Only std::exception types are caught.
std::string errorOf (const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(no error)";
}
} // namespace

TEST (ModelVersions, SupportLevels)
{
    struct Case
    {
        std::string version;
        int level;
    };
    // Level 2 covers 0.5.x up to 0.7.0 (any 0.5 patch, such as 0.5.17), and level 1 covers later
    // 0.7 patches. Anything else gets 0: other majors and minors, and any string that is not
    // exactly three plain numeric components (a prefix, a fourth part, a trailing space, a
    // negative part).
    const std::vector<Case> cases {
        { "0.5.0", 2 }, { "0.6.3", 2 }, { "0.7.0", 2 }, { "0.5.17", 2 },
        { "0.7.1", 1 }, { "0.7.2", 1 }, { "0.7.99", 1 },
        { "0.4.9", 0 }, { "0.8.0", 0 }, { "1.0.0", 0 }, { "1.7.0", 0 }, { "0.7", 0 }, { "v0.7.0", 0 },
        { "0.7.0.1", 0 }, { "", 0 }, { "0.7.0 ", 0 }, { "0.-7.0", 0 },
    };
    nam::CoreVersionSupportChecker checker;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        EXPECT_EQ (checker.getSupportLevel (c.version), c.level);
    }
}

TEST (ModelVersions, LoadAcceptsWarnsOrRejects)
{
    for (const std::string v : { "0.5.0", "0.6.3", "0.7.0" })
    {
        SCOPED_TRACE (v);
        CerrCapture cerr;
        EXPECT_NO_THROW (nam::load_model (document (v)));
        EXPECT_EQ (cerr.text(), "");
    }

    {
        CerrCapture cerr;
        EXPECT_NO_THROW (nam::load_model (document ("0.7.2")));
        const std::string line = "Model config is a partially-supported version 0.7.2. Continuing with partial support.\n";
        // A partially supported version warns twice, once while the document is read and once
        // while the model is built.
        EXPECT_EQ (cerr.text(), line + line); // once when read, once when built
    }

    for (const std::string v : { "0.4.9", "0.8.0", "1.0.0", "0.7", "a0.7.0", "0.7.0.0" })
    {
        SCOPED_TRACE (v);
        EXPECT_EQ (errorOf ([&] { nam::load_model (document (v)); }), "Model config is an unsupported version " + v + ".");
    }

    // A patch number too large for the parser is reported as std::out_of_range, not as an
    // unsupported version.
    const std::string huge = "0.7.12345678901";
    try
    {
        nam::load_model (document (huge));
        FAIL();
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_EQ (std::string (e.what()), "Version string out of range: " + huge);
    }
}

TEST (ModelVersions, ParseVersionErrors)
{
    EXPECT_EQ (errorOf ([] { nam::parse_version ("1.x.3"); }), "Invalid version string: 1.x.3");
    // A negative component gets its own message, distinct from a non-numeric one.
    EXPECT_EQ (errorOf ([] { nam::parse_version ("1.-2.3"); }), "Negative version component: 1.-2.3");
    EXPECT_EQ (errorOf ([] { nam::parse_version ("1.2.99999999999"); }), "Version string out of range: 1.2.99999999999");
    const auto v = nam::parse_version ("12.0.7");
    EXPECT_EQ (v.major, 12);
    EXPECT_EQ (v.minor, 0);
    EXPECT_EQ (v.patch, 7);
}

TEST (ModelLoading, DocumentErrors)
{
    struct Case
    {
        std::string name;
        std::function<void (json&)> edit;
        std::string message; // empty: any nlohmann type error
    };
    // When several keys are missing, weights and config are reported ahead of architecture.
    // Architecture names are matched case-sensitively. An empty message means nlohmann throws a
    // type_error because a field has the wrong type.
    const std::vector<Case> cases {
        { "no weights", [] (json& d) { d.erase ("weights"); }, "Corrupted model file is missing weights." },
        { "no version", [] (json& d) { d.erase ("version"); }, "Corrupted model file is missing version." },
        { "no architecture", [] (json& d) { d.erase ("architecture"); }, "Corrupted model file is missing architecture." },
        { "no config", [] (json& d) { d.erase ("config"); }, "Corrupted model file is missing config." },
        { "no architecture, no weights", [] (json& d) { d.erase ("architecture"); d.erase ("weights"); },
          "Corrupted model file is missing weights." },
        { "no architecture, no config", [] (json& d) { d.erase ("architecture"); d.erase ("config"); },
          "Corrupted model file is missing config." },
        { "unknown architecture", [] (json& d) { d["architecture"] = "Nope"; }, "No config parser registered for architecture: Nope" },
        { "case-sensitive", [] (json& d) { d["architecture"] = "wavenet"; }, "No config parser registered for architecture: wavenet" },
        { "weights not array", [] (json& d) { d["weights"] = 3; }, "" },
        { "weight not number", [] (json& d) { d["weights"] = json::array ({ 1, "x" }); }, "" },
        { "rate not number", [] (json& d) { d["sample_rate"] = "fast"; }, "" },
        { "version not string", [] (json& d) { d["version"] = 7; }, "" },
        { "loudness not number", [] (json& d) { d["metadata"] = { { "loudness", "loud" } }; }, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto d = document();
        c.edit (d);
        if (c.message.empty())
            EXPECT_THROW (nam::load_model (d), json::type_error);
        else
            EXPECT_EQ (errorOf ([&] { nam::load_model (d); }), c.message);
    }
}

TEST (ModelLoading, FieldsSampleRateAndMetadata)
{
    auto d = document();
    // Empty weights are accepted, a missing sample_rate reads as -1.0, and unknown metadata and
    // top-level keys are ignored.
    d["weights"] = json::array();
    d.erase ("sample_rate");
    d["metadata"] = { { "loudness", -21.5 }, { "date", { { "year", 2026 } } }, { "gain", 0.3 } };
    d["something_else"] = true;
    auto model = nam::load_model (d);
    EXPECT_EQ (model->getExpectedSampleRate(), -1.0);
    EXPECT_TRUE (model->hasLoudness());
    EXPECT_EQ (model->getLoudness(), -21.5);
    EXPECT_FALSE (model->hasInputLevel());
    EXPECT_FALSE (model->hasOutputLevel());
    EXPECT_TRUE (dynamic_cast<NestingModel&> (*model).weights.empty());

    d["sample_rate"] = 96000.5;
    // A null loudness counts as absent, and an integer input level is accepted and read as a
    // float.
    d["metadata"] = { { "loudness", nullptr }, { "input_level_dbu", 12 }, { "output_level_dbu", 18.25 } };
    model = nam::load_model (d);
    EXPECT_EQ (model->getExpectedSampleRate(), 96000.5);
    EXPECT_FALSE (model->hasLoudness());
    EXPECT_EQ (model->getInputLevel(), 12.0f);
    EXPECT_EQ (model->getOutputLevel(), 18.25f);

    d = document();
    EXPECT_EQ (dynamic_cast<NestingModel&> (*nam::load_model (d)).weights, std::vector<float> ({ 0.5f, -1.25f }));
}

TEST (ModelLoading, WarmUpFlagReachesEveryNestedModel)
{
    auto leaf = document();
    auto middle = document();
    middle["config"]["children"] = json::array ({ leaf, leaf });
    auto top = document();
    top["config"]["children"] = json::array ({ middle, leaf });

    // The flag false is applied to every model built during this load, nested ones included. The
    // returned root is then set back to the caller's default, true here.
    auto model = nam::load_model (top, false);
    auto& root = dynamic_cast<NestingModel&> (*model);
    // The returned model carries the caller's default again, its parts the requested flag.
    EXPECT_TRUE (root.getWarmUpOnReset());
    ASSERT_EQ (root.children.size(), 2u);
    EXPECT_FALSE (root.children[1]->getWarmUpOnReset());
    auto& mid = dynamic_cast<NestingModel&> (*root.children[0]);
    EXPECT_FALSE (mid.getWarmUpOnReset());
    for (auto& kid : mid.children)
        EXPECT_FALSE (kid->getWarmUpOnReset());

    // Without a value nothing changes; the default is restored after a failed build too.
    EXPECT_TRUE (nam::load_model (top)->getWarmUpOnReset());
    auto broken = top;
    // The second top-level child fails to parse. The test then checks that the thread's default is
    // restored after the exception as well.
    broken["config"]["children"][1]["architecture"] = "Nope";
    EXPECT_THROW (nam::load_model (broken, false), std::runtime_error);
    EXPECT_TRUE (nam::currentWarmUpOnResetDefault());

    // Inside an outer scope the returned model takes the outer default.
    nam::WarmUpOnResetScope outer (false);
    // Inside an outer false scope the returned model takes that outer default, even though true
    // was requested for its parts.
    EXPECT_FALSE (nam::load_model (top, true)->getWarmUpOnReset());
}

TEST (ModelLoading, RegistryRejectsDuplicateNames)
{
    // TestNesting was already registered at startup, so registering it again throws, even with an
    // empty parser.
    EXPECT_EQ (errorOf ([] { nam::ConfigParserRegistry::instance().registerParser ("TestNesting", {}); }),
               "Config parser already registered for: TestNesting");
    // The built-in WaveNet parser is registered alongside the test one.
    EXPECT_TRUE (nam::ConfigParserRegistry::instance().has ("WaveNet"));
}
