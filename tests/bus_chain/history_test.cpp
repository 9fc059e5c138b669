// Coming back from host bypass or the console's ORIGINAL, the mix bus plays
// nothing it heard before the pause; ORIGINAL from the console gives the
// input delayed by exactly the latency and fades back in.

#include "bus_harness.h"

#include "console/connection.h"
#include "support/temporary_namespace.h"

#include <gtest/gtest.h>

using namespace velmor::bus;
using namespace velmor::bus::test;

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

TEST (BusHistory, ReturningFromBypassReplaysNothingHeardBefore)
{
    BusParameterSnapshot p;
    p.drive = 100.0f; // the whole impulse response, the longest memory
    auto bus = makeBus (rate, p);
    const long bypassAt = samples (rate, 0.3), returnAt = samples (rate, 0.5);
    const auto output = bus->play (loudThenSilent (0.3, 1.0), 256, [=] (long pos, Bus& b) {
        b.bypassed = pos >= bypassAt && pos < returnAt;
    });

    // The bus goes fully dry 20 ms after the bypass; from the return on the
    // input has been silent for far longer than the latency and the impulse
    // response: anything heard would be old audio.
    const long heardFrom = returnAt;
    for (size_t c = 0; c < 2; ++c)
        EXPECT_LT (peak (output[c], heardFrom, static_cast<long> (output[c].size())), 1.0e-6f) << "channel " << c;
}

TEST (BusHistory, ConsoleOriginalGivesTheDelayedInputAndFadesBack)
{
    TemporaryNamespace space;
    ASSERT_FALSE (space.root.empty());
    velmor::console::Connection connection (true, {});
    ASSERT_TRUE (connection.joinConsole (0x5eed));

    auto bus = makeBus (rate);
    bus->audio = &connection.audioSide();
    const int latency = bus->chain.getLatencySamples();
    const auto input = noise (rate, 0.6, 0.4f);
    const long originalAt = samples (rate, 0.1), processedAt = samples (rate, 0.4);

    const auto output = bus->play (input, 480, [&] (long pos, Bus&) {
        if (pos == originalAt)
        {
            ASSERT_TRUE (connection.setCompareState (true));
        }
        if (pos == processedAt)
        {
            ASSERT_TRUE (connection.setCompareState (false));
        }
    });

    // Fully dry from 20 ms after the switch until the switch back.
    for (size_t c = 0; c < 2; ++c)
        for (long i = originalAt + samples (rate, 0.021); i < processedAt; ++i)
            ASSERT_EQ (output[c][static_cast<size_t> (i)], input[c][static_cast<size_t> (i - latency)]) << "channel " << c << " sample " << i;

    // And processed again (the default bus is not transparent).
    double difference = 0.0;
    for (long i = processedAt + samples (rate, 0.1); i < static_cast<long> (input[0].size()); ++i)
        difference = std::max (difference, (double) std::abs (output[0][static_cast<size_t> (i)] - input[0][static_cast<size_t> (i - latency)]));
    EXPECT_GT (difference, 1.0e-3);
}

TEST (BusHistory, OriginalBeforePreparationStartsDryWithoutAFade)
{
    TemporaryNamespace space;
    velmor::console::Connection connection (true, {});
    ASSERT_TRUE (connection.joinConsole (0x0d1));
    ASSERT_TRUE (connection.setCompareState (true));

    auto bus = std::make_unique<Bus>();
    bus->audio = &connection.audioSide();
    bus->prepare (rate, 512, ! connection.getCompareStatus().original);
    const int latency = bus->chain.getLatencySamples();
    const auto input = noise (rate, 0.1, 0.4f);
    const auto output = bus->play (input, 512);

    for (long i = 0; i < static_cast<long> (input[0].size()); ++i)
        ASSERT_EQ (output[0][static_cast<size_t> (i)], i < latency ? 0.0f : input[0][static_cast<size_t> (i - latency)]) << i;
}
