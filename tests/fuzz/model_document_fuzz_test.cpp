// Mutated .nam documents through the engine's loader, both ways the system
// reads them: the document loader (load_model) and the shared model file the
// plug-ins use (bytes -> prototype -> model). Every document is either
// accepted, and the model then plays a block, or rejected with an error
// text; both ways agree on which and on the text.
#include "fuzz/mutations.h"

#include "velmor/engine/model_loading.h"
#include "velmor/engine/model_prototype.h"
#include "velmor/engine/shared_model_file.h"
#include "engine/test_hooks/a2_documents.h"
#include "support/wavenet_documents.h"

#include <gtest/gtest.h>

#include <functional>

using nlohmann::json;

namespace velmor::fuzz
{
namespace
{
// What loading one input gave: accepted, or the error text.
struct Result
{
    bool accepted = false;
    std::string error;
};

// A model that loads plays a short block at its own rate (any output: the
// weights may be hostile, the reads must stay in bounds).
void playBlock (nam::DSP& model)
{
    constexpr int frames = 64;
    model.reset (48000.0, frames);
    std::vector<float> input (frames, 0.25f), output (frames);
    float* in[] { input.data() };
    float* out[] { output.data() };
    model.process (in, out, frames);
}

template <typename Load>
Result attempt (Load&& load)
{
    try
    {
        if (auto model = load())
        {
            playBlock (*model);
            return { true, {} };
        }
        return { false, "(no model and no error)" };
    }
    catch (const std::exception& error)
    {
        return { false, error.what() };
    }
}

Result loadDocument (const Bytes& bytes)
{
    return attempt ([&] { return nam::load_model (json::parse (bytes.begin(), bytes.end())); });
}

Result loadSharedFile (const Bytes& bytes)
{
    return attempt ([&]() -> std::unique_ptr<nam::DSP> {
        const auto file = nam::share_model_file (bytes.data(), bytes.size());
        if (file->failure)
            std::rethrow_exception (file->failure);
        return nam::instantiate_model (*file->prototype);
    });
}

void check (const Bytes& bytes, Outcomes& outcomes, const std::string& what)
{
    const auto document = loadDocument (bytes);
    const auto shared = loadSharedFile (bytes);
    EXPECT_EQ (shared.accepted, document.accepted) << what << ": " << document.error << " / " << shared.error;
    EXPECT_EQ (shared.error, document.error) << what;
    if (document.accepted)
        ++outcomes.accepted;
    else
    {
        EXPECT_FALSE (document.error.empty()) << what;
        ++outcomes.rejected;
    }
}

// Every place in a document a mutation may hit: each object member and array
// element, but of long number arrays (weights) only the array itself and a
// few elements.
void collectPlaces (const json& node, const json::json_pointer& here, std::vector<json::json_pointer>& places)
{
    places.push_back (here);
    if (node.is_object())
        for (auto it = node.begin(); it != node.end(); ++it)
            collectPlaces (it.value(), here / it.key(), places);
    else if (node.is_array())
    {
        const bool numbers = node.size() > 16 && node.front().is_number();
        for (size_t i = 0; i < node.size(); ++i)
            if (! numbers || i < 3 || i + 1 == node.size())
                collectPlaces (node[i], here / i, places);
    }
}

const json hostileValues[] {
    0, -1, 1, 2, 3, 7, 64, 4096, 65536, 2147483647, -2147483648LL, 4294967296LL, 1.0e9, 1.0e300, -1.0e300, 1.0e-300,
    0.5, -0.5, nullptr, true, false, "", "WaveNet", "SlimmableContainer", "Tanh", json::array(), json::object(),
    json::array ({ 1 }), json::array ({ -1, 0 }),
};

// One to three structural changes: a value replaced by a hostile one, a
// member removed, an array emptied, shortened or lengthened, or the weights
// cut or extended.
json mutateDocument (json document, std::mt19937& random)
{
    const int changes = 1 + (int) (random() % 3);
    for (int change = 0; change < changes; ++change)
    {
        std::vector<json::json_pointer> places;
        collectPlaces (document, json::json_pointer(), places);
        const auto& place = places[random() % places.size()];
        if (place.empty())
            continue;
        auto& node = document.at (place);
        switch (random() % 6)
        {
            case 0:
            case 1:
                node = hostileValues[random() % std::size (hostileValues)];
                break;
            case 2:
            {
                auto& parent = document.at (place.parent_pointer());
                if (parent.is_object())
                    parent.erase (place.back());
                else
                    parent.erase (std::stoul (place.back()));
                break;
            }
            case 3:
                if (node.is_array() && ! node.empty())
                    node.erase (node.size() - 1 - random() % node.size());
                break;
            case 4:
                if (node.is_array() && ! node.empty())
                    node.push_back (node[random() % node.size()]);
                break;
            default:
                if (document.contains ("weights") && document["weights"].is_array())
                {
                    auto& weights = document["weights"];
                    if (random() % 2 == 0 && ! weights.empty())
                        weights.erase (weights.begin() + (long) (random() % weights.size()), weights.end());
                    else
                        for (int i = 0, n = 1 + (int) (random() % 64); i < n; ++i)
                            weights.push_back (1.0e39);
                }
                break;
        }
    }
    return document;
}

Bytes bytesOf (const json& document)
{
    const auto text = document.dump();
    return Bytes (text.begin(), text.end());
}

struct DocumentSeed
{
    const char* name;
    std::function<json()> make;
    int iterations;
};

TEST (ModelDocumentFuzz, StructurallyMutatedDocumentsAreAcceptedOrRejectedWithAnError)
{
    const DocumentSeed seeds[] {
        { "minimal WaveNet", [] { return support::minimalWaveNetDocument (48000.0); }, 600 },
        { "3-channel fixed-shape WaveNet", [] { return nam::test::a2WaveNetDocument (3, nam::test::A2Rate::k48, 7); }, 300 },
        { "slimmable container", [] { return nam::test::a2ContainerDocument (nam::test::A2Rate::k96, 7); }, 80 },
    };

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.name);
        const json original = seed.make();
        std::mt19937 random (2311u);
        Outcomes outcomes;
        check (bytesOf (original), outcomes, "the seed itself");
        ASSERT_EQ (outcomes.accepted, 1);
        for (int i = 0; i < seed.iterations; ++i)
            check (bytesOf (mutateDocument (original, random)), outcomes, "mutation " + std::to_string (i));
        // Both outcomes occur: the mutations are neither all fatal nor all
        // harmless.
        EXPECT_GT (outcomes.accepted, 1);
        EXPECT_GT (outcomes.rejected, 0);
    }
}

