// What both plug-ins' block frames promise the host, one suite over both:
// host bypass gives the input delayed by exactly the reported latency and
// nothing heard before the bypass comes back afterwards; whatever comes in
// (NaN and infinity bursts, silence, full-scale noise at every accepted
// rate) what goes out is finite, silence stays silence, and the plug-in
// recovers. Each plug-in names the settings and measures that fit its sound.

#include "bus_chain/bus_harness.h"
#include "pre_chain/strip_harness.h"

#include "velmor/common/circuits.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
using velmor::test::Signal;
using namespace velmor::test;

Signal loudThenSilent (double rate, double loudSeconds, double totalSeconds)
{
    auto s = noise (rate, totalSeconds, 0.8f);
    for (auto& channel : s)
        std::fill (channel.begin() + samples (rate, loudSeconds), channel.end(), 0.0f);
    return s;
}

constexpr float nonFinite[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

// The rates both plug-ins are checked for bypass at.
constexpr double bypassRates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

//==============================================================================
// The channel strip.
struct StripPlugin
{
    using Harness = velmor::pre::test::Strip;
    using Settings = velmor::pre::PreParameterSnapshot;

    static std::unique_ptr<Harness> make (double rate, const Settings& settings = {}, int block = 512)
    {
        return velmor::pre::test::makeStrip (rate, settings, block);
    }

    static Settings circuit (int model)
    {
        Settings settings;
        settings.model = static_cast<float> (model);
        return settings;
    }

    // Bypass: the strip's own decay (its followers and DC blockers) dies away
    // within 0.3 s of bypass.
    static Settings bypassSettings() { return {}; }
    static constexpr double bypassReturnSeconds = 0.6;
    static constexpr double bypassedInputSeconds = 0.1;

    // NaN and infinity in every third sample of a 10 ms burst, on a quiet
    // sine, for circuits of each kind of colour path.
    static std::vector<Settings> nonFiniteSettings() { return { circuit (0), circuit (3), circuit (5) }; }
    static Signal cleanSine (double rate) { return sine (rate, 1.0, 220.0, 0.3f); }
    static Signal withNonFiniteBurst (double rate, Signal s)
    {
        for (size_t c = 0; c < 2; ++c)
            for (long i = samples (rate, 0.2); i < samples (rate, 0.21); i += 3)
                s[c][static_cast<size_t> (i)] = nonFinite[static_cast<size_t> (i) % 3];
        return s;
    }

    // Recovered: the last 0.3 s sound like the clean run (within 0.5 dB).
    static void expectRecovered (const Signal& output, const Signal& clean, double rate)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            const long from = samples (rate, 0.7);
            const double level = rms (output[c], from), expected = rms (clean[c], from);
            EXPECT_NEAR (20.0 * std::log10 (level / expected), 0.0, 0.5) << "channel " << c;
        }
    }

    static constexpr std::optional<float> nonFiniteBound {};

    // Silence through every circuit.
    static std::vector<double> silenceRates() { return { 48000.0 }; }
    static std::vector<Settings> silenceSettings()
    {
        std::vector<Settings> all;
        for (int model = 0; model < velmor::numCircuits; ++model)
            all.push_back (circuit (model));
        return all;
    }
    static constexpr double silenceSeconds = 0.4;

    // Full-scale noise through the hottest settings at every rate.
    static std::vector<double> noiseRates()
    {
        return { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                 176400.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0 };
    }
    static Settings noiseSettings()
    {
        auto settings = circuit (7);
        settings.inputDb = 24.0f;
        settings.headroomDb = 0.0f;
        settings.outputDb = 12.0f;
        return settings;
    }
    static Signal fullScaleNoise (double rate) { return noise (rate, 0.05, 1.0f); }
    static constexpr int noiseHostBlock = 512;

    static void expectBoundedAndAudible (const Signal& output, double rate)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            EXPECT_LT (peak (output[c]), 64.0f) << rate;
            EXPECT_GT (peak (output[c]), 0.01f) << rate;
        }
    }
};

