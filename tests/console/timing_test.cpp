/*
 * Checks how timing::isFresh and timing::ageMs treat 32-bit millisecond stamps. A stamp is fresh
 * only within 750 ms of now, whether it lies behind now or ahead of it, and this holds when the
 * counter wraps between the two readings. A stamp that is days old never becomes fresh again, even
 * after the counter passes it.
 */
#include "velmor/console/timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace velmor::console;

TEST (ConsoleTiming, FreshnessOfHeartbeatsAndTelemetryStamps)
{
    struct Case
    {
        const char* what;
        std::uint32_t now;
        std::uint32_t then;
        bool fresh;
    };

    constexpr std::uint32_t t = 5'000'000;
    // This is 256 below the wrap. nearWrap - 44 is 300 before the wrap, so with now at 400 the age
    // is 700. nearWrap + 200 is 56 before the wrap, so it lies 100 behind a stamp of 44.
    constexpr std::uint32_t nearWrap = 0xffffff00u;

    const std::vector<Case> cases {
        { "stamped just now", t, t, true },
        { "749 ms old", t, t - 749, true },
        { "exactly 750 ms old", t, t - 750, true },
        { "751 ms old", t, t - 751, false },
        { "a minute old", t, t - 60'000, false },
        { "stamped 3 ms after now was read", t, t + 3, true },
        { "stamped 750 ms ahead", t, t + 750, true },
        { "751 ms ahead", t, t + 751, false },
        // A stamp that stopped changing stays stale however long ago it was.
        { "ten days old", t + 864'000'000u, t, false },
        { "25 days old (past half the counter's range)", t + 2'160'000'000u, t, false },
        { "48 days old", t + 4'147'200'000u, t, false },
        // Across the counter's wrap.
        { "700 ms old across the wrap", 400, nearWrap - 44, true },
        { "800 ms old across the wrap", 400, nearWrap - 144, false },
        { "stamped 100 ms ahead across the wrap", nearWrap + 200, 44, true },
    };

    for (auto& c : cases)
        EXPECT_EQ (timing::isFresh (c.now, c.then), c.fresh) << c.what;
}

TEST (ConsoleTiming, AgesAreUnsignedDifferencesAcrossTheWrap)
{
    // 0xfffffff6 is 10 below the wrap, so 10 minus it, modulo 2^32, gives 20.
    EXPECT_EQ (timing::ageMs (10, 0xfffffff6u), 20u);
    EXPECT_EQ (timing::ageMs (1000, 250), 750u);
}
