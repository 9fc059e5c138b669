/*
 * Tests ContainerModel, which holds sub-models sorted by ascending max_value and runs the one
 * chosen by width. The loading tests feed SlimmableContainer documents through load_model and
 * compare exact error messages for bad submodel lists and sample rates; nlohmann and sub-model
 * errors must pass through unchanged. makeSpyContainer builds SpyModel sub-models that output a
 * constant and count resets, warm-ups and process calls. With them the remaining tests check which
 * sub-model a width selects, that only the active one is reset and warmed up, and how a throwing
 * reset leaves the selection. They also check that processing on one thread while another changes
 * width always sees one whole, prepared sub-model.
 */
#include "engine/container/container_config.h"
#include "engine/container/container_model.h"
#include "velmor/engine/model_loading.h"
#include "engine/test_hooks/a2_documents.h"
#include "support/wavenet_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using nam::container::ContainerModel;
using nam::container::Submodel;
using nlohmann::json;

namespace
{
// A sub-model that records how the container drives it and outputs a constant,
// so the output tells which sub-model ran.
class SpyModel : public nam::DSP
{
public:
    // Uses one input and one output channel at the given rate; the constant output and the
    // reported warm-up length identify the sub-model.
    SpyModel (double rate, float value, int warmUpSamples) : nam::DSP (1, 1, rate), outputValue (value), warmUpLength (warmUpSamples) {}

    // The call is recorded before the throw, so a failing reset still counts and still stores its
    // arguments, but never reaches DSP::reset or marks the model ready.
    void reset (double sampleRate, int maxBlock) override
    {
        ++resets;
        lastResetRate = sampleRate;
        lastResetBlock = maxBlock;
        if (throwOnReset)
            throw std::bad_alloc();
        nam::DSP::reset (sampleRate, maxBlock);
        readyForProcess = true;
    }

    // Counts each warm-up, then runs the base warm-up.
    void warmUp() override
    {
        ++warmUps;
        nam::DSP::warmUp();
    }

    int getWarmUpSamples() override { return warmUpLength; }

    // Ignores the input and fills every frame of the first output with outputValue.
    void process (float**, float** outputs, int frames) override
    {
        ++processCalls;
        std::fill (outputs[0], outputs[0] + frames, outputValue);
    }