//==============================================================================
// The mix bus.
struct BusPlugin
{
    using Harness = velmor::bus::test::Bus;
    using Settings = velmor::bus::BusParameterSnapshot;

    static std::unique_ptr<Harness> make (double rate, const Settings& settings = {}, int block = 512)
    {
        return velmor::bus::test::makeBus (rate, settings, block);
    }

    static Settings everythingOn() { return velmor::bus::test::everythingOn(); }

    // Bypass: the whole impulse response, the longest memory. The bus goes
    // fully dry 20 ms after the bypass; from the return on the input has
    // been silent for far longer than the latency and the impulse response.
    static Settings bypassSettings()
    {
        Settings p;
        p.drive = 100.0f;
        return p;
    }
    static constexpr double bypassReturnSeconds = 0.5;
    static constexpr double bypassedInputSeconds = 0.15;

    // 300 scattered NaN and infinity samples, alternating channels, on a
    // sine with every stage in use.
    static std::vector<Settings> nonFiniteSettings() { return { everythingOn() }; }
    static Signal cleanSine (double rate) { return sine (rate, 1.0, 220.0, 0.5f); }
    static Signal withNonFiniteBurst (double rate, Signal s)
    {
        for (size_t k = 0; k < 300; ++k)
            s[k % 2][static_cast<size_t> (samples (rate, 0.2) + static_cast<long> (k * 37))] = nonFinite[k % 3];
        return s;
    }

    // Recovered: not gone quiet after the bad input.
    static void expectRecovered (const Signal& output, const Signal&, double rate)
    {
        EXPECT_GT (rms (output[0], samples (rate, 0.8), samples (rate, 1.0)), 0.05) << "the bus went quiet after bad input";
    }

    // The output stage clamps to -8..8 after up to +12 dB of output gain.
    static constexpr std::optional<float> nonFiniteBound { 8.0f };

    static std::vector<double> silenceRates() { return { 44100.0, 96000.0 }; }
    static std::vector<Settings> silenceSettings() { return { everythingOn() }; }
    static constexpr double silenceSeconds = 0.5;

    static std::vector<double> noiseRates() { return { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 }; }
    static Settings noiseSettings() { return everythingOn(); }
    static Signal fullScaleNoise (double rate) { return noise (rate, 0.25, 1.0f, 3); }
    static constexpr int noiseHostBlock = 1024;

    // At 0 dB output nothing comes near the output stage's clamp.
    static void expectBoundedAndAudible (const Signal& output, double rate)
    {
        for (size_t c = 0; c < output.size(); ++c)
            for (size_t i = 0; i < output[c].size(); ++i)
                ASSERT_LE (std::abs (output[c][i]), 8.0f) << rate << " channel " << c << " sample " << i;
        EXPECT_GT (rms (output[0]), 0.01) << rate;
    }
};

void expectFinite (const Signal& output, const std::string& what)
{
    for (size_t c = 0; c < output.size(); ++c)
        for (size_t i = 0; i < output[c].size(); ++i)
            ASSERT_TRUE (std::isfinite (output[c][i])) << what << " channel " << c << " sample " << i;
}

template <typename Plugin>
class BlockFrameContract : public ::testing::Test
{
};

struct PluginNames
{
    template <typename Plugin>
    static std::string GetName (int)
    {
        return std::is_same_v<Plugin, StripPlugin> ? "Strip" : "Bus";
    }
};

using Plugins = ::testing::Types<StripPlugin, BusPlugin>;
TYPED_TEST_SUITE (BlockFrameContract, Plugins, PluginNames);
} // namespace

