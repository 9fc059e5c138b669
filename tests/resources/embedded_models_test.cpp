// Every embedded model file, loaded and measured the way the plug-ins use it.

#include "velmor/resources/bus_resources.h"
#include "velmor/resources/pre_models.h"

#include "velmor/engine/dsp.h"
#include "velmor/engine/model_loading.h"
#include "velmor/engine/slimmable_model.h"
#include "engine/wavenet/a2_fast/a2_fast_config.h"
#include "engine/wavenet/a2_fast/a2_fast_model.h"
#include "engine/test_hooks/a2_documents.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using velmor::resources::ModelRate;

struct CircuitCase
{
    int index;
    const char* name;
    double normaliser; // the strip's per-circuit output normaliser U
};

// Small-signal gain of each circuit is 1/U, so a clean signal leaves the strip at unity.
const CircuitCase circuits[] = {
    { 0, "12", 2.0 },     { 1, "TR", 2.53803 }, { 2, "GR", 2.1451 },  { 3, "P1", 4.29027 },
    { 4, "73", 1.88318 }, { 5, "25", 3.221 },   { 6, "RED", 2.85794 }, { 7, "4K", 3.75944 },
};

// One embedded file, a circuit at one of the two model rates; every EmbeddedModel test runs once
// per FileCase.
struct FileCase
{
    CircuitCase circuit;
    ModelRate rate;
};

// GoogleTest finds this overload by argument lookup and prints a parameter as "73" at 96 kHz
// rather than as raw bytes.
void PrintTo (const FileCase& c, std::ostream* os)
{
    *os << '"' << c.circuit.name << "\" at " << (c.rate == ModelRate::rate96k ? "96" : "48") << " kHz";
}

// Sixteen cases: each of the eight circuits at 48 kHz, then at 96 kHz, in table order.
std::vector<FileCase> allFiles()
{
    std::vector<FileCase> cases;
    for (const auto& c : circuits)
        for (auto rate : { ModelRate::rate48k, ModelRate::rate96k })
            cases.push_back ({ c, rate });
    return cases;
}

double nativeRate (ModelRate rate)
{
    return rate == ModelRate::rate96k ? 96000.0 : 48000.0;
}

// The warm-up in samples that both sub-models, loaded alone, and the prepared container at either
// width must report.
int expectedWarmUp (ModelRate rate)
{
    return rate == ModelRate::rate96k ? 12648 : 6346;
}

// Test names such as "73_48k" or "RED_96k"; the captions hold only letters and digits, as
// GoogleTest's names require.
std::string caseName (const testing::TestParamInfo<FileCase>& info)
{
    std::string name = info.param.circuit.name;
    name += info.param.rate == ModelRate::rate96k ? "_96k" : "_48k";
    return name;
}

// Each file is parsed once and kept in a function-static map keyed by its file name, so the many
// tests over one file share one parse. The returned reference stays valid because inserting into a
// std::map moves no existing element.
const nlohmann::json& document (const FileCase& c)
{
    static std::map<std::string, nlohmann::json> parsed;
    const std::string fileName = velmor::resources::preModelFileName (c.circuit.index, c.rate);
    auto it = parsed.find (fileName);
    if (it == parsed.end())
    {
        const auto file = velmor::resources::preModel (c.circuit.index, c.rate);
        // nlohmann::json::parse throws on malformed bytes, and the throw fails the calling test.
        it = parsed.emplace (fileName, nlohmann::json::parse (file.data, file.data + file.size)).first;
    }
    return it->second;
}

// The container as the model slot prepares it: no warm-up while loading and
// choosing the width, then a reset that warms the chosen sub-model up.
std::unique_ptr<nam::DSP> prepared (const FileCase& c, double width, int maxBlock = 512)
{
    auto model = nam::load_model (document (c), false);
    model->setWarmUpOnReset (false);
    dynamic_cast<nam::SlimmableModel&> (*model).setWidth (width);
    // Warm-up is turned back on before the reset so the model is handed out already warmed at its
    // native rate and maxBlock. Without this step the first samples of every run would come from a
    // cold sub-model.
    model->setWarmUpOnReset (true);
    model->reset (nativeRate (c.rate), maxBlock);
    return model;
}

// The input is taken by value because process wants non-const pointers. Blocks are at most `block`
// long and the last one is shorter: 4096 samples give eight blocks of 512, and 64 samples give one
// block of 64.
std::vector<float> run (nam::DSP& model, std::vector<float> input, int block = 512)
{
    std::vector<float> output (input.size());
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t> (block))
    {
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (block), input.size() - start));
        float* in = input.data() + start;
        float* out = output.data() + start;
        model.process (&in, &out, n);
    }
    return output;
}