    const float outputValue;
    const int warmUpLength;
    // These counters are atomic because the threaded test reads them while the width thread drives
    // resets through the container.
    std::atomic<int> resets { 0 };
    std::atomic<int> warmUps { 0 };
    std::atomic<int> processCalls { 0 };
    std::atomic<bool> readyForProcess { false };
    // These are plain fields, checked only in single-threaded tests.
    double lastResetRate = 0.0;
    int lastResetBlock = -1;
    // A test sets this to make the next reset throw std::bad_alloc.
    bool throwOnReset = false;
};

struct SpyContainer
{
    // The container owns the sub-models; spies keeps raw pointers to them for inspection, valid
    // while the container lives.
    std::unique_ptr<ContainerModel> container;
    std::vector<SpyModel*> spies;
};

// Sub-model i outputs i + 1 and reports 100 x (i + 1) warm-up samples.
SpyContainer makeSpyContainer (const std::vector<double>& thresholds, double rate = 48000.0)
{
    // For thresholds { 0.5, 1.0 }, spy 0 outputs 1 and reports 100 warm-up samples, and spy 1
    // outputs 2 and reports 200.
    SpyContainer result;
    std::vector<Submodel> submodels;
    for (std::size_t i = 0; i < thresholds.size(); ++i)
    {
        auto spy = std::make_unique<SpyModel> (rate, static_cast<float> (i + 1), 100 * static_cast<int> (i + 1));
        result.spies.push_back (spy.get());
        submodels.push_back ({ thresholds[i], std::move (spy) });
    }
    result.container = std::make_unique<ContainerModel> (std::move (submodels), rate);
    return result;
}

// out starts at -99, so a block the model failed to write would show; only the last sample is
// returned.
float runOneBlock (nam::DSP& model, int frames = 8)
{
    std::vector<float> in (static_cast<std::size_t> (frames), 0.0f), out (static_cast<std::size_t> (frames), -99.0f);
    float* inputs[] = { in.data() };
    float* outputs[] = { out.data() };
    model.process (inputs, outputs, frames);
    return out.back();
}

// Builds one entry of a container's submodels array.
json submodelEntry (double maxValue, json model)
{
    return { { "max_value", maxValue }, { "model", std::move (model) } };
}

// Wraps config as a SlimmableContainer document at the given rate; passing nullopt below gives a
// container without sample_rate.
json containerDocument (json config, std::optional<double> sampleRate = 48000.0)
{
    return support::namDocument ("SlimmableContainer", std::move (config), {}, sampleRate);
}

// Builds two minimal WaveNets with thresholds 0.5 and 1.0, a pair that passes every container
// check.
json twoMinimalSubmodels (std::optional<double> firstRate = 48000.0, std::optional<double> secondRate = 48000.0)
{
    return { { "submodels",
               { submodelEntry (0.5, support::minimalWaveNetDocument (firstRate)),
                 submodelEntry (1.0, support::minimalWaveNetDocument (secondRate)) } } };
}

// Returns the message of an Exception thrown by load_model, flags any other std::exception as
// unexpected, and returns "no exception" if loading succeeds.
template <typename Exception>
std::string messageOfLoad (const json& document)
{
    try
    {
        nam::load_model (document);
    }
    catch (const Exception& e)
    {
        return e.what();
    }
    catch (const std::exception& e)
    {
        return std::string ("unexpected exception kind: ") + e.what();
    }
    return "no exception";
}
} // namespace

