// Processing as hosts drive it: preparation at every common rate and block
// size, blocks shorter than prepared and of changing length, an empty block,
// the channel layouts, the host's bypass switch and the reported latency.
#include "conformance/conformance_fixture.h"

#include <cmath>

namespace velmor::conformance
{
namespace
{
using ProcessingTest = ConformanceTest;

struct Preparation
{
    double rate;
    int block;
};

// A representative grid rather than the full product: every rate once, the
// extremes of the block sizes at the extremes of the rates.
const Preparation preparations[] {
    { 22050.0, 1 },     { 22050.0, 4096 }, { 44100.0, 441 },  { 48000.0, 512 },
    { 88200.0, 64 },    { 96000.0, 1024 }, { 176400.0, 256 }, { 192000.0, 4096 },
    { 192000.0, 1 },
};

// One instance through prepare/release cycles at every point of the grid;
// at each it plays full blocks, shorter ones of changing length and an empty
// one, and the output stays finite and audible.
TEST_P (ProcessingTest, PrepareAndReleaseCyclesAcrossRatesAndBlockSizes)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    for (const auto& preparation : preparations)
    {
        SCOPED_TRACE (juce::String (preparation.rate) + " Hz, " + juce::String (preparation.block) + " samples");
        ASSERT_TRUE (prepare (*instance, preparation.rate, preparation.block));

        const int b = preparation.block;
        // Shorter blocks of changing length, and an empty block between them.
        std::vector<int> sizes { b, b, std::max (1, b / 2), std::max (1, b / 3), 0, 1, std::max (1, b - 1), b };
        // At least a quarter of a second, without running a one-sample
        // grid for longer than needed.
        const int length = std::max ((int) (preparation.rate * 0.25), 4 * b);
        const auto output = render (*instance, programme (2, length, preparation.rate), sizes);
        const long bad = firstNonFinite (output);
        EXPECT_EQ (bad, -1) << "at sample " << bad;
        EXPECT_GT (energy (output), 1.0);
        instance->releaseResources();
    }
}

TEST_P (ProcessingTest, AnEmptyBlockFirstAndBetweenBlocksChangesNothing)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    auto withEmpty = createInstance (rate, block);
    auto without = createInstance (rate, block);
    ASSERT_NE (withEmpty, nullptr);
    ASSERT_NE (without, nullptr);
    ASSERT_TRUE (prepare (*withEmpty, rate, block));
    ASSERT_TRUE (prepare (*without, rate, block));

    const auto input = programme (2, 48000, rate);
    const auto a = render (*withEmpty, input, { 0, block, 0, block, block, 0 });
    const auto b = render (*without, input, { block });
    ASSERT_EQ (firstNonFinite (a), -1);
    EXPECT_EQ (firstDifference (a, b), -1);
}

struct LayoutRow
{
    const char* name;
    juce::AudioChannelSet input, output;
};

TEST_P (ProcessingTest, MonoAndStereoLayoutsAreAcceptedAndOthersRefused)
{
    using Set = juce::AudioChannelSet;
    const LayoutRow rows[] {
        { "stereo to stereo", Set::stereo(), Set::stereo() },
        { "mono to mono", Set::mono(), Set::mono() },
        { "mono to stereo", Set::mono(), Set::stereo() },
        { "stereo to mono", Set::stereo(), Set::mono() },
        { "LCR to LCR", Set::createLCR(), Set::createLCR() },
        { "5.1 to 5.1", Set::create5point1(), Set::create5point1() },
        { "stereo to 5.1", Set::stereo(), Set::create5point1() },
    };

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const bool wanted = row.input == row.output
                            && (row.input == Set::stereo() || (row.input == Set::mono() && module().acceptsMono));
        const auto previous = instance->getBusesLayout();
        const bool accepted = instance->setBusesLayout (layoutOf (row.input, row.output));
        EXPECT_EQ (accepted, wanted);
        if (! accepted)
        {
            EXPECT_TRUE (instance->getBusesLayout() == previous) << "a refused layout changed the buses";
            continue;
        }

        const int channels = row.input.size();
        instance->prepareToPlay (48000.0, 512);
        const auto output = render (*instance, programme (channels, 24000, 48000.0), { 512 });
        EXPECT_EQ (firstNonFinite (output), -1);
        EXPECT_GT (energy (output), 1.0);
        instance->releaseResources();
    }
}

// While the host's bypass switch is on, the output is the input delayed by
// exactly the latency the host compensates, at every rate the latency table
// lists; switched off again, it is processed again.
TEST_P (ProcessingTest, TheHostsBypassSwitchPassesTheInputDelayedByTheReportedLatency)
{
    ASSERT_FALSE (module().latencies.empty());
    for (const auto& row : module().latencies)
    {
        SCOPED_TRACE (row.rate);
        const double rate = row.rate;
        const int block = 480;
        auto instance = createInstance (rate, block);
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (prepare (*instance, rate, block));
        auto* bypass = instance->getBypassParameter();
        ASSERT_NE (bypass, nullptr);

        const int latency = waitForLatency (*instance, row.samples);
        EXPECT_EQ (latency, row.samples);
        const int length = (int) rate;
        const auto input = programme (2, length, rate);
        // Bypassed from a tenth of a second on, processed again after half a second.
        const auto output = render (*instance, input, { block }, [&] (long position) {
            bypass->setValue (position >= length / 10 && position < length / 2 ? 1.0f : 0.0f);
        });
        ASSERT_EQ (firstNonFinite (output), -1);

        // Once the switch's crossfade (well under 0.1 s) has passed.
        double worst = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (int i = length / 5; i < length / 2; ++i)
                worst = std::max (worst, (double) std::abs (output[c][(size_t) i] - input[c][(size_t) (i - latency)]));
        EXPECT_LT (worst, 1.0e-5) << "latency " << latency;

        double processedDifference = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (int i = length * 7 / 10; i < length; ++i)
                processedDifference = std::max (processedDifference, (double) std::abs (output[c][(size_t) i] - input[c][(size_t) (i - latency)]));
        EXPECT_GT (processedDifference, 1.0e-3) << "processed again after the switch went off";
    }
}

// The host reads the latency after preparing, before any block, and again
// when the rate changes.
TEST_P (ProcessingTest, TheLatencyIsReportedBeforeTheFirstBlockAndFollowsTheRate)
{
    ASSERT_FALSE (module().latencies.empty());
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    for (const auto& row : module().latencies)
    {
        SCOPED_TRACE (row.rate);
        ASSERT_TRUE (prepare (*instance, row.rate, 512));
        EXPECT_EQ (waitForLatency (*instance, row.samples), row.samples);
        const auto output = render (*instance, programme (2, 4096, row.rate), { 512 });
        EXPECT_EQ (firstNonFinite (output), -1);
        EXPECT_EQ (instance->getLatencySamples(), row.samples) << "changed by playing";
        instance->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (Conformance, ProcessingTest, ::testing::ValuesIn (moduleCases()), ModuleCaseName());
} // namespace
} // namespace velmor::conformance
