/*
 * Checks the shared block through which mix-bus and channel-strip instances find each other. It
 * covers two kinds of entry: tone entries, which carry a pre-drive level and an alive amount, and
 * compare entries, which carry a compare state and a heartbeat. Each fixture opens a view onto the
 * block before a test and closes it after. Tests can then plant entries directly with a live, dead
 * or busy owner token and check what a ToneLink, CompareLink or Connection claims, reads, sweeps
 * or gives back. Several tests rely on scope: when a link or connection is destroyed, its entry
 * must come back free.
 */
#include "membership_test_support.h"

#include "console/compare_link.h"
#include "velmor/console/connection.h"
#include "console/shared_block/stuck_claims.h"
#include "console/tone_link.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace velmor::console;
using velmor::testing::CompareBlockView;
using velmor::testing::ConsoleTest;
using velmor::testing::deadOwnerToken;
using velmor::testing::localOwnerToken;
using velmor::testing::ToneBlockView;

namespace
{
// Two distinct non-zero console ids; console 0 is treated throughout as belonging to no console.
constexpr std::uint64_t consoleA = 0xa1;
constexpr std::uint64_t consoleB = 0xb2;
// Non-finite inputs, used to show that sanitising replaces them with neutral values instead of
// passing them on.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Opens the tone part of the shared block for each test; a failed open aborts the test in SetUp.
class ToneTest : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        ASSERT_TRUE (view.open());
    }

    void TearDown() override
    {
        // The view is closed before the base fixture tears down, reversing the order of SetUp.
        view.block.close();
        ConsoleTest::TearDown();
    }

    ToneBlockView view;
};

// Same setup as ToneTest, but over the compare part of the block.
class CompareTest : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        ASSERT_TRUE (view.open());
    }

    void TearDown() override
    {
        view.block.close();
        ConsoleTest::TearDown();
    }

    CompareBlockView view;
};
} // namespace

//==============================================================================
TEST (ToneRules, ValuesFromAnotherProcessAreHeldToTheWritersRules)
{
    struct Case
    {
        float sent, preDriveDb, aliveAmount;
    };

    // Each row holds one sent value and its two sanitised results. Pre-drive is clamped to 0..24
    // (30 gives 24, -0.5 gives 0) and alive amount to 0..4 (12.5 gives 4, 4.01 gives 4). Any NaN
    // or infinity becomes the neutral pair of 0 dB drive and alive amount 1.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },   { 1.0f, 1.0f, 1.0f },     { 12.5f, 12.5f, 4.0f },
        { 24.0f, 24.0f, 4.0f }, { 30.0f, 24.0f, 4.0f },   { -0.5f, 0.0f, 0.0f },
        { notANumber, 0.0f, 1.0f },    { inf, 0.0f, 1.0f },      { -inf, 0.0f, 1.0f },
        { 3.75f, 3.75f, 3.75f }, { 4.01f, 4.01f, 4.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (sanitisePreDriveDb (c.sent), c.preDriveDb) << "Pre Drive sent as " << c.sent;
        EXPECT_EQ (sanitiseAliveAmount (c.sent), c.aliveAmount) << "alive amount sent as " << c.sent;
    }
}

TEST_F (ToneTest, MixBusClaimsOneEntryForItsConsoleAndGivesItBack)
{
    std::uint64_t owner = 0;

    {
        // Passing true claims an entry as a mix bus. It starts with an owner token stamped with
        // this process's id, console 0 and neutral tone.
        ToneLink bus ("", true);
        ASSERT_TRUE (bus.hasEntry());
        auto& entry = view.entry (bus.getEntryIndex());
        owner = loadWord (entry.ownerToken);
        EXPECT_TRUE (isOwnerToken (owner));
        EXPECT_EQ (tokenProcessId (owner), currentProcessId());
        EXPECT_EQ (entry.consoleId, 0u);
        EXPECT_EQ (entry.preDriveDb, 0.0f);
        EXPECT_EQ (entry.aliveAmount, 1.0f);

        bus.setConsoleId (consoleA);
        // 30 is clamped to 24, and the NaN alive amount falls back to the neutral 1.
        bus.setTone (30.0f, notANumber); // the writer holds them to the rules too
        EXPECT_EQ (entry.consoleId, consoleA);
        EXPECT_EQ (entry.preDriveDb, 24.0f);
        EXPECT_EQ (entry.aliveAmount, 1.0f);

        // Passing false claims no entry, yet the link can still count the entries that name a
        // console.
        ToneLink pre ("", false);
        EXPECT_FALSE (pre.hasEntry());
        EXPECT_EQ (pre.countEntries (consoleA), 1);
    }

    // Both links have left scope here, so every entry in the table must be free again.
    for (int i = 0; i < toneEntryCount; ++i)
        EXPECT_EQ (view.entry (i).ownerToken, freeToken) << "entry " << i;
}