TEST (ContainerLoading, RejectedDocuments)
{
    // Missing, empty and non-array submodels all fail with this same message.
    const std::string nonEmpty = "SlimmableContainer: 'submodels' must be a non-empty array";
    const std::string notSorted = "ContainerModel: submodels must be sorted by ascending max_value";
    const std::string lastBelowOne = "ContainerModel: last submodel max_value must be >= 1.0";

    struct Case
    {
        std::string name;
        json document;
        std::string message;
    };

    const auto withThresholds = [] (double first, double second) {
        return containerDocument ({ { "submodels",
                                      { submodelEntry (first, support::minimalWaveNetDocument (48000.0)),
                                        submodelEntry (second, support::minimalWaveNetDocument (48000.0)) } } });
    };

    // Thresholds must rise strictly, so equal values fail like descending ones, and the last must
    // be at least 1.0. Rates must match exactly: 44100.5 in a 48000 container is reported with its
    // fraction.
    const std::vector<Case> cases {
        { "empty submodels", containerDocument ({ { "submodels", json::array() } }), nonEmpty },
        { "missing submodels", containerDocument (json::object()), nonEmpty },
        { "submodels an object", containerDocument ({ { "submodels", { { "max_value", 1.0 } } } }), nonEmpty },
        { "equal thresholds", withThresholds (0.5, 0.5), notSorted },
        { "descending thresholds", withThresholds (0.6, 0.5), notSorted },
        { "last below one", withThresholds (0.3, 0.9), lastBelowOne },
        { "96 kHz sub-model in a 48 kHz container", containerDocument (twoMinimalSubmodels (48000.0, 96000.0)),
          "ContainerModel: submodel sample rate mismatch (expected 48000, got 96000)" },
        { "48 kHz sub-model in a 96 kHz container", containerDocument (twoMinimalSubmodels (48000.0, 96000.0), 96000.0),
          "ContainerModel: submodel sample rate mismatch (expected 96000, got 48000)" },
        { "fractional rates", containerDocument (twoMinimalSubmodels (44100.5, 44100.5), 48000.0),
          "ContainerModel: submodel sample rate mismatch (expected 48000, got 44100.5)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (messageOfLoad<std::runtime_error> (c.document), c.message) << c.name;
}

TEST (ContainerLoading, JsonErrorsAndSubmodelErrorsPassThrough)
{
    // Each document below breaks one field of an otherwise valid two-sub-model container, and the
    // library's own exception must arrive unwrapped.
    auto missingThreshold = containerDocument (twoMinimalSubmodels());
    missingThreshold["config"]["submodels"][1].erase ("max_value");
    EXPECT_NE (messageOfLoad<json::out_of_range> (missingThreshold).find ("key 'max_value' not found"), std::string::npos);

    auto textThreshold = containerDocument (twoMinimalSubmodels());
    textThreshold["config"]["submodels"][0]["max_value"] = "0.5";
    EXPECT_NE (messageOfLoad<json::type_error> (textThreshold).find ("type must be number"), std::string::npos);

    auto booleanThreshold = containerDocument (twoMinimalSubmodels());
    booleanThreshold["config"]["submodels"][1]["max_value"] = true;
    EXPECT_NE (messageOfLoad<json::type_error> (booleanThreshold).find ("type must be number, but is boolean"), std::string::npos);

    auto numberElement = containerDocument (twoMinimalSubmodels());
    numberElement["config"]["submodels"][0] = 0.5;
    // rfind with position 0 tests that the message begins with the type_error prefix.
    EXPECT_EQ (messageOfLoad<json::type_error> (numberElement).rfind ("[json.exception.type_error", 0), 0u);

    auto missingModel = containerDocument (twoMinimalSubmodels());
    missingModel["config"]["submodels"][0].erase ("model");
    EXPECT_NE (messageOfLoad<json::out_of_range> (missingModel).find ("key 'model' not found"), std::string::npos);

    auto oldSubmodel = containerDocument (twoMinimalSubmodels());
    oldSubmodel["config"]["submodels"][1]["model"]["version"] = "0.4.9";
    // A sub-model's own version check fails the whole load with its own message.
    EXPECT_EQ (messageOfLoad<std::runtime_error> (oldSubmodel), "Model config is an unsupported version 0.4.9.");

    EXPECT_EQ (messageOfLoad<std::runtime_error> (containerDocument ({ { "submodels",
                                                                          { submodelEntry (1.0, support::namDocument ("Nonsense", json::object(), {}, 48000.0)) } } })),
               "No config parser registered for architecture: Nonsense");
}

TEST (ContainerLoading, RatesThatAreAccepted)
{
    struct Case
    {
        std::string name;
        std::optional<double> containerRate, firstRate, secondRate;
    };
    // A rate missing on either side skips the comparison, so a container without sample_rate even
    // accepts 48 and 96 kHz sub-models together.
    const std::vector<Case> cases {
        { "sub-model without sample_rate", 48000.0, 48000.0, std::nullopt },
        { "container without sample_rate", std::nullopt, 48000.0, 96000.0 },
        { "all at 96 kHz", 96000.0, 96000.0, 96000.0 },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<nam::DSP> model;
        ASSERT_NO_THROW (model = nam::load_model (containerDocument (twoMinimalSubmodels (c.firstRate, c.secondRate), c.containerRate)))
            << c.name;
        // A container without sample_rate reports -1.
        EXPECT_EQ (model->getExpectedSampleRate(), c.containerRate.value_or (-1.0)) << c.name;
        EXPECT_EQ (model->getNumInputChannels(), 1);
        EXPECT_EQ (model->getNumOutputChannels(), 1);
        ASSERT_NE (dynamic_cast<nam::SlimmableModel*> (model.get()), nullptr) << c.name;
    }
}

TEST (ContainerModel, ConstructionChecks)
{
    std::string message = "no exception";
    try
    {
        // An empty list is rejected by the constructor itself, not only by the loader.
        ContainerModel empty (std::vector<Submodel> {}, 48000.0);
    }
    catch (const std::runtime_error& e)
    {
        message = e.what();
    }
    EXPECT_EQ (message, "ContainerModel: no submodels provided");

    // A single sub-model at exactly 1.0 is the smallest valid container.
    const auto single = makeSpyContainer ({ 1.0 });
    EXPECT_EQ (single.container->getActiveIndex(), 0u);
    // Boundaries are the thresholds of every sub-model but the last, so a single sub-model gives
    // none.
    EXPECT_TRUE (single.container->getWidthBoundaries().empty());
}

TEST (ContainerModel, WidthSelectsFirstThresholdAbove)
{
    struct Case
    {
        double width;
        std::size_t index;
    };
    // The first sub-model whose max_value is strictly above the width is chosen, else the last.
    // Width 0.5 is not above 0.5, so it goes to index 1, and 1.0, 2.0 and NaN also fall to the
    // last.
    const std::vector<Case> cases {
        { 0.0, 0 },  { 0.4999, 0 }, { -1.0, 0 }, { 0.5, 1 },  { 0.75, 1 },
        { 1.0, 1 },  { 2.0, 1 },    { std::numeric_limits<double>::quiet_NaN(), 1 },
    };

    auto spy = makeSpyContainer ({ 0.5, 1.0 });
    auto& container = *spy.container;
    EXPECT_EQ (container.getWidthBoundaries(), std::vector<double> { 0.5 });

    for (const auto& c : cases)
    {
        container.setWidth (c.width);
        EXPECT_EQ (container.getActiveIndex(), c.index) << "width " << c.width;
        // Spy i outputs i + 1, so the output names the sub-model that ran.
        EXPECT_EQ (runOneBlock (container), static_cast<float> (c.index + 1)) << "width " << c.width;
        // The warm-up length follows the active sub-model: 100 times (index + 1).
        EXPECT_EQ (container.getWarmUpSamples(), 100 * static_cast<int> (c.index + 1)) << "width " << c.width;
    }

    auto three = makeSpyContainer ({ 0.25, 0.5, 1.5 });
    EXPECT_EQ (three.container->getWidthBoundaries(), (std::vector<double> { 0.25, 0.5 }));
    // With { 0.25, 0.5, 1.5 }, width 0.1 is below 0.25 and picks index 0; 0.25 and 0.49 are below
    // 0.5 and pick index 1; 1.2 and 7.0 pick index 2.
    for (const auto& [width, index] : std::vector<std::pair<double, std::size_t>> { { 0.1, 0 }, { 0.25, 1 }, { 0.49, 1 }, { 1.2, 2 }, { 7.0, 2 } })
    {
        three.container->setWidth (width);
        EXPECT_EQ (three.container->getActiveIndex(), index) << "width " << width;
    }
}

TEST (ContainerModel, ResetAndWidthChangesPrepareOnlyTheActiveSubmodel)
{
    auto spy = makeSpyContainer ({ 0.5, 1.0 }, 48000.0);
    auto& container = *spy.container;
    auto& small = *spy.spies[0];
    auto& large = *spy.spies[1];

    // Fresh: the widest is active, and choosing it again resets nothing.
    EXPECT_EQ (container.getActiveIndex(), 1u);
    container.setWidth (1.0);
    EXPECT_EQ (small.resets + large.resets, 0);

    // Before any reset, a newly chosen sub-model is reset with the container's
    // own rate and its (still unset) block size.
    container.setWidth (0.0);
    EXPECT_EQ (small.resets, 1);
    EXPECT_EQ (small.lastResetRate, 48000.0);
    // The unset block size reads as 0.
    EXPECT_EQ (small.lastResetBlock, 0);
    container.setWidth (0.2);
    EXPECT_EQ (small.resets, 1) << "same sub-model: no second reset";

    // A container reset reaches only the active sub-model.
    container.reset (44100.0, 256);
    EXPECT_EQ (small.resets, 2);
    EXPECT_EQ (large.resets, 0) << "inactive sub-models keep their state";
    EXPECT_EQ (small.lastResetRate, 44100.0);
    EXPECT_EQ (small.lastResetBlock, 256);
    EXPECT_EQ (container.getMaxBlockSize(), 256);
    EXPECT_TRUE (container.hasHostRate());
    EXPECT_EQ (container.getHostRate(), 44100.0);
    const int smallWarmUpsAfterReset = small.warmUps;
    EXPECT_EQ (smallWarmUpsAfterReset, 2) << "each reset of the sub-model warms it up once, the container adds none";

    // Later width changes use the host rate and block size of the last reset.
    container.setWidth (1.0);
    EXPECT_EQ (large.resets, 1);
    EXPECT_EQ (large.lastResetRate, 44100.0);
    EXPECT_EQ (large.lastResetBlock, 256);

    // A container warm-up goes only to the active sub-model, so large goes from 1 to 2 and small
    // stays the same.
    container.warmUp();
    EXPECT_EQ (large.warmUps, 2);
    EXPECT_EQ (small.warmUps, smallWarmUpsAfterReset);
}

TEST (ContainerModel, WarmUpOnResetReachesEverySubmodel)
{
    auto spy = makeSpyContainer ({ 0.5, 1.0 });
    auto& container = *spy.container;

    // The flag is pushed to every sub-model, active or not.
    container.setWarmUpOnReset (false);
    EXPECT_FALSE (container.getWarmUpOnReset());
    for (auto* s : spy.spies)
        EXPECT_FALSE (s->getWarmUpOnReset());

    container.reset (48000.0, 128);
    container.setWidth (0.0);
    EXPECT_EQ (spy.spies[0]->resets, 1);
    EXPECT_EQ (spy.spies[0]->warmUps, 0) << "switched without warming up";
    EXPECT_EQ (spy.spies[1]->warmUps, 0);

    // Turning the flag back on also reaches spy 1, which warms up once when it is selected again.
    container.setWarmUpOnReset (true);
    container.setWidth (1.0);
    EXPECT_EQ (spy.spies[1]->warmUps, 1);
}

TEST (ContainerModel, LoadedContainerPassesTheWarmUpFlagOn)
{
    const auto document = containerDocument (twoMinimalSubmodels());
    auto model = nam::load_model (document, false);
    auto* container = dynamic_cast<ContainerModel*> (model.get());
    ASSERT_NE (container, nullptr);
    ASSERT_EQ (container->getNumSubmodels(), 2u);

    // The loader hands the caller's previous default (true) back to the
    // container, which passes it on.
    EXPECT_TRUE (container->getWarmUpOnReset());
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE (container->getSubmodel (i).getWarmUpOnReset());

    // Changing the flag on the container updates each loaded sub-model as well.
    container->setWarmUpOnReset (false);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_FALSE (container->getSubmodel (i).getWarmUpOnReset());
}

TEST (ContainerModel, FailedSubmodelResetLeavesTheSelectionAlone)
{
    auto spy = makeSpyContainer ({ 0.5, 1.0 });
    auto& container = *spy.container;
    spy.spies[0]->throwOnReset = true;

    // The throw passes out of setWidth and the widest stays selected.
    EXPECT_THROW (container.setWidth (0.0), std::bad_alloc);
    EXPECT_EQ (container.getActiveIndex(), 1u);

    // The mutex was released: both locked operations still run.
    spy.spies[0]->throwOnReset = false;
    container.reset (48000.0, 64);
    container.setWidth (0.0);
    EXPECT_EQ (container.getActiveIndex(), 0u);
    // Spy 0 is now active and prepared, so the block carries its value, 1.
    EXPECT_EQ (runOneBlock (container), 1.0f);
}

// Processing on one thread while another changes the width: every block comes
// from one whole sub-model, and never from one that has not been reset since
// the container was built.
TEST (ContainerModel, WidthChangesWhileProcessing)
{
    auto spy = makeSpyContainer ({ 0.5, 1.0 });
    auto& container = *spy.container;
    // Marks the widest as prepared; the narrow one becomes ready only through a reset that
    // setWidth performs.
    spy.spies[1]->readyForProcess = true; // the widest starts active
    container.reset (48000.0, 32);

    std::atomic<bool> stop { false };
    std::thread widths ([&] {
        // Even steps pick spy 0 at width 0.25 and odd steps pick spy 1 at width 1.0, 4000 switches
        // in all.
        for (int i = 0; i < 4000; ++i)
            container.setWidth (i % 2 == 0 ? 0.25 : 1.0);
        stop = true;
    });

    int blocks = 0;
    bool allWhole = true, allPrepared = true;
    std::vector<float> in (32, 0.0f), out (32, 0.0f);
    float* inputs[] = { in.data() };
    float* outputs[] = { out.data() };
    // Keeps processing until the width thread is done and at least 100 blocks have run.
    while (! stop || blocks < 100)
    {
        container.process (inputs, outputs, 32);
        const float first = out.front();
        // A block mixing sub-models would hold both 1 and 2; any other value would mean neither
        // spy wrote it.
        allWhole = allWhole && std::all_of (out.begin(), out.end(), [first] (float v) { return v == first; });
        allWhole = allWhole && (first == 1.0f || first == 2.0f);
        // Output value v comes from spy v - 1, whose readyForProcess must already be set.
        allPrepared = allPrepared && spy.spies[static_cast<std::size_t> (first) - 1]->readyForProcess;
        ++blocks;
    }
    widths.join();

    EXPECT_TRUE (allWhole);
    EXPECT_TRUE (allPrepared);
}

TEST (ContainerModel, EmbeddedShapeRunsTheSelectedSubmodel)
{
    using nam::test::A2Rate;
    constexpr std::uint32_t seed = 41;
    auto model = nam::load_model (nam::test::a2ContainerDocument (A2Rate::k48, seed));
    auto* container = dynamic_cast<ContainerModel*> (model.get());
    ASSERT_NE (container, nullptr);
    // The embedded container has two sub-models split at width 0.5.
    EXPECT_EQ (container->getWidthBoundaries(), std::vector<double> { 0.5 });

    // Both sub-models share the dilation pattern, so the warm-up length does
    // not depend on the width.
    for (double width : { 0.0, 1.0 })
    {
        container->setWidth (width);
        EXPECT_EQ (container->getWarmUpSamples(), 6346) << "width " << width;
    }

    // The container's output is its active sub-model's own output.
    constexpr int frames = 256;
    std::vector<float> signal (frames);
    for (int t = 0; t < frames; ++t)
        signal[static_cast<std::size_t> (t)] = 0.5f * std::sin (0.05f * static_cast<float> (t));

    // Each render turns off warm-up on reset and resets at 48 kHz, so the container and the
    // standalone model start from the same state before one 256-frame block.
    const auto render = [&] (nam::DSP& dsp) {
        std::vector<float> in = signal, out (frames, 0.0f);
        float* inputs[] = { in.data() };
        float* outputs[] = { out.data() };
        dsp.setWarmUpOnReset (false);
        dsp.reset (48000.0, frames);
        dsp.process (inputs, outputs, frames);
        return out;
    };

    struct Case
    {
        double width;
        int channels;
        std::uint32_t seed;
    };
    // Width 0 must match a standalone 3-channel document built with the container's seed, and
    // width 1 an 8-channel one built with the next seed.
    for (const auto& c : { Case { 0.0, 3, seed }, Case { 1.0, 8, seed + 1 } })
    {
        auto alone = nam::load_model (nam::test::a2WaveNetDocument (c.channels, A2Rate::k48, c.seed));
        container->setWidth (c.width);
        EXPECT_EQ (render (*container), render (*alone)) << "width " << c.width;
    }
}
