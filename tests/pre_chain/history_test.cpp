// The strip never plays audio it heard before a pause: coming back from
// console ORIGINAL, or returning to a circuit used earlier, nothing of the
// old signal comes out. ORIGINAL from the console gives the
// input delayed by exactly the latency, and the compare entry reports the
// settled state.

#include "strip_harness.h"
#include "support/temporary_namespace.h"

#include "velmor/console/connection.h"

#include <gtest/gtest.h>

using namespace velmor::pre;
using namespace velmor::pre::test;

namespace
{
constexpr double rate = 48000.0;

Signal loudThenSilent (double loudSeconds, double totalSeconds)
{
    auto s = noise (rate, totalSeconds, 0.8f);
    for (auto& channel : s)
        std::fill (channel.begin() + samples (rate, loudSeconds), channel.end(), 0.0f);
    return s;
}
} // namespace

TEST (History, ReturningToACircuitReplaysNothingFromItsLastUse)
{
    for (const int first : { 0, 3 })
    {
        PreParameterSnapshot parameters;
        parameters.model = static_cast<float> (first);
        const long switchAt = samples (rate, 0.3), backAt = samples (rate, 0.35);
        const auto input = loudThenSilent (0.3, 0.9);

        // The circuit's own decay after the loud part, never switched away.
        const auto stayed = makeStrip (rate, parameters)->play (input, 256);
        const auto output = makeStrip (rate, parameters)->play (input, 256, [=] (long pos, Strip& s) {
            s.parameters.model = static_cast<float> (pos >= switchAt && pos < backAt ? 6 : first);
        });

        // Back on the first circuit, its model's history from before the
        // switch (the loud part) must not come out: nothing beyond the tail
        // the circuit has anyway. The circuit switched to sounds until the
        // first one is primed and faded back in, within 50 ms.
        const long from = backAt + samples (rate, 0.05), to = static_cast<long> (output[0].size());
        for (size_t c = 0; c < 2; ++c)
            EXPECT_LE (peak (output[c], from, to), std::max (1.0e-6f, 2.0f * peak (stayed[c], from, to))) << "circuit " << first;
    }
}

TEST (History, ConsoleOriginalGivesTheDelayedInputAndIsAcknowledged)
{
    TemporaryNamespace space;
    ASSERT_FALSE (space.root.empty());
    velmor::console::Connection pre (false, {});
    velmor::console::Connection bus (true, {});
    ASSERT_TRUE (bus.joinConsole (0xc3));
    ASSERT_TRUE (pre.joinConsole (0xc3));

    auto strip = makeStrip (rate);
    const int latency = strip->chain.getLatencySamples();
    const auto input = noise (rate, 0.3, 0.5f);
    juce::AudioBuffer<float> buffer (2, 256);
    Signal output (2, std::vector<float> (input[0].size()));
    bool settledEver = false;

    bus.setCompareState (true); // ORIGINAL
    for (size_t pos = 0; pos + 256 <= input[0].size(); pos += 256)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (input[static_cast<size_t> (c)].begin() + static_cast<long> (pos), 256, buffer.getWritePointer (c));
        strip->frame.process (buffer, false, strip->chain, strip->parameters, &pre.audioSide());
        for (int c = 0; c < 2; ++c)
            std::copy_n (buffer.getReadPointer (c), 256, output[static_cast<size_t> (c)].begin() + static_cast<long> (pos));
        settledEver = settledEver || strip->frame.isSettled();
    }

    ASSERT_TRUE (settledEver);
    EXPECT_EQ (strip->frame.getMix(), 0.0f);
    const long from = samples (rate, 0.05);
    for (size_t c = 0; c < 2; ++c)
        for (long i = from; i < static_cast<long> (input[0].size()) / 256 * 256; ++i)
            ASSERT_EQ (output[c][static_cast<size_t> (i)], input[c][static_cast<size_t> (i - latency)]) << "sample " << i;

    pre.audioSide().releaseEntries();
}

TEST (ModelStates, EveryCircuitLoadsAndHasNoErrorText)
{
    auto strip = makeStrip (rate);
    for (const auto& circuit : velmor::circuits)
    {
        EXPECT_EQ (strip->chain.getModelState (circuit.circuit), ModelLoadState::ready) << circuit.caption;
        EXPECT_TRUE (strip->chain.getModelError (circuit.circuit).isEmpty()) << circuit.caption;
    }
}