TEST_F (ToneTest, ThirtyThreeMixBusesLeaveTheLastWithoutAnEntry)
{
    std::vector<std::unique_ptr<ToneLink>> buses;

    // Fills the whole tone table, one entry per bus.
    for (int i = 0; i < toneEntryCount; ++i)
    {
        buses.push_back (std::make_unique<ToneLink> ("", true));
        ASSERT_TRUE (buses.back()->hasEntry()) << "bus " << i;
    }

    // With the table full, this link is built without an entry and its setters must do nothing.
    // That is why counting consoleA afterwards still finds 0.
    ToneLink extra ("", true);
    EXPECT_FALSE (extra.hasEntry());
    extra.setTone (6.0f, 2.0f); // harmless without an entry
    extra.setConsoleId (consoleA);
    EXPECT_EQ (extra.countEntries (consoleA), 0);
}

TEST_F (ToneTest, ReadTakesTheOneLiveEntryOfTheConsoleSanitised)
{
    ToneLink pre ("", false);
    const auto owner = localOwnerToken();

    struct Case
    {
        const char* what;
        float preDriveDb, aliveAmount;
        ToneValues expected;
    };

    // Values are written as a foreign process might send them. Each read must come back sanitised
    // by the same rules as the writer: for example 100 and 9 give 24 and 4, and inf and -inf give
    // 0 and 1.
    const Case cases[] = {
        { "ordinary values", 6.0f, 2.5f, { 6.0f, 2.5f } },
        { "NaN from a foreign writer", notANumber, notANumber, { 0.0f, 1.0f } },
        { "negative drive and alive", -3.0f, -1.0f, { 0.0f, 0.0f } },
        { "beyond the ranges", 100.0f, 9.0f, { 24.0f, 4.0f } },
        { "infinities", inf, -inf, { 0.0f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        // Overwrites the same entry 5 on each pass, so exactly one live entry names consoleA at
        // every read.
        ToneBlockView::write (view.entry (5), owner, consoleA, c.preDriveDb, c.aliveAmount);
        const auto read = pre.read (consoleA);
        EXPECT_EQ (read.preDriveDb, c.expected.preDriveDb) << c.what;
        EXPECT_EQ (read.aliveAmount, c.expected.aliveAmount) << c.what;

        // Never finite-but-wrong: everything read is usable as a gain.
        EXPECT_TRUE (std::isfinite (read.preDriveDb) && std::isfinite (read.aliveAmount)) << c.what;
    }
}

TEST_F (ToneTest, NeutralUnlessExactlyOneEntryNamesTheConsole)
{
    ToneLink pre ("", false);
    const ToneValues neutral;

    const auto expectNeutral = [&] (std::uint64_t consoleId, const char* what)
    {
        const auto read = pre.read (consoleId);
        EXPECT_EQ (read.preDriveDb, neutral.preDriveDb) << what;
        EXPECT_EQ (read.aliveAmount, neutral.aliveAmount) << what;
    };

    expectNeutral (consoleA, "no mix bus");

    // A single entry for consoleB answers only for consoleB. consoleA and console 0 both stay
    // neutral.
    ToneBlockView::write (view.entry (0), localOwnerToken(), consoleB, 9.0f, 3.0f);
    expectNeutral (consoleA, "only another console's mix bus");
    expectNeutral (0, "console 0");
    EXPECT_EQ (pre.read (consoleB).preDriveDb, 9.0f);

    // A second live entry for consoleB makes the lookup ambiguous, and the read falls back to
    // neutral.
    ToneBlockView::write (view.entry (1), localOwnerToken(), consoleB, 3.0f, 0.5f);
    expectNeutral (consoleB, "two mix buses share the console");

    // Marking entry 1 as busy (being claimed) drops it from the lookup, so entry 0 is unique again
    // and its 9 dB is read.
    view.entry (1).ownerToken = busyToken;
    EXPECT_EQ (pre.read (consoleB).preDriveDb, 9.0f) << "an entry being claimed is not read";
}

TEST_F (ToneTest, SweepFreesDeadOwnersAndStuckClaimsButNotLiveOnes)
{
    // Entry 2 has a dead owner, entry 3 a live one, and entry 4 is stuck mid-claim with the busy
    // token.
    ToneBlockView::write (view.entry (2), deadOwnerToken(), consoleA, 5.0f, 2.0f);
    const auto live = localOwnerToken();
    ToneBlockView::write (view.entry (3), live, consoleA, 5.0f, 2.0f);
    view.entry (4).ownerToken = busyToken;
    view.entry (4).consoleId = consoleB;

    // Opening the link frees the dead owner's entry at once and clears its console id, but leaves
    // the busy one, which needs to be seen busy for the full stuck window.
    ToneLink link ("", false); // sweeps on opening
    EXPECT_EQ (view.entry (2).ownerToken, freeToken);
    EXPECT_EQ (view.entry (2).consoleId, 0u);
    EXPECT_EQ (view.entry (3).ownerToken, live);

    // The opening sweep had its first look at the stuck mark just now.
    const auto t0 = timing::millisecondCounter();
    // A sweep counts from its first sighting of the busy mark, which happened during opening. So
    // at t0 and at t0 + 500 nothing is freed, and only at t0 + stuckClaimMs is entry 4 reclaimed
    // and its console cleared.
    EXPECT_EQ (link.sweepDeadEntries (t0), 0);
    EXPECT_EQ (link.sweepDeadEntries (t0 + 500), 0);
    EXPECT_EQ (view.entry (4).ownerToken, busyToken);
    EXPECT_EQ (link.sweepDeadEntries (t0 + stuckClaimMs), 1);
    EXPECT_EQ (view.entry (4).ownerToken, freeToken);
    EXPECT_EQ (view.entry (4).consoleId, 0u);
}

//==============================================================================
TEST (StuckClaims, OnlyAMarkSeenOnEveryLookForASecondIsTakenBack)
{
    // Each look sets the entry's state, then asks the watch to reclaim at that time.
    struct Look
    {
        std::uint32_t time;
        bool busy;         // the entry's state at this look
        bool expectFreed;
    };

    struct Case
    {
        const char* what;
        std::vector<Look> looks;
    };

    // The threshold these cases pin is 1000 ms of continuous busy looks. Seen at 100, the entry is
    // not freed at 1099 but is freed at 1100. Seen first at 300, it is freed at 1300. A free look
    // at 500 resets the clock, so a mark seen again at 600 is freed at 1600. Across the wrap,
    // 0xffffff00 to 0x2e8 is 0x100 + 0x2e8 = 1000 ms, while 0x2e7 is 999.
    const Case cases[] = {
        { "stays busy for a second", { { 100, true, false }, { 600, true, false }, { 1099, true, false }, { 1100, true, true } } },
        { "first seen late", { { 100, false, false }, { 300, true, false }, { 1200, true, false }, { 1300, true, true } } },
        { "freed and marked again in between", { { 0, true, false }, { 500, false, false }, { 600, true, false }, { 1500, true, false }, { 1600, true, true } } },
        { "across the counter's wrap", { { 0xffffff00u, true, false }, { 0x000002e7u, true, false }, { 0x000002e8u, true, true } } },
    };

    for (const auto& c : cases)
    {
        ConsoleCompareTestEntry entries[1] {};
        StuckClaimWatch<1> watch;

        for (const auto& look : c.looks)
        {
            // The busy token and active flag are written only on a change into busy, so a mark
            // that stays busy is left exactly as it was between looks.
            if (look.busy && entries[0].ownerToken != busyToken)
            {
                entries[0].ownerToken = busyToken;
                entries[0].active = 1;
            }
            else if (! look.busy)
            {
                // Freeing resets only the owner token; the watch must still forget its earlier
                // sighting.
                entries[0].ownerToken = freeToken;
            }

            // The watch is given the table, the member to clear and the current time, and returns
            // how many entries it freed.
            const int freed = watch.reclaim (entries, &ConsoleCompareTestEntry::active, look.time);
            EXPECT_EQ (freed, look.expectFreed ? 1 : 0) << c.what << " at " << look.time;

            if (look.expectFreed)
            {
                EXPECT_EQ (entries[0].ownerToken, freeToken) << c.what;
                EXPECT_EQ (entries[0].active, 0u) << c.what;
            }
        }
    }
}

//==============================================================================
TEST_F (CompareTest, MembershipEntryStartsActiveInItsConsoleAndIsFreedWithTheLink)
{
    int busIndex = -1, preIndex = -1;

    {
        // Mix-bus entries sit below compareBusEntryCount and channel-strip entries at or above it.
        // A new entry starts in its console as active, in the switching state, with a fresh
        // heartbeat.
        CompareLink bus (true, consoleA);
        CompareLink pre (false, consoleA);
        ASSERT_TRUE (bus.isActive());
        ASSERT_TRUE (pre.isActive());
        busIndex = bus.getEntryIndex();
        preIndex = pre.getEntryIndex();
        EXPECT_LT (busIndex, compareBusEntryCount);
        EXPECT_GE (preIndex, compareBusEntryCount);

        const auto& entry = view.compare().entries[preIndex];
        EXPECT_EQ (entry.consoleId, consoleA);
        EXPECT_EQ (entry.state, compareState::switching);
        EXPECT_EQ (entry.active, 1u);
        EXPECT_TRUE (timing::isFresh (timing::millisecondCounter(), entry.heartbeatMs));

        // Deactivating clears the active flag but keeps the entry claimed.
        pre.deactivate();
        EXPECT_EQ (entry.active, 0u);
        EXPECT_TRUE (pre.hasEntry());

        // A link for console 0 maps the block but claims nothing, and sees no mix buses.
        CompareLink none (false, 0);
        EXPECT_TRUE (none.isMapped());
        EXPECT_FALSE (none.hasEntry());
        EXPECT_EQ (none.getStatus().busCount, 0);
    }

    // Destruction gives both entries back and clears the active flag.
    EXPECT_EQ (view.compare().entries[busIndex].ownerToken, freeToken);
    EXPECT_EQ (view.compare().entries[preIndex].ownerToken, freeToken);
    EXPECT_EQ (view.compare().entries[busIndex].active, 0u);
}

TEST_F (CompareTest, AWatcherReadsAConsoleWithoutBeingCountedInIt)
{
    CompareLink bus (true, consoleA);
    CompareLink pre (false, consoleA);
    ASSERT_TRUE (bus.hasEntry());
    ASSERT_TRUE (pre.writeState (compareState::processed));
    ASSERT_TRUE (bus.writeState (compareState::original));

    // Takes a byte snapshot of the whole compare block before the watcher exists. The memcmp below
    // then proves the watcher wrote nothing, not even a heartbeat.
    const auto* block = reinterpret_cast<const unsigned char*> (&view.compare());
    const std::vector<unsigned char> before (block, block + sizeof (ConsoleCompareTestBlock));
    CompareLink watcher (CompareLink::Watch {}, consoleA);
    EXPECT_TRUE (watcher.isMapped());
    EXPECT_FALSE (watcher.hasEntry());

    // It sees what the mix bus sees, and no one sees it.
    const auto status = watcher.getStatus();
    // The watcher counts the one mix bus and sees its original state. The bus and the watcher both
    // count the single channel strip as connected.
    EXPECT_EQ (status.busCount, 1);
    EXPECT_TRUE (status.original);
    EXPECT_EQ (watcher.getPreActivity (status).connected, 1);
    EXPECT_EQ (bus.getPreActivity (bus.getStatus()).connected, 1);
    EXPECT_EQ (pre.getStatus().busCount, 1);
    EXPECT_EQ (std::memcmp (before.data(), block, before.size()), 0) << "the watcher wrote to the block";
}

TEST_F (CompareTest, StatusCountsLiveMixBusesAndOriginalNeedsExactlyOne)
{
    CompareLink pre (false, consoleA);
    CompareLink bus (true, consoleA);
    ASSERT_TRUE (bus.hasEntry());

    // One live mix bus still in the switching state, so status is not original.
    auto status = pre.getStatus();
    EXPECT_EQ (status.busCount, 1);
    EXPECT_FALSE (status.original);

    // Original needs exactly one live mix bus, and that bus must be in the original state.
    ASSERT_TRUE (bus.writeState (compareState::original));
    EXPECT_TRUE (pre.getStatus().original);
    EXPECT_TRUE (bus.getStatus().original);

    // A second mix bus on the console (a copied session): PROCESSED for all,
    // and each mix bus pulls its own state back.
    {
        CompareLink second (true, consoleA);
        status = pre.getStatus();
        EXPECT_EQ (status.busCount, 2);
        EXPECT_FALSE (status.original);
        EXPECT_FALSE (bus.getStatus().original);
        EXPECT_EQ (bus.readOwnState(), compareState::processed);
    }

    // Inactive, busy or other-console entries do not count.
    CompareBlockView::write (view.bus (20), localOwnerToken(), consoleA, compareState::original, 0, 0);
    CompareBlockView::write (view.bus (21), localOwnerToken(), consoleB, compareState::original, 0);
    CompareBlockView::write (view.bus (22), busyToken, consoleA, compareState::original, 0);
    EXPECT_EQ (pre.getStatus().busCount, 1);
}

TEST_F (CompareTest, ListConsolesShowsEachLiveMixBusConsoleOnceAndMarksDuplicates)
{
    CompareLink a1 (true, consoleA);
    CompareLink b (true, consoleB);
    CompareLink a2 (true, consoleA);
    CompareLink pre (false, 0x77); // channel strips never make a console
    // Entry 30 is written inactive (last argument 0), so console 0x99 must not be listed.
    CompareBlockView::write (view.bus (30), localOwnerToken(), 0x99, compareState::processed, 0, 0);

    // Only live mix-bus entries contribute consoles. consoleA, with two buses, appears once and is
    // marked duplicate. The channel strip's 0x77 never appears.
    const auto consoles = pre.listConsoles();
    ASSERT_EQ (consoles.size(), 2u);
    EXPECT_EQ (consoles[0].consoleId, consoleA);
    EXPECT_TRUE (consoles[0].duplicate);
    EXPECT_EQ (consoles[1].consoleId, consoleB);
    EXPECT_FALSE (consoles[1].duplicate);
}

TEST_F (CompareTest, PreActivityCountsFreshAndSettledWithFutureHeartbeatsFresh)
{
    CompareLink bus (true, consoleA);
    const std::uint32_t now = 100000;

    struct Row
    {
        const char* what;
        std::uint32_t heartbeatMs;
        std::uint32_t state;
        std::uint32_t active;
        bool connected, fresh, settledProcessed, settledOriginal;
    };

    // Each row is one channel-strip entry with its expected tally. Fresh means at most 750 ms old,
    // so 751 ms is stale. A stamp 5 ms past now counts as fresh. The 25-day row is 2160000000 ms
    // old, beyond half the 32-bit range, yet it must read stale rather than as a future stamp.
    // Settled means fresh and in the state matching the bus's status.
    const Row rows[] = {
        { "now, settled processed", now, compareState::processed, 1, true, true, true, false },
        { "750 ms old, settled original", now - 750, compareState::original, 1, true, true, false, true },
        { "751 ms old", now - 751, compareState::processed, 1, true, false, false, false },
        { "stamped 5 ms after now was taken", now + 5, compareState::processed, 1, true, true, true, false },
        { "host stopped 25 days ago", now - 2160000000u, compareState::processed, 1, true, false, false, false },
        { "still switching", now - 10, compareState::switching, 1, true, true, false, false },
        { "inactive", now, compareState::processed, 0, false, false, false, false },
    };

    int index = 0;

    for (const auto& row : rows)
        CompareBlockView::write (view.pre (index++), localOwnerToken(), consoleA, row.state, row.heartbeatMs, row.active);

    // An entry for consoleB after the rows must not add to consoleA's counts.
    CompareBlockView::write (view.pre (index++), localOwnerToken(), consoleB, compareState::processed, now);

    int connected = 0, fresh = 0, settledProcessed = 0, settledOriginal = 0;

    for (const auto& row : rows)
    {
        connected += row.connected;
        fresh += row.fresh;
        settledProcessed += row.settledProcessed;
        settledOriginal += row.settledOriginal;
    }

    // With original false, settled counts fresh processed entries. With original true, it counts
    // fresh original entries. Switching entries are never settled.
    auto activity = bus.getPreActivity ({ 1, false }, now);
    EXPECT_EQ (activity.connected, connected);
    EXPECT_EQ (activity.fresh, fresh);
    EXPECT_EQ (activity.settled, settledProcessed);

    activity = bus.getPreActivity ({ 1, true }, now);
    EXPECT_EQ (activity.settled, settledOriginal);

    // Across the counter's wrap: 32 ms old.
    constexpr std::uint64_t consoleC = 0xc3;
    // A heartbeat of 0xfffffff0 read at 0x10 is 32 ms old. Reading at 0x10 + 719 makes it 751 ms
    // old and therefore stale.
    CompareBlockView::write (view.pre (index), localOwnerToken(), consoleC, compareState::processed, 0xfffffff0u);
    CompareLink busC (true, consoleC);
    EXPECT_EQ (busC.getPreActivity ({ 1, false }, 0x10u).fresh, 1);
    EXPECT_EQ (busC.getPreActivity ({ 1, false }, 0x10u + 751u - 32u).fresh, 0);
}

TEST_F (CompareTest, SweepFreesDeadEntriesAndEntriesStuckBeingClaimed)
{
    CompareBlockView::write (view.bus (3), deadOwnerToken(), consoleA, compareState::original, 0);
    CompareBlockView::write (view.pre (4), deadOwnerToken(), consoleA, compareState::processed, 0);
    const auto live = localOwnerToken();
    CompareBlockView::write (view.pre (5), live, consoleA, compareState::processed, 0);
    CompareBlockView::write (view.pre (6), busyToken, consoleA, compareState::processed, 0);

    CompareLink sweeper (false, 0);
    const std::uint32_t t0 = 42;
    // The two dead-owner entries, bus 3 and pre 4, are freed at once and their active flags
    // cleared. Busy pre 6 is first seen at t0 and freed only once stuckClaimMs have passed.
    EXPECT_EQ (sweeper.sweepDeadEntries (t0), 2);
    EXPECT_EQ (view.bus (3).ownerToken, freeToken);
    EXPECT_EQ (view.bus (3).active, 0u);
    EXPECT_EQ (view.pre (4).ownerToken, freeToken);
    EXPECT_EQ (view.pre (5).ownerToken, live);
    EXPECT_EQ (view.pre (6).ownerToken, busyToken);

    EXPECT_EQ (sweeper.sweepDeadEntries (t0 + 800), 0);
    EXPECT_EQ (sweeper.sweepDeadEntries (t0 + stuckClaimMs), 1);
    EXPECT_EQ (view.pre (6).ownerToken, freeToken);
    EXPECT_EQ (view.pre (6).active, 0u);
}

TEST_F (CompareTest, NoFreeEntryOfItsKindLeavesTheLinkWithoutOne)
{
    // Takes every mix-bus entry for another console, so no bus slot is left.
    for (int i = 0; i < compareBusEntryCount; ++i)
        CompareBlockView::write (view.bus (i), localOwnerToken(), consoleB, compareState::processed, 0);

    CompareLink bus (true, consoleA);
    EXPECT_FALSE (bus.hasEntry());
    // Without an entry, writing a state fails and a heartbeat has no effect. Channel-strip slots
    // are a separate range, so the strip below still gets one.
    EXPECT_FALSE (bus.writeState (compareState::original));
    bus.heartbeat(); // harmless

    CompareLink pre (false, consoleA); // channel-strip entries are separate
    EXPECT_TRUE (pre.hasEntry());
}

TEST_F (ToneTest, CloseGivesTheEntryBackAheadOfDestruction)
{
    ToneLink bus ("", true);
    ASSERT_TRUE (bus.hasEntry());
    auto& entry = view.entry (bus.getEntryIndex());
    bus.setConsoleId (consoleA);
    bus.setTone (6.0f, 2.0f);

    ToneLink pre ("", false);
    ASSERT_EQ (pre.countEntries (consoleA), 1);

    // Closing frees the entry and clears its console at once, without waiting for destruction.
    bus.close();
    EXPECT_FALSE (bus.hasEntry());
    EXPECT_EQ (loadWord (entry.ownerToken), freeToken);
    EXPECT_EQ (loadWord (entry.consoleId), 0u);
    EXPECT_EQ (pre.countEntries (consoleA), 0);

    // Everything after closing is harmless and reads neutral.
    bus.close();
    bus.setTone (12.0f, 3.0f);
    bus.setConsoleId (consoleB);
    EXPECT_EQ (bus.read (consoleA).preDriveDb, 0.0f);
    EXPECT_EQ (bus.read (consoleA).aliveAmount, 1.0f);
    EXPECT_EQ (loadWord (entry.ownerToken), freeToken);
}

//==============================================================================
TEST_F (ToneTest, MixBusToneEntryFollowsItsConnectionsConsoleAndLeavesWithIt)
{
    // Lists the indexes of tone entries that hold a real owner token.
    const auto ownedEntries = [this]
    {
        std::vector<int> owned;

        for (int i = 0; i < toneEntryCount; ++i)
            if (isOwnerToken (loadWord (view.entry (i).ownerToken)))
                owned.push_back (i);

        return owned;
    };

    {
        // A channel-strip connection never claims a tone entry.
        Connection pre (false, {});
        EXPECT_FALSE (pre.hasToneEntry());
        EXPECT_TRUE (ownedEntries().empty()) << "a channel strip owns no tone entry";
    }

    int index = -1;

    {
        // A mix-bus connection claims exactly one tone entry, which starts at console 0 with
        // neutral tone.
        Connection bus (true, {});
        ASSERT_TRUE (bus.hasToneEntry());
        ASSERT_EQ (ownedEntries().size(), 1u);
        index = ownedEntries().front();
        auto& entry = view.entry (index);
        EXPECT_EQ (loadWord (entry.consoleId), 0u);
        EXPECT_EQ (loadWord (entry.preDriveDb), 0.0f);
        EXPECT_EQ (loadWord (entry.aliveAmount), 1.0f);

        // Joining console 0 and then going back to consoleA shows that the entry tracks each join,
        // including leaving every console.
        const std::uint64_t consoles[] = { consoleA, consoleB, 0, consoleA };

        for (auto consoleId : consoles)
        {
            bus.joinConsole (consoleId);
            EXPECT_EQ (loadWord (entry.consoleId), consoleId);
            EXPECT_EQ (bus.getConsoleId(), consoleId);
        }

        // The connection clamps as well: 30 gives 24 and -1 gives 0.
        bus.setTone (30.0f, -1.0f);
        EXPECT_EQ (loadWord (entry.preDriveDb), 24.0f);
        EXPECT_EQ (loadWord (entry.aliveAmount), 0.0f);
    }

    // When the connection is destroyed, its tone entry is freed and its console id zeroed.
    EXPECT_EQ (loadWord (view.entry (index).ownerToken), freeToken);
    EXPECT_EQ (loadWord (view.entry (index).consoleId), 0u);
}

TEST_F (CompareTest, SetCompareStateNeedsTheConsolesOneLiveMixBusWithItsOwnEntry)
{
    struct Row
    {
        const char* what;
        bool isBus;
        std::uint64_t consoleId;
        bool secondBus;      // another mix bus joins the same console
        bool busEntriesFull; // every mix-bus compare entry is taken beforehand
        bool accepted;
    };

    // setCompareState(true) is accepted only for a mix bus in a non-zero console that is that
    // console's one live bus and holds its own compare entry. Every other row must be refused and
    // leave status non-original.
    const Row rows[] = {
        { "the console's one mix bus", true, consoleA, false, false, true },
        { "a mix bus outside any console", true, 0, false, false, false },
        { "a channel strip", false, consoleA, false, false, false },
        { "one of two mix buses on the console", true, consoleA, true, false, false },
        { "a mix bus that got no compare entry", true, consoleA, false, true, false },
    };

    for (const auto& row : rows)
    {
        // Fills the bus slots before the connection is built, so that connection gets no compare
        // entry.
        if (row.busEntriesFull)
            for (int i = 0; i < compareBusEntryCount; ++i)
                CompareBlockView::write (view.bus (i), localOwnerToken(), consoleB, compareState::processed, 0);

        {
            Connection instance (row.isBus, {});
            instance.joinConsole (row.consoleId);
            std::unique_ptr<Connection> second;

            if (row.secondBus)
            {
                second = std::make_unique<Connection> (true, juce::String());
                EXPECT_TRUE (second->joinConsole (row.consoleId)) << row.what;
            }

            EXPECT_EQ (instance.setCompareState (true), row.accepted) << row.what;
            EXPECT_EQ (instance.getCompareStatus().original, row.accepted) << row.what;

            // An accepted switch must also be reversible back to processed.
            if (row.accepted)
            {
                EXPECT_TRUE (instance.setCompareState (false)) << row.what;
                EXPECT_FALSE (instance.getCompareStatus().original) << row.what;
            }
        }

        // Clears every bus slot by hand after each row, so the next row starts from an empty
        // mix-bus range even where slots were filled directly.
        for (int i = 0; i < compareBusEntryCount; ++i)
        {
            storeWord (view.bus (i).active, 0u);
            storeWord (view.bus (i).ownerToken, freeToken);
        }
    }
}
