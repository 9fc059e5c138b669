/*
 * Tests TelemetryLink against a telemetry block that the test also maps through
 * TelemetryBlockView. A link made with true claims an entry and publishes into it, while one made
 * with false claims none. read counts the live entries, meaning owned, active and fresh ones, and
 * sums their usable loads, leaving out the reader's own. Links sweep dead owners when opened. A
 * claim stuck busy is freed by a sweep once stuckClaimMs have passed since a sweep first saw it.
 */
#include "membership_test_support.h"

#include "console/shared_block/stuck_claims.h"
#include "console/telemetry_link.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace velmor::console;
using velmor::testing::ConsoleTest;
using velmor::testing::deadOwnerToken;
using velmor::testing::localOwnerToken;
using velmor::testing::TelemetryBlockView;

namespace
{
// Any nonzero id picks a console; 0 gives a link that maps nothing.
constexpr std::uint64_t consoleA = 0xa1;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

class TelemetryTest : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        ASSERT_TRUE (view.open (consoleA));
    }

    void TearDown() override
    {
        view.block.close();
        ConsoleTest::TearDown();
    }

    TelemetryBlockView view;
};
} // namespace

TEST_F (TelemetryTest, ChannelStripClaimsAnInactiveEntryAMixBusNone)
{
    int index = -1;

    {
        // The first argument is true for a channel strip, which claims an entry, and false for a
        // mix bus, which does not.
        TelemetryLink pre (true, consoleA);
        TelemetryLink bus (false, consoleA);
        ASSERT_TRUE (pre.hasEntry());
        EXPECT_FALSE (bus.hasEntry());
        EXPECT_TRUE (bus.isMapped());
        index = pre.getEntryIndex();

        const auto& entry = view.entry (index);
        EXPECT_EQ (entry.active, 0u);
        EXPECT_EQ (entry.load, 0.0f);
        // The claim stamps timeMs with the current counter, so the entry is fresh even before any
        // publish.
        EXPECT_TRUE (timing::isFresh (timing::millisecondCounter(), entry.timeMs));

        TelemetryLink none (true, 0);
        EXPECT_FALSE (none.isMapped());
        EXPECT_FALSE (none.hasEntry());
        none.publish (true, 1.0f);
        // An unmapped link publishes nothing and reads a count of 0.
        EXPECT_EQ (none.read().count, 0);
    }

    // Destroying the links released the claimed entry.
    EXPECT_EQ (view.entry (index).ownerToken, freeToken);
}

TEST_F (TelemetryTest, PublishHoldsTheLoadToItsRangeAndWritesActiveLast)
{
    TelemetryLink pre (true, consoleA);
    auto& entry = view.entry (pre.getEntryIndex());

    struct Case
    {
        float published, stored;
    };

    // The load is held to 0..1.5, so 2.0 is stored as 1.5 and -0.3 as 0.
    const Case cases[] = { { 0.7f, 0.7f }, { 2.0f, 1.5f }, { 1.5f, 1.5f }, { -0.3f, 0.0f }, { 0.0f, 0.0f } };

    for (const auto& c : cases)
    {
        pre.publish (true, c.published, 1234);
        EXPECT_EQ (entry.load, c.stored) << "published " << c.published;
        EXPECT_EQ (entry.timeMs, 1234u);
        EXPECT_EQ (entry.active, 1u);
    }

    pre.publish (true, notANumber, 1300);
    // A NaN is not held to the range. read is what keeps it out of the sum, as the NaN row below
    // shows.
    EXPECT_TRUE (std::isnan (entry.load)); // stored as it came, never summed

    // publish with false clears active, and so does deactivate.
    pre.publish (false, 0.5f, 1400);
    EXPECT_EQ (entry.active, 0u);

    pre.publish (true, 0.5f, 1500);
    pre.deactivate();
    EXPECT_EQ (entry.active, 0u);
}

TEST_F (TelemetryTest, ReadingRuleCountsLiveEntriesAndSumsTheOthers)
{
    const std::uint32_t now = 50000;
    TelemetryLink self (true, consoleA);
    TelemetryLink bus (false, consoleA);
    self.publish (true, 0.4f, now);

    struct Row
    {
        const char* what;
        bool active;
        float load;
        std::uint32_t timeMs;
        bool live;
        float contribution;
    };

    // Ages are counter differences: up to 750 ms is live and 751 is not. A stamp 3 ms ahead of now
    // still counts as fresh. A stamp 2160000000 ms back is over half of 2^32 away, and it is stale
    // even though the difference wraps. NaN and negative loads count as live, but they add nothing
    // to the sum.
    const Row rows[] = {
        { "fresh", true, 0.25f, now - 10, true, 0.25f },
        { "exactly 750 ms old", true, 0.5f, now - 750, true, 0.5f },
        { "751 ms old", true, 1.0f, now - 751, false, 0.0f },
        { "stamped after now was taken", true, 0.125f, now + 3, true, 0.125f },
        { "left 25 days ago (past half the counter's range)", true, 1.0f, now - 2160000000u, false, 0.0f },
        { "inactive", false, 1.0f, now, false, 0.0f },
        { "NaN load", true, notANumber, now, true, 0.0f },
        { "negative load written by a foreign process", true, -2.0f, now, true, 0.0f },
    };

    int live = 0;
    float others = 0.0f;
    int index = 100;

    for (const auto& row : rows)
    {
        // The rows go into entries 100 to 107, and the ownerless row into 108.
        TelemetryBlockView::write (view.entry (index++), localOwnerToken(), row.active, row.load, row.timeMs);
        live += row.live;
        others += row.contribution;
    }

    // An active, fresh entry without an owner is not live.
    TelemetryBlockView::write (view.entry (index), freeToken, true, 1.0f, now);

    // Live rows are fresh, 750 ms, ahead, NaN and negative, so 5 plus self's entry gives 6. Their
    // sum is 0.25 + 0.5 + 0.125 = 0.875, and the mix bus adds self's 0.4 for 1.275.
    const auto own = self.read (now);
    EXPECT_EQ (own.count, live + 1) << "a channel strip counts itself";
    EXPECT_FLOAT_EQ (own.sum, others) << "and leaves its own load out";

    const auto mixBus = bus.read (now);
    EXPECT_EQ (mixBus.count, live + 1);
    EXPECT_FLOAT_EQ (mixBus.sum, others + 0.4f);
}