std::vector<float> sine (double rate, double freq, double amplitude, double seconds)
{
    // The length is truncated, so 0.25 s gives 12000 samples at 48 kHz and 24000 at 96 kHz.
    std::vector<float> x (static_cast<std::size_t> (seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (amplitude * std::sin (2.0 * std::numbers::pi * freq * static_cast<double> (i) / rate));
    return x;
}

// Complex amplitude at freq over the last `periods` whole periods.
std::complex<double> component (const std::vector<float>& x, double rate, double freq, int periods)
{
    // The window is whole periods rounded to whole samples: 100 periods of 1 kHz at 48 kHz span
    // 4800 samples. x must hold at least n samples. The tail is used so the start-up transient is
    // left out.
    const auto n = static_cast<std::size_t> (std::lround (periods * rate / freq));
    std::complex<double> sum;
    for (std::size_t i = x.size() - n; i < x.size(); ++i)
        sum += static_cast<double> (x[i]) * std::polar (1.0, -2.0 * std::numbers::pi * freq * static_cast<double> (i) / rate);
    // Scaling by 2/n turns the correlation into peak amplitude: a sine of amplitude 0.01 gives a
    // magnitude of about 0.01. Phase uses the absolute index i, so input and output share one time
    // origin.
    return sum * (2.0 / static_cast<double> (n));
}

class EmbeddedModel : public testing::TestWithParam<FileCase>
{
};

TEST_P (EmbeddedModel, IsAContainerOfTheFixedShapeAtItsRate)
{
    const auto& c = GetParam();
    const auto& doc = document (c);
    EXPECT_EQ (doc.at ("version"), "0.7.0");
    EXPECT_EQ (doc.at ("architecture"), "SlimmableContainer");
    EXPECT_TRUE (doc.at ("weights").empty());
    EXPECT_EQ (doc.at ("sample_rate").get<double>(), nativeRate (c.rate));
    // Only the presence of these metadata fields is required; their values are not checked.
    ASSERT_TRUE (doc.at ("metadata").contains ("date"));
    ASSERT_TRUE (doc.at ("metadata").at ("loudness").is_number());
    ASSERT_TRUE (doc.at ("metadata").at ("gain").is_number());

    const auto& submodels = doc.at ("config").at ("submodels");
    ASSERT_EQ (submodels.size(), 2u);
    const auto rate = c.rate == ModelRate::rate96k ? nam::test::A2Rate::k96 : nam::test::A2Rate::k48;
    const int channels[] = { 3, 8 };
    // The thresholds 0.5 and 1.0 line up with the single width boundary at 0.5 that the loading
    // test checks.
    const double thresholds[] = { 0.5, 1.0 };
    for (std::size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (channels[i]);
        const auto& sub = submodels[i];
        EXPECT_EQ (sub.at ("max_value").get<double>(), thresholds[i]);
        const auto& model = sub.at ("model");
        EXPECT_EQ (model.at ("version"), "0.7.0");
        EXPECT_EQ (model.at ("architecture"), "WaveNet");
        EXPECT_EQ (model.at ("sample_rate").get<double>(), nativeRate (c.rate));
        EXPECT_EQ (model.at ("weights").size(), static_cast<std::size_t> (nam::test::a2WeightCount (channels[i])));

        // Everything but the informative head_scale equals the shape's configuration.
        auto config = model.at ("config");
        auto expected = nam::test::a2WaveNetConfig (channels[i], rate);
        config.erase ("head_scale");
        expected.erase ("head_scale");
        EXPECT_EQ (config, expected);
    }
}

TEST_P (EmbeddedModel, LoadsWithItsNativeRateAndWidthBoundary)
{
    const auto& c = GetParam();
    auto model = nam::load_model (document (c), false);
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->getNumInputChannels(), 1);
    EXPECT_EQ (model->getNumOutputChannels(), 1);
    EXPECT_EQ (model->getExpectedSampleRate(), nativeRate (c.rate));
    auto* slimmable = dynamic_cast<nam::SlimmableModel*> (model.get());
    ASSERT_NE (slimmable, nullptr);
    // A single boundary at 0.5 splits the width range between the two sub-models.
    EXPECT_EQ (slimmable->getWidthBoundaries(), std::vector<double> { 0.5 });
}

TEST_P (EmbeddedModel, BothSubModelsTakeTheFastPathWithItsWarmUp)
{
    const auto& c = GetParam();
    const int expectedChannels[] = { 3, 8 };
    int i = 0;
    for (const auto& sub : document (c).at ("config").at ("submodels"))
    {
        int channels = 0;
        // matches_a2_shape reports the channel count through its out parameter; the check that
        // follows ties the count to the order of the sub-models.
        EXPECT_TRUE (nam::wavenet::a2_fast::matches_a2_shape (sub.at ("model").at ("config"), &channels));
        EXPECT_EQ (channels, expectedChannels[i++]);
        auto model = nam::load_model (sub.at ("model"), false);
        if (channels == 3)
            EXPECT_NE (dynamic_cast<nam::wavenet::a2_fast::A2FastModel<3>*> (model.get()), nullptr);
        else
            EXPECT_NE (dynamic_cast<nam::wavenet::a2_fast::A2FastModel<8>*> (model.get()), nullptr);
        EXPECT_EQ (model->getWarmUpSamples(), expectedWarmUp (c.rate));
    }
    // Widths 0.0 and 1.0 choose the two sub-models, and the container must report the same warm-up
    // for either.
    for (double width : { 0.0, 1.0 })
        EXPECT_EQ (prepared (c, width)->getWarmUpSamples(), expectedWarmUp (c.rate));
}

TEST_P (EmbeddedModel, SmallSignalGainIsTheInverseNormaliser)
{
    const auto& c = GetParam();
    const double rate = nativeRate (c.rate);
    const double targetDb = -20.0 * std::log10 (c.circuit.normaliser);
    const auto input = sine (rate, 1000.0, 0.01, 0.25);
    for (double width : { 0.0, 1.0 })
    {
        SCOPED_TRACE (width);
        auto model = prepared (c, width);
        const auto output = run (*model, input);
        const double gainDb = 20.0 * std::log10 (std::abs (component (output, rate, 1000.0, 100))
                                                 / std::abs (component (input, rate, 1000.0, 100)));
        EXPECT_NEAR (gainDb, targetDb, 0.3);
    }
}

TEST_P (EmbeddedModel, HasNoInherentDelay)
{
    const auto& c = GetParam();
    for (double width : { 0.0, 1.0 })
    {
        SCOPED_TRACE (width);
        auto model = prepared (c, width);
        // The impulse run continues from the 64 silent samples on the same model. The last idle
        // output is the model's response to silence, and it is subtracted so that only the
        // impulse's own response counts.
        const auto idle = run (*model, std::vector<float> (64, 0.0f));
        std::vector<float> impulse (4096, 0.0f);
        impulse[0] = 0.05f;
        const auto response = run (*model, impulse);

        double energy = 0.0;
        std::size_t peak = 0;
        for (std::size_t i = 0; i < response.size(); ++i)
        {
            const double v = response[i] - idle.back();
            energy += v * v;
            if (std::abs (v) > std::abs (response[peak] - idle.back()))
                peak = i;
        }
        const double first = response[0] - idle.back();
        EXPECT_EQ (peak, 0u);
        // Sample 0 holding more than half the response energy, and being the peak, means the
        // output does not lag the input.
        EXPECT_GT (first * first, 0.5 * energy);
        EXPECT_GT (first, 0.0); // not inverted
    }
}

TEST_P (EmbeddedModel, SmallModelTracksTheFullModel)
{
    const auto& c = GetParam();
    const double rate = nativeRate (c.rate);
    // A chord of partials at the default drive and a burst near full scale.
    std::vector<float> input (static_cast<std::size_t> (0.3 * rate));
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        double v = 0.1 * std::sin (2 * std::numbers::pi * 110 * t) + 0.08 * std::sin (2 * std::numbers::pi * 440 * t)
                   + 0.05 * std::sin (2 * std::numbers::pi * 3300 * t);
        // A linear congruential generator gives repeatable noise. noise >> 8 keeps 24 bits, so
        // dividing by 2^23 and subtracting 1 gives values in [-1, 1), which are scaled to ±0.3.
        noise = noise * 1664525u + 1013904223u;
        // After 0.15 s the chord is tripled and noise is added, driving the input towards full
        // scale.
        if (t > 0.15)
            v = 3.0 * v + 0.3 * (static_cast<double> (noise >> 8) / 8388608.0 - 1.0);
        input[i] = static_cast<float> (v);
    }
    auto small = prepared (c, 0.0);
    auto full = prepared (c, 1.0);
    const auto a = run (*small, input);
    const auto b = run (*full, input);
    double error = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        error += (a[i] - b[i]) * (a[i] - b[i]);
        energy += b[i] * b[i];
    }
    // The error energy must stay below 4% of the full model's output energy, about -14 dB.
    EXPECT_LT (error / energy, 0.04);
}