TYPED_TEST (BlockFrameContract, BypassGivesTheInputDelayedByExactlyTheLatency)
{
    using Plugin = TypeParam;
    for (const double rate : bypassRates)
    {
        auto plugin = Plugin::make (rate);
        const int latency = plugin->chain.getLatencySamples();
        const auto input = noise (rate, Plugin::bypassedInputSeconds, 0.5f);
        const long settle = samples (rate, 0.03);

        const auto output = plugin->play (input, 512, [] (long, auto& p) { p.bypassed = true; });
        for (size_t c = 0; c < 2; ++c)
            for (long i = settle; i < static_cast<long> (input[c].size()); ++i)
                ASSERT_EQ (output[c][static_cast<size_t> (i)], input[c][static_cast<size_t> (i - latency)])
                    << rate << " channel " << c << " sample " << i;
    }
}

TYPED_TEST (BlockFrameContract, ReturningFromBypassReplaysNothingHeardBefore)
{
    using Plugin = TypeParam;
    constexpr double rate = 48000.0;
    auto plugin = Plugin::make (rate, Plugin::bypassSettings());
    const long bypassAt = samples (rate, 0.3), returnAt = samples (rate, Plugin::bypassReturnSeconds);
    const auto output = plugin->play (loudThenSilent (rate, 0.3, 1.0), 256, [=] (long pos, auto& p) {
        p.bypassed = pos >= bypassAt && pos < returnAt;
    });

    // From the return on the input has long been silent: anything heard
    // (above -120 dB) would be old audio.
    for (size_t c = 0; c < 2; ++c)
        EXPECT_LT (peak (output[c], returnAt, static_cast<long> (output[c].size())), 1.0e-6f) << "channel " << c;
}

TYPED_TEST (BlockFrameContract, NonFiniteInputGivesFiniteOutputAndRecovers)
{
    using Plugin = TypeParam;
    constexpr double rate = 48000.0;
    const auto clean = Plugin::cleanSine (rate);
    const auto dirty = Plugin::withNonFiniteBurst (rate, clean);

    const auto settings = Plugin::nonFiniteSettings();
    for (size_t k = 0; k < settings.size(); ++k)
    {
        SCOPED_TRACE (::testing::Message() << "settings " << k);
        const auto reference = Plugin::make (rate, settings[k])->play (clean, 512);
        const auto output = Plugin::make (rate, settings[k])->play (dirty, 512);

        expectFinite (output, "after bad input");
        if (Plugin::nonFiniteBound.has_value())
        {
            for (size_t c = 0; c < output.size(); ++c)
                for (size_t i = 0; i < output[c].size(); ++i)
                    ASSERT_LE (std::abs (output[c][i]), *Plugin::nonFiniteBound) << "channel " << c << " sample " << i;
        }
        Plugin::expectRecovered (output, reference, rate);
    }
}

TYPED_TEST (BlockFrameContract, SilenceInGivesSilenceOut)
{
    using Plugin = TypeParam;
    for (const double rate : Plugin::silenceRates())
    {
        const Signal silence (2, std::vector<float> (static_cast<size_t> (samples (rate, Plugin::silenceSeconds))));
        const auto settings = Plugin::silenceSettings();
        for (size_t k = 0; k < settings.size(); ++k)
        {
            const auto output = Plugin::make (rate, settings[k])->play (silence, 512);
            for (size_t c = 0; c < 2; ++c)
                EXPECT_LT (peak (output[c]), 1.0e-6f) << rate << ", settings " << k << ", channel " << c;
        }
    }
}

TYPED_TEST (BlockFrameContract, FullScaleNoiseStaysFiniteAndBoundedAtEveryRate)
{
    using Plugin = TypeParam;
    for (const double rate : Plugin::noiseRates())
    {
        const auto output = Plugin::make (rate, Plugin::noiseSettings())->play (Plugin::fullScaleNoise (rate), Plugin::noiseHostBlock);
        expectFinite (output, std::to_string (rate));
        Plugin::expectBoundedAndAudible (output, rate);
    }
}