// Which entry a channel strip claims depends on the order the strips joined
// in, which differs from one session to the next; the sum (and the sound that
// follows it) must not. One large load and many small ones is where a float
// sum taken in entry order loses the small ones or keeps them.
TEST_F (TelemetryTest, TheSumDoesNotDependOnWhichEntriesTheLoadsSitIn)
{
    const std::uint32_t now = 9000;
    TelemetryLink bus (false, consoleA);
    constexpr int smallLoads = 16;
    // 1 + 2^-24 rounds back to 1 in float, so adding the small loads one by one after the 1.0
    // loses them all. Sixteen of them make 2^-20, and 1 + 2^-20 is exact.
    constexpr float small = 0x1p-24f; // half a unit in the last place of 1
    const float exact = 1.0f + smallLoads * small;

    const auto sumWithTheLargeLoadAt = [&] (int largeAt) {
        // Writes entries 0 to 16: sixteen small loads and one load of 1.0 at largeAt.
        for (int i = 0; i <= smallLoads; ++i)
            TelemetryBlockView::write (view.entry (i), localOwnerToken(), true, i == largeAt ? 1.0f : small, now);
        return bus.read (now).sum;
    };

    EXPECT_EQ (sumWithTheLargeLoadAt (0), exact) << "the large load in the first entry";
    EXPECT_EQ (sumWithTheLargeLoadAt (smallLoads), exact) << "the large load in the last entry";
    EXPECT_EQ (sumWithTheLargeLoadAt (smallLoads / 2), exact) << "the large load in the middle";
}

TEST_F (TelemetryTest, AloneInTheConsoleCountsOneAndSumsNothing)
{
    TelemetryLink pre (true, consoleA);
    pre.publish (true, 1.2f, 777);
    const auto reading = pre.read (777);
    // A channel strip alone counts itself, and its own load is left out of the sum.
    EXPECT_EQ (reading.count, 1);
    EXPECT_EQ (reading.sum, 0.0f);
}

TEST_F (TelemetryTest, ABlockWhoseHeaderWasZeroedReadsNothing)
{
    TelemetryLink pre (true, consoleA);
    TelemetryLink other (true, consoleA);
    other.publish (true, 1.0f, 10);
    ASSERT_EQ (pre.read (10).count, 1);

    // With the header's magic and version zeroed, read returns nothing even though the entries
    // still hold data.
    storeWord (view.telemetry().header.magic, 0u);
    storeWord (view.telemetry().header.version, 0u);
    const auto reading = pre.read (10);
    EXPECT_EQ (reading.count, 0);
    EXPECT_EQ (reading.sum, 0.0f);
}

TEST_F (TelemetryTest, AllEntriesTakenLeavesTheNextChannelStripWithout)
{
    std::vector<std::unique_ptr<TelemetryLink>> links;

    // Every entry gets claimed, so the extra link maps the block but has nothing to publish into.
    for (int i = 0; i < telemetryEntryCount; ++i)
        links.push_back (std::make_unique<TelemetryLink> (true, consoleA));

    TelemetryLink extra (true, consoleA);
    EXPECT_TRUE (extra.isMapped());
    EXPECT_FALSE (extra.hasEntry());
    extra.publish (true, 1.0f, 5); // harmless
}

TEST_F (TelemetryTest, SweepFreesDeadOwnersAndStuckClaims)
{
    // Entry 7 belongs to a dead owner, while entry 8 is marked busy as if a claim had stopped
    // halfway.
    TelemetryBlockView::write (view.entry (7), deadOwnerToken(), true, 1.0f, 0);
    TelemetryBlockView::write (view.entry (8), busyToken, true, 1.0f, 0);

    TelemetryLink link (true, consoleA); // sweeps on opening
    EXPECT_EQ (view.entry (7).ownerToken, freeToken);
    EXPECT_EQ (view.entry (7).active, 0u);

    // The opening sweep had its first look at the stuck mark just now.
    const auto t0 = timing::millisecondCounter();
    // The stuck mark on entry 8 was first seen only just now, so nothing is freed at t0. At t0 +
    // stuckClaimMs the entry is freed and the sweep returns 1.
    EXPECT_EQ (link.sweepDeadEntries (t0), 0);
    EXPECT_EQ (view.entry (8).ownerToken, busyToken);
    EXPECT_EQ (link.sweepDeadEntries (t0 + stuckClaimMs), 1);
    EXPECT_EQ (view.entry (8).ownerToken, freeToken);
    EXPECT_EQ (view.entry (8).active, 0u);
}
