// ORIGINAL from the console gives the mix bus's input delayed by exactly the
// latency and fades back in; before preparation it starts dry at once.

#include "bus_harness.h"

#include "velmor/console/connection.h"
#include "support/temporary_namespace.h"

#include <gtest/gtest.h>

using namespace velmor::bus;
using namespace velmor::bus::test;

namespace
{
constexpr double rate = 48000.0;
} // namespace

TEST (BusHistory, ConsoleOriginalGivesTheDelayedInputAndFadesBack)
{
    // Must outlive the connection, which is declared after it and so destroyed first.
    TemporaryNamespace space;
    ASSERT_FALSE (space.root.empty());
    velmor::console::Connection connection (true, {});
    ASSERT_TRUE (connection.joinConsole (0x5eed));

    auto bus = makeBus (rate);
    bus->audio = &connection.audioSide();
    // Read before playing; the dry check compares output sample i with input sample i - latency.
    const int latency = bus->chain.getLatencySamples();
    const auto input = noise (rate, 0.6, 0.4f);
    // At 48 kHz these are 10 and 40 host blocks of 480, so the hook's pos lands on them exactly.
    const long originalAt = samples (rate, 0.1), processedAt = samples (rate, 0.4);

    const auto output = bus->play (input, 480, [&] (long pos, Bus&) {
        if (pos == originalAt)
        {
            // A failed ASSERT here returns only from the lambda; play keeps running.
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
    // Starts 0.1 s after switching back so that the fade from dry is over.
    for (long i = processedAt + samples (rate, 0.1); i < static_cast<long> (input[0].size()); ++i)
        difference = std::max (difference, (double) std::abs (output[0][static_cast<size_t> (i)] - input[0][static_cast<size_t> (i - latency)]));
    EXPECT_GT (difference, 1.0e-3);
}

TEST (BusHistory, OriginalBeforePreparationStartsDryWithoutAFade)
{
    TemporaryNamespace space;
    velmor::console::Connection connection (true, {});
    ASSERT_TRUE (connection.joinConsole (0x0d1));
    // Compare is on before the bus is prepared.
    ASSERT_TRUE (connection.setCompareState (true));

    auto bus = std::make_unique<Bus>();
    bus->audio = &connection.audioSide();
    // startProcessed is false while the console shows original, so the bus starts dry with no fade
    // to wait out.
    bus->prepare (rate, 512, ! connection.getCompareStatus().original);
    const int latency = bus->chain.getLatencySamples();
    const auto input = noise (rate, 0.1, 0.4f);
    const auto output = bus->play (input, 512);

    for (long i = 0; i < static_cast<long> (input[0].size()); ++i)
        ASSERT_EQ (output[0][static_cast<size_t> (i)], i < latency ? 0.0f : input[0][static_cast<size_t> (i - latency)]) << i;
}
