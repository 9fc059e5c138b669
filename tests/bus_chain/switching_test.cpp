// No clicks: changing drive, character, quality, bypass or the console's
// compare state while a low sine plays adds no step or kink beyond what the
// two settings' own steady outputs have. The bound is derived from those two
// steady renders, so a change without its fade fails it.

#include "bus_harness.h"

#include "velmor/console/connection.h"
#include "support/temporary_namespace.h"

#include <gtest/gtest.h>

using namespace velmor::bus;
using namespace velmor::bus::test;

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 1.2;
constexpr double changeAt = 0.6;

struct Change
{
    const char* name;
    std::function<void (Bus&, velmor::console::Connection&, bool after)> apply;
};

Signal render (const Change& change, int mode, velmor::console::Connection& connection)
{
    // mode 0: the first setting throughout, 1: the second, 2: switched.
    auto bus = std::make_unique<Bus>();
    bus->audio = &connection.audioSide();
    change.apply (*bus, connection, mode == 1);
    bus->prepare (rate, 256, ! connection.getCompareStatus().original);
    const long at = samples (rate, changeAt);
    return bus->play (sine (rate, seconds, 80.0, 0.5f), 256, [&] (long pos, Bus& b) {
        if (mode == 2 && pos == at)
            change.apply (b, connection, true);
    });
}

class BusSwitching : public ::testing::TestWithParam<Change>
{
};
} // namespace

TEST_P (BusSwitching, NoClickOnAChange)
{
    TemporaryNamespace space;
    ASSERT_FALSE (space.root.empty());
    const auto& change = GetParam();

    float bound = 0.0f;
    Signal switched;
    {
        velmor::console::Connection connection (true, {});
        ASSERT_TRUE (connection.joinConsole (0x51));
        for (int mode = 0; mode < 3; ++mode)
        {
            connection.setCompareState (false);
            const auto output = render (change, mode, connection);
            if (mode == 2)
                switched = output;
            else
                for (size_t c = 0; c < 2; ++c)
                    bound = std::max (bound, largestSecondDifference (output[c], samples (rate, 0.3), static_cast<long> (output[c].size())));
        }
    }

    // A fade may bend the waveform a little; a step or a cut would be many
    // times the steady signal's own curvature.
    const float allowed = 2.0f * bound + 1.0e-4f;
    for (size_t c = 0; c < 2; ++c)
        EXPECT_LE (largestSecondDifference (switched[c], samples (rate, changeAt) - 10, static_cast<long> (switched[c].size())), allowed)
            << change.name << " channel " << c;
}

INSTANTIATE_TEST_SUITE_P (
    Changes, BusSwitching,
    ::testing::Values (
        Change { "drive", [] (Bus& b, auto&, bool after) { b.parameters.drive = after ? 100.0f : 0.0f; } },
        Change { "character", [] (Bus& b, auto&, bool after) { b.parameters.character = after ? 2.0f : 0.0f; } },
        Change { "quality", [] (Bus& b, auto&, bool after) { b.parameters.realtimeQuality = after ? 2.0f : 0.0f; } },
        Change { "bypass", [] (Bus& b, auto&, bool after) { b.bypassed = after; } },
        Change { "compare", [] (Bus&, velmor::console::Connection& c, bool after) { c.setCompareState (after); } }),
    [] (const auto& info) { return std::string (info.param.name); });