// Sizes far beyond the weights a document holds are refused before the
// model is built (building them first took a minute and gigabytes), and so
// is a layer looking back further than any model does.
TEST (ModelDocumentFuzz, HugeSizesAreRefusedBeforeAnythingIsBuilt)
{
    struct Case
    {
        const char* place;
        json value;
        const char* error;
    };
    const char* const mismatch = "Weight mismatch: provided 8 weights, but the model expects more.";
    const Case cases[] {
        { "/config/layers/0/input_size", 1000000000, mismatch },
        { "/config/layers/0/channels", 2147483647, mismatch },
        { "/config/layers/0/kernel_size", 100000, mismatch },
        { "/config/layers/0/head/kernel_size", 1000000000, mismatch },
        { "/config/layers/0/dilations/0", 2147483647, "WaveNet layer looks back further than 1048576 samples" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.place);
        auto document = support::minimalWaveNetDocument (48000.0);
        document[json::json_pointer (c.place)] = c.value;
        if (std::string (c.place).find ("dilations") != std::string::npos)
            document["config"]["layers"][0]["kernel_size"] = 2, document["weights"].push_back (0.5);
        const auto result = loadDocument (bytesOf (document));
        EXPECT_FALSE (result.accepted);
        EXPECT_EQ (result.error, c.error);
    }
}

TEST (ModelDocumentFuzz, ByteMutatedFilesAreAcceptedOrRejectedWithAnError)
{
    const std::vector<std::string> tokens { "-1", "0", "1e309", "99999999999", "null", "[]", "{}", "\"\"", ",", "]", "}", "\"", "\\u0000", "true" };
    struct FileSeed
    {
        const char* name;
        Bytes bytes;
        int iterations;
    };
    const FileSeed seeds[] {
        { "minimal WaveNet", bytesOf (support::minimalWaveNetDocument (48000.0)), 800 },
        { "an embedded circuit model", readFile (VELMOR_RESOURCES_DIR "/Neve1073Normal48.nam"), 40 },
    };

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.name);
        ASSERT_FALSE (seed.bytes.empty());
        std::mt19937 random (2312u);
        Outcomes outcomes;
        check (seed.bytes, outcomes, "the seed itself");
        ASSERT_EQ (outcomes.accepted, 1);
        for (int i = 0; i < seed.iterations; ++i)
            check (mutateBytes (seed.bytes, random, tokens), outcomes, "mutation " + std::to_string (i));
        EXPECT_GT (outcomes.rejected, 0);
    }
}
} // namespace
} // namespace velmor::fuzz