INSTANTIATE_TEST_SUITE_P (AllCircuits, EmbeddedModel, testing::ValuesIn (allFiles()), caseName);

TEST (ResourceLookup, EveryCircuitHasBothRatesAndUnknownIndicesHaveNone)
{
    for (const auto& c : circuits)
        for (auto rate : { ModelRate::rate48k, ModelRate::rate96k })
            EXPECT_TRUE (velmor::resources::preModel (c.index, rate).isValid()) << c.name;

    // Indices -1 and 8 lie just outside the eight circuits: the file name lookup gives null and
    // the model lookup gives an invalid file.
    for (int index : { -1, 8 })
    {
        EXPECT_EQ (velmor::resources::preModelFileName (index, ModelRate::rate48k), nullptr);
        EXPECT_FALSE (velmor::resources::preModel (index, ModelRate::rate96k).isValid());
    }
}

TEST (ResourceLookup, MixBusTransformerIsTheStripsTransformerCircuit)
{
    for (auto rate : { ModelRate::rate48k, ModelRate::rate96k })
    {
        const auto bus = velmor::resources::busTransformerModel (rate);
        const auto strip = velmor::resources::preModel (1, rate);
        ASSERT_TRUE (bus.isValid());
        // The bus model must be the strip's circuit 1 byte for byte at each rate, not merely the
        // same size.
        ASSERT_EQ (bus.size, strip.size);
        EXPECT_EQ (std::string (bus.data, static_cast<std::size_t> (bus.size)),
                   std::string (strip.data, static_cast<std::size_t> (strip.size)));
    }
}
} // namespace
