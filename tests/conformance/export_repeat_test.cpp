// Exports repeat: a DAW runs its plug-ins while the transport is stopped and
// starts an export whenever it is asked, so an instance meets the export
// after any amount of stopped audio, cut in any block sizes. The programme
// that follows the transport start must come out the same to the bit however
// much the instance processed before it.
#include "conformance/conformance_fixture.h"
#include "tools/session/session_transport.h"

#include <cmath>
#include <limits>

namespace velmor::conformance
{
namespace
{
struct HostCycles
{
    const char* name;
    std::vector<int> sizes; // taken in turn
};

std::vector<int> randomLengths (int count, int seed)
{
    std::vector<int> sizes;
    juce::Random random (seed);
    for (int k = 0; k < count; ++k)
        sizes.push_back (1 + random.nextInt (1024));
    return sizes;
}

// What one export gives: `silence` samples with the transport stopped at
// `start` (the host keeps calling the plug-in), then the transport plays the
// programme from there. Returns the programme's output.
Signal exportAfterSilence (juce::AudioPluginInstance& instance, session::SessionTransport& transport, const Signal& programmeSignal,
                           long silence, juce::int64 start, const std::vector<int>& sizes)
{
    transport.stopAt (start);
    if (silence > 0)
    {
        const Signal quiet (programmeSignal.size(), std::vector<float> (static_cast<size_t> (silence), 0.0f));
        render (instance, quiet, sizes);
    }

    return render (instance, programmeSignal, sizes, [&] (long position) { transport.playAt (start + position); });
}

// The largest difference between two signals in dBFS (-inf when equal).
double largestDifferenceDb (const Signal& a, const Signal& b)
{
    float largest = 0.0f;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            largest = std::max (largest, std::abs (a[c][i] - b[c][i]));
    return largest > 0.0f ? 20.0 * std::log10 (largest) : -std::numeric_limits<double>::infinity();
}

using ExportRepeatTest = ConformanceTest;

// The programme after S samples of stopped silence equals the one played
// straight from the transport start, for every amount of silence, block
// size, host cycles of random length and timeline position, in realtime
// playback and in an offline bounce (its own quality).
TEST_P (ExportRepeatTest, TheProgrammeAfterStoppedSilenceIsTheSameToTheBit)
{
    constexpr double rate = 48000.0;
    const auto input = programme (2, static_cast<int> (rate * 2.0), rate, 7u);
    const HostCycles cycles[] { { "64", { 64 } }, { "512", { 512 } }, { "1024", { 1024 } },
                                { "random", randomLengths (300, 3) } };
    const long silences[] { 1, 100, 480, 512, 4096, 48000 };
    const juce::int64 starts[] { 0, 96000 };


    for (const bool offline : { false, true })
    for (const auto& cycle : cycles)
    {
        const int largest = *std::max_element (cycle.sizes.begin(), cycle.sizes.end());
        for (const auto start : starts)
        {
            session::SessionTransport transport (rate);
            auto reference = createInstance (rate, largest);
            ASSERT_NE (reference, nullptr);
            reference->setNonRealtime (offline);
            reference->setPlayHead (&transport);
            ASSERT_TRUE (prepare (*reference, rate, largest));
            const auto expected = exportAfterSilence (*reference, transport, input, 0, start, cycle.sizes);

            for (const auto silence : silences)
            {
                auto instance = createInstance (rate, largest);
                ASSERT_NE (instance, nullptr);
                instance->setNonRealtime (offline);
                instance->setPlayHead (&transport);
                ASSERT_TRUE (prepare (*instance, rate, largest));
                const auto output = exportAfterSilence (*instance, transport, input, silence, start, cycle.sizes);
                const long at = firstDifference (expected, output);
                EXPECT_EQ (at, -1) << (offline ? "offline, " : "realtime, ") << "blocks " << cycle.name << ", start " << start
                                   << ", " << silence << " samples of silence before: first difference at sample " << at
                                   << ", largest " << largestDifferenceDb (expected, output) << " dBFS";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Conformance, ExportRepeatTest, ::testing::ValuesIn (moduleCases()), ModuleCaseName());
} // namespace
} // namespace velmor::conformance
