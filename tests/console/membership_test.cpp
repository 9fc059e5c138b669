/*
 * Tests how channel strips and mix buses join consoles through ConsoleMemberships: each change of
 * console makes a new generation, the audio side adopts one membership per block, and prune frees
 * only generations the audio thread can no longer hold. Memberships claim compare and telemetry
 * entries in shared blocks. The tests read and write those blocks directly through view helpers to
 * fill them, plant dead or stuck owners, and check states, loads and heartbeats. They also check
 * that one shared maintenance thread runs while some membership of a nonzero console holds a
 * reference and stops when the last one goes, and that it sweeps dead entries on a period.
 */
#include "membership_test_support.h"

#include "velmor/console/audio_side.h"
#include "console/console_membership.h"
#include "console/directory_maintenance.h"
#include "console/shared_block/entry_claims.h"
#include "console/tone_link.h"

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace velmor::console;
using velmor::testing::CompareBlockView;
using velmor::testing::ConsoleTest;
using velmor::testing::deadOwnerToken;
using velmor::testing::localOwnerToken;
using velmor::testing::TelemetryBlockView;
using velmor::testing::ToneBlockView;
using Instance = velmor::testing::LocalInstance;
using velmor::testing::waitUntil;

namespace
{
using Generations = std::vector<std::uint64_t>;
using Clock = std::chrono::steady_clock;

// Two distinct nonzero console ids; console 0 claims nothing, as ConsoleZeroMembershipHoldsNothing
// shows, so these avoid it.
constexpr std::uint64_t consoleA = 0xa1;
constexpr std::uint64_t consoleB = 0xb2;
} // namespace

//==============================================================================
TEST_F (ConsoleTest, PruneFreesOnlyMembershipsTheAudioThreadCannotHold)
{
    // Generations 1..4 (consoles 0, A, B, A). The audio thread finished its
    // last block on `lastBlockOn` (0: never ran) and may be inside a new one.
    struct Row
    {
        const char* what;
        std::uint64_t lastBlockOn;
        bool insideBlock;
        // Generations prune must leave, in ascending order.
        Generations kept;
    };

    // Reading a row: with the last finished block on 2 and a block in progress, that block may
    // have adopted any generation from 2 to the newest, so 2, 3 and 4 stay; once it ends, prune
    // leaves only 4.
    const Row rows[] = {
        { "audio never ran, idle", 0, false, { 4 } },
        { "audio idle after a block on an old one", 2, false, { 2, 4 } },
        { "audio idle after a block on the newest", 4, false, { 4 } },
        { "audio inside a block, last finished on an old one", 2, true, { 2, 3, 4 } },
        { "audio inside its first block", 0, true, { 1, 2, 3, 4 } },
        { "audio inside a block, last finished on the newest", 4, true, { 4 } },
    };

    for (const auto& row : rows)
    {
        // A bare ConsoleMemberships starts with no membership, so even the join of console 0
        // counts as a change and gets generation 1.
        ConsoleMemberships memberships (false);
        ToneLink tone ("", false);
        AudioSide audio (memberships, tone);
        const std::uint64_t consoles[] = { 0, consoleA, consoleB, consoleA };

        for (auto consoleId : consoles)
        {
            ASSERT_TRUE (memberships.join (consoleId).changed);

            // Running one block right after the join that made generation lastBlockOn makes it the
            // last generation the audio thread finished a block on; rows with 0 never match, since
            // generations start at 1.
            if (memberships.getCurrent()->generation == row.lastBlockOn)
            {
                audio.beginBlock (1);
                audio.endBlock();
            }
        }

        ASSERT_EQ (memberships.generations(), (Generations { 1, 2, 3, 4 }));

        // A block begun and left open stands for the audio thread being inside a block while prune
        // runs.
        if (row.insideBlock)
            audio.beginBlock (2);

        memberships.prune();
        EXPECT_EQ (memberships.generations(), row.kept) << row.what;

        if (row.insideBlock)
        {
            // Once that block ends, the audio thread has moved on to the newest membership, so
            // only generation 4 is needed.
            audio.endBlock();
            memberships.prune();
            EXPECT_EQ (memberships.generations(), Generations { 4 }) << row.what << ", after the block";
        }
    }
}

TEST_F (ConsoleTest, JoiningTheSameUsableConsoleChangesNothing)
{
    // Unlike a bare ConsoleMemberships, an Instance starts on console 0 as generation 1.
    Instance pre (false);
    EXPECT_EQ (pre.generations(), Generations { 1 });
    // Joining the console it is already on succeeds without making a new generation.
    EXPECT_TRUE (pre.join (0));
    EXPECT_EQ (pre.generations(), Generations { 1 });

    // The first join of A makes generation 2, and generation 1 is gone without an explicit prune
    // since no audio block ever adopted it; the repeat join of A adds nothing.
    EXPECT_TRUE (pre.join (consoleA));
    EXPECT_TRUE (pre.join (consoleA));
    EXPECT_EQ (pre.generations(), Generations { 2 });
}

TEST_F (ConsoleTest, ConsolesABAGiveNewGenerationsFreedOnceTheAudioThreadMovesOn)
{
    Instance pre (false);
    pre.runBlock(); // the audio thread runs on console 0 (generation 1)

    EXPECT_TRUE (pre.join (consoleA));
    EXPECT_TRUE (pre.join (consoleB));
    EXPECT_TRUE (pre.join (consoleA));
    // Generations 2 and 3 were never adopted by a block, so only 1, held since the block above,
    // and the newest remain; A to B to A gives generation 4 rather than reusing 2.
    EXPECT_EQ (pre.generations(), (Generations { 1, 4 }));
    EXPECT_EQ (pre.memberships.getCurrentConsoleId(), consoleA);

    // A block on the current membership moves the audio thread to generation 4, after which prune
    // can free generation 1.
    pre.runBlock();
    EXPECT_EQ (pre.audio.adoptedMembership()->generation, 4u);
    pre.prune();
    EXPECT_EQ (pre.generations(), Generations { 4 });
}

TEST_F (ConsoleTest, ReplacedMembershipStopsCountingAtOnceAndItsLoadWhenTheAudioThreadMovesOn)
{
    // The views map the shared compare block and console A's telemetry block so the test can watch
    // the entries this instance claims.
    CompareBlockView compare;
    TelemetryBlockView telemetryA;
    ASSERT_TRUE (compare.open());
    ASSERT_TRUE (telemetryA.open (consoleA));

    Instance pre (false);
    ASSERT_TRUE (pre.join (consoleA));
    // One block publishing a load of 0.5 makes the telemetry entry active before the console
    // changes.
    pre.audio.beginBlock (100);
    pre.audio.publishTelemetry (true, 0.5f, 100);
    pre.audio.endBlock();

    const auto* first = pre.memberships.getCurrent();
    auto& compareEntry = compare.compare().entries[first->compare.getEntryIndex()];
    auto& telemetryEntry = telemetryA.entry (first->telemetry.getEntryIndex());
    ASSERT_EQ (compareEntry.active, 1u);
    ASSERT_EQ (telemetryEntry.active, 1u);

    // Generation 2 survives this join because the audio thread's last block used it.
    ASSERT_TRUE (pre.join (consoleB));
    EXPECT_EQ (compareEntry.active, 0u) << "the old console stops counting this instance at once";
    EXPECT_EQ (telemetryEntry.active, 1u) << "the audio thread may still be publishing there";
    EXPECT_EQ (pre.generations(), (Generations { 2, 3 }));

    // The next block adopts generation 3; only then can prune free generation 2 and hand both of
    // its entries back as freeToken.
    pre.audio.beginBlock (200);
    EXPECT_EQ (telemetryEntry.active, 0u) << "left behind by the audio thread";
    EXPECT_EQ (pre.audio.block().consoleId, consoleB);
    pre.audio.endBlock();
    pre.prune();
    EXPECT_EQ (pre.generations(), Generations { 3 });
    EXPECT_EQ (loadWord (compareEntry.ownerToken), freeToken);
    EXPECT_EQ (loadWord (telemetryEntry.ownerToken), freeToken);
}

TEST_F (ConsoleTest, AFailedJoinStaysCurrentAndIsRetried)
{
    CompareBlockView compare;
    ASSERT_TRUE (compare.open());

    // Every channel-strip compare entry taken by instances of this process.
    std::vector<std::uint64_t> owners;

    // Entries are written for console B and their tokens kept, so a single one can be released
    // later by its owner.
    for (int i = 0; i < comparePreEntryCount; ++i)
    {
        owners.push_back (localOwnerToken());
        CompareBlockView::write (compare.pre (i), owners.back(), consoleB, compareState::processed, 0);
    }

    Instance pre (false);
    // The failed join still becomes the current membership, on console A with a new generation 2,
    // but is marked not OK.
    EXPECT_FALSE (pre.join (consoleA));
    EXPECT_EQ (pre.memberships.getCurrentConsoleId(), consoleA);
    EXPECT_FALSE (pre.memberships.isCurrentOk());
    EXPECT_EQ (pre.generations(), Generations { 2 });

    // The audio thread sees the failure through the block it adopts: neither usable nor with a
    // valid tone link.
    const auto& block = pre.audio.beginBlock (5);
    EXPECT_FALSE (block.usable);
    EXPECT_FALSE (block.toneLinkValid);
    pre.audio.endBlock();

    // Freeing channel-strip entry 17 leaves the retry exactly one place to land.
    releaseEntry (compare.pre (17), owners[17]);
    EXPECT_TRUE (pre.join (consoleA)) << "the same console again retries a failed join";
    EXPECT_TRUE (pre.memberships.isCurrentOk());
    // The retry makes generation 3, and its compare index shows channel-strip entry i sits at
    // compareBusEntryCount + i of the compare table, after the mix-bus entries.
    EXPECT_EQ (pre.memberships.getCurrent()->generation, 3u);
    EXPECT_EQ (pre.memberships.getCurrent()->compare.getEntryIndex(), compareBusEntryCount + 17);
}

TEST_F (ConsoleTest, FailedJoinOfAMixBusTakesNoMaintenanceReference)
{
    CompareBlockView compare;
    ASSERT_TRUE (compare.open());

    // Every mix-bus compare entry is taken for console B, so a mix bus cannot get one for A.
    for (int i = 0; i < compareBusEntryCount; ++i)
        CompareBlockView::write (compare.bus (i), localOwnerToken(), consoleB, compareState::processed, 0);

    Instance bus (true);
    EXPECT_FALSE (bus.join (consoleA));
    // The failed membership stays current but, unlike a successful join on a nonzero console,
    // holds no maintenance reference.
    EXPECT_FALSE (bus.memberships.getCurrent()->holdsMaintenance());
}

TEST_F (ConsoleTest, ConsoleZeroMembershipHoldsNothing)
{
    // Arguments as used here are kind (mix bus or not), console id and generation; console 0 is OK
    // yet maps no telemetry block and claims nothing.
    ConsoleMembership none (false, 0, 1);
    EXPECT_TRUE (none.isOk());
    EXPECT_FALSE (none.telemetry.isMapped());
    EXPECT_FALSE (none.telemetry.hasEntry());
    EXPECT_FALSE (none.compare.hasEntry());
    EXPECT_FALSE (none.holdsMaintenance());

    // A channel strip on a real console claims a telemetry entry and an active compare entry and
    // keeps maintenance alive.
    ConsoleMembership pre (false, consoleA, 2);
    EXPECT_TRUE (pre.isOk());
    EXPECT_TRUE (pre.telemetry.hasEntry());
    EXPECT_TRUE (pre.compare.isActive());
    EXPECT_TRUE (pre.holdsMaintenance());

    // A mix bus maps the console's telemetry block to read it but claims no telemetry entry of its
    // own.
    ConsoleMembership bus (true, consoleA, 3);
    EXPECT_TRUE (bus.isOk());
    EXPECT_TRUE (bus.telemetry.isMapped());
    EXPECT_FALSE (bus.telemetry.hasEntry());
    EXPECT_TRUE (bus.compare.isActive());
}

//==============================================================================
TEST_F (ConsoleTest, MaintenanceThreadStartsStopsAndRestartsWithMemberships)
{
    // The test needs no maintenance thread running at the start; one left over from elsewhere
    // would break every expectation below.
    ASSERT_FALSE (DirectoryMaintenance::isAlive());

    {
        Instance pre (false);
        Instance bus (true);
        EXPECT_FALSE (DirectoryMaintenance::isAlive()) << "console 0 needs no maintenance";

        ASSERT_TRUE (pre.join (consoleA));
        EXPECT_TRUE (DirectoryMaintenance::isAlive());
        ASSERT_TRUE (bus.join (consoleB));

        // Both acquire calls return the same object while one is alive.
        EXPECT_EQ (DirectoryMaintenance::acquire(), DirectoryMaintenance::acquire()) << "one per module";

        // Moving the channel strip to console 0 drops its reference, while the mix bus on B still
        // holds one.
        ASSERT_TRUE (pre.join (0));
        EXPECT_TRUE (DirectoryMaintenance::isAlive()) << "the mix bus is still in a console";
        ASSERT_TRUE (bus.join (0));
        EXPECT_FALSE (DirectoryMaintenance::isAlive()) << "the last membership of a console took it along";

        ASSERT_TRUE (bus.join (consoleA));
        EXPECT_TRUE (DirectoryMaintenance::isAlive()) << "the next join starts a new one";
    }

    // Destroying both instances at the end of the scope releases the last reference.
    EXPECT_FALSE (DirectoryMaintenance::isAlive());
}

TEST_F (ConsoleTest, MaintenanceThreadSweepsDeadEntriesAndStuckClaims)
{
    CompareBlockView compare;
    ASSERT_TRUE (compare.open());
    ASSERT_FALSE (DirectoryMaintenance::isAlive());

    // Acquiring directly starts the thread with no membership involved; the first sweep is awaited
    // so later counts cover sweeps after the planted entries.
    auto maintenance = DirectoryMaintenance::acquire();
    ASSERT_TRUE (waitUntil ([&] { return maintenance->getSweepCount() >= 1; }));

    // A mix bus whose process died in ORIGINAL, and an entry left "being
    // claimed" by a process killed inside its claim.
    CompareBlockView::write (compare.bus (9), deadOwnerToken(), consoleA, compareState::original, 0);
    // The clock and sweep count are read just before planting the busy entry, so how long it
    // stayed stuck is measured from when it appeared.
    const auto markedAt = Clock::now();
    const auto sweepsAtMark = maintenance->getSweepCount();
    // busyToken marks an entry in the middle of being claimed; nothing here ever finishes this
    // claim.
    CompareBlockView::write (compare.pre (9), busyToken, consoleA, compareState::processed, 0);

    // The sweep running at the mark may have passed the entry already; the
    // next one frees it.
    ASSERT_TRUE (waitUntil ([&] { return maintenance->getSweepCount() >= sweepsAtMark + 2; }));
    EXPECT_EQ (loadWord (compare.bus (9).ownerToken), freeToken);
    EXPECT_EQ (loadWord (compare.bus (9).active), 0u);

    // The stuck claim is freed only once it has been busy for at least stuckClaimMs, which the
    // elapsed time checks below.
    ASSERT_TRUE (waitUntil ([&] { return loadWord (compare.pre (9).ownerToken) == freeToken; }));
    const auto stuckFor = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - markedAt).count();
    EXPECT_GE (stuckFor, static_cast<long> (stuckClaimMs));
    EXPECT_EQ (loadWord (compare.pre (9).active), 0u);

    // About every 200 ms, not busily: sweeps finished within a span are at
    // most one more than the periods that fit into it, however long a
    // loaded machine made the span.
    const auto spanStart = Clock::now();
    const auto sweepsBefore = maintenance->getSweepCount();
    std::this_thread::sleep_for (std::chrono::milliseconds (timing::maintenancePeriodMs * 3));
    const auto sweepsInSpan = maintenance->getSweepCount() - sweepsBefore;
    // Dividing two durations gives a whole count of periods, e.g. a span of 3.4 periods counts 3,
    // so at most 4 sweeps may have finished in it.
    const auto periodsInSpan = (Clock::now() - spanStart) / std::chrono::milliseconds (timing::maintenancePeriodMs);
    EXPECT_LE (sweepsInSpan, periodsInSpan + 1) << "runs about every 200 ms, not busily";
}

//==============================================================================
TEST_F (ConsoleTest, AudioBlockReadsToneOnlyWithExactlyOneMixBusInAUsableConsole)
{
    Instance pre (false);
    Instance bus (true);
    ASSERT_TRUE (pre.join (consoleA));

    // Runs one block on the channel strip and checks the tone it reads; 0 dB and 1.0 are what it
    // sees whenever the console lacks exactly one usable mix bus.
    auto expectTone = [&] (float preDriveDb, float aliveAmount, const char* what)
    {
        pre.audio.beginBlock (timing::millisecondCounter());
        const auto tone = pre.audio.readTone();
        pre.audio.endBlock();
        EXPECT_EQ (tone.preDriveDb, preDriveDb) << what;
        EXPECT_EQ (tone.aliveAmount, aliveAmount) << what;
    };

    // The mix bus sets its tone before joining, so the first check shows the strip ignores it
    // while the bus is not in console A.
    bus.tone.setTone (9.0f, 2.0f);
    expectTone (0.0f, 1.0f, "no mix bus in the console yet");

    ASSERT_TRUE (bus.join (consoleA));
    expectTone (9.0f, 2.0f, "the console's one mix bus");

    {
        // A second mix bus in the same console leaves no single source; leaving the scope destroys
        // it, and the remaining bus's tone is read again.
        Instance second (true);
        ASSERT_TRUE (second.join (consoleA));
        expectTone (0.0f, 1.0f, "two mix buses");
    }

    expectTone (9.0f, 2.0f, "one again");

    // A foreign writer's values (bypassing the writer's own clamping).
    ToneBlockView toneView;
    ASSERT_TRUE (toneView.open());
    // Writing straight into the shared tone entry skips setTone; with these values in the entry
    // the reader falls back to the defaults.
    storeWord (toneView.entry (bus.tone.getEntryIndex()).preDriveDb, -7.0f);
    storeWord (toneView.entry (bus.tone.getEntryIndex()).aliveAmount, std::numeric_limits<float>::infinity());
    expectTone (0.0f, 1.0f, "hostile values");
}

TEST_F (ConsoleTest, ChannelStripAcknowledgesTheConsoleSideItSettledOn)
{
    CompareBlockView compare;
    ASSERT_TRUE (compare.open());
    Instance pre (false);
    Instance bus (true);
    ASSERT_TRUE (pre.join (consoleA));
    ASSERT_TRUE (bus.join (consoleA));

    // busEntry.state is written directly below to play the mix bus switching between original and
    // processed.
    auto& entry = compare.compare().entries[pre.memberships.getCurrent()->compare.getEntryIndex()];
    auto& busEntry = compare.compare().entries[bus.memberships.getCurrent()->compare.getEntryIndex()];

    struct Step
    {
        std::uint32_t busState;
        bool settled;
        std::uint32_t expected;
    };

    // While not settled the strip reports switching whatever the bus state; once settled it echoes
    // the bus state, e.g. original and settled gives original.
    const Step steps[] = {
        { compareState::processed, false, compareState::switching },
        { compareState::processed, true, compareState::processed },
        { compareState::original, false, compareState::switching },
        { compareState::original, true, compareState::original },
    };

    // now steps by 10 ms per block so each heartbeat check sees a new value.
    std::uint32_t now = 1000;

    for (const auto& step : steps)
    {
        storeWord (busEntry.state, step.busState);
        const auto& block = pre.audio.beginBlock (now);
        // The block tells the strip which side to play from the mix-bus entry's state.
        EXPECT_EQ (block.original, step.busState == compareState::original);
        pre.audio.acknowledgeCompare (step.settled, now);
        pre.audio.endBlock();
        EXPECT_EQ (loadWord (entry.state), step.expected);
        EXPECT_EQ (loadWord (entry.heartbeatMs), now);
        now += 10;
    }

    // The mix bus beats in its own blocks and writes no state there.
    bus.audio.beginBlock (now);
    bus.audio.acknowledgeCompare (true, now);
    bus.audio.endBlock();
    EXPECT_EQ (loadWord (busEntry.heartbeatMs), now);
    // Still original from the last step: the mix bus's acknowledge left the state the test wrote.
    EXPECT_EQ (loadWord (busEntry.state), compareState::original);

    // Releasing resources: the channel strip reports switching, its load stops.
    pre.audio.beginBlock (now);
    pre.audio.publishTelemetry (true, 0.3f, now);
    pre.audio.endBlock();
    pre.audio.releaseEntries();
    EXPECT_EQ (loadWord (entry.state), compareState::switching);
    EXPECT_EQ (bus.memberships.getCurrent()->telemetry.read (now).count, 0);
}

TEST_F (ConsoleTest, AudioBlockSumsTheConsolesLoadsAndClearsItsOwn)
{
    // Two channel strips and a mix bus, all in console A, publish and read at the same time now.
    Instance a (false), b (false), bus (true);
    ASSERT_TRUE (a.join (consoleA));
    ASSERT_TRUE (b.join (consoleA));
    ASSERT_TRUE (bus.join (consoleA));
    const std::uint32_t now = 3000;

    a.audio.beginBlock (now);
    a.audio.publishTelemetry (true, 0.5f, now);
    a.audio.endBlock();
    b.audio.beginBlock (now);
    b.audio.publishTelemetry (true, 0.25f, now);
    const auto seenByB = b.audio.readTelemetry (now);
    b.audio.endBlock();
    // b counts both publishers, but its own 0.25 is not in the sum it reads: 0.5 is a's load
    // alone; the mix bus publishes nothing and sees 0.5 + 0.25 = 0.75.
    EXPECT_EQ (seenByB.count, 2);
    EXPECT_FLOAT_EQ (seenByB.sum, 0.5f);

    bus.audio.beginBlock (now);
    const auto seenByBus = bus.audio.readTelemetry (now);
    bus.audio.endBlock();
    EXPECT_EQ (seenByBus.count, 2);
    EXPECT_FLOAT_EQ (seenByBus.sum, 0.75f);

    // After a deactivates its telemetry, the mix bus counts only b.
    a.audio.beginBlock (now + 1);
    a.audio.deactivateTelemetry();
    a.audio.endBlock();
    EXPECT_EQ (bus.memberships.getCurrent()->telemetry.read (now + 1).count, 1);
}

//==============================================================================
TEST_F (ConsoleTest, MembershipUsabilityFollowsTheEntriesItGot)
{
    CompareBlockView compare;
    ASSERT_TRUE (compare.open());

    // Each row joins its own console; `compareFull` takes every compare entry
    // of the instance's kind first (for another console), `telemetryFull`
    // every entry of the row's telemetry block.
    struct Row
    {
        const char* what;
        bool isBus, compareFull, telemetryFull;
        bool ok, compareEntry, compareActive, telemetryEntry, maintenance;
    };

    // Reading the second row: a channel strip whose telemetry block is full still gets a compare
    // entry but leaves it inactive, is not OK and takes no maintenance reference; a full compare
    // table instead costs it the compare entry while it keeps its telemetry entry.
    const Row rows[] = {
        { "channel strip, room everywhere", false, false, false, true, true, true, true, true },
        { "channel strip, telemetry full", false, false, true, false, true, false, false, false },
        { "channel strip, compare full", false, true, false, false, false, false, true, false },
        { "mix bus, room everywhere", true, false, false, true, true, true, false, true },
        { "mix bus, telemetry full (it claims none)", true, false, true, true, true, true, false, true },
        { "mix bus, compare full", true, true, false, false, false, false, false, false },
    };

    // Each row bumps the id first, so rows use consoles 0x101 to 0x106 and each opens a telemetry
    // block no earlier row touched.
    std::uint64_t consoleId = 0x100;

    for (const auto& row : rows)
    {
        ++consoleId;
        TelemetryBlockView telemetry;
        ASSERT_TRUE (telemetry.open (consoleId)) << row.what;

        const int compareCount = row.isBus ? compareBusEntryCount : comparePreEntryCount;
        // Picks the mix-bus or channel-strip half of the compare table, matching compareCount.
        auto compareEntry = [&] (int i) -> ConsoleCompareTestEntry& { return row.isBus ? compare.bus (i) : compare.pre (i); };

        if (row.compareFull)
            for (int i = 0; i < compareCount; ++i)
                CompareBlockView::write (compareEntry (i), localOwnerToken(), consoleB, compareState::processed, 0);

        if (row.telemetryFull)
            for (int i = 0; i < telemetryEntryCount; ++i)
                TelemetryBlockView::write (telemetry.entry (i), localOwnerToken(), false, 0.0f, 0);

        {
            ConsoleMembership membership (row.isBus, consoleId, 2);
            EXPECT_EQ (membership.isOk(), row.ok) << row.what;
            EXPECT_EQ (membership.compare.hasEntry(), row.compareEntry) << row.what;
            EXPECT_EQ (membership.compare.isActive(), row.compareActive) << row.what;
            EXPECT_EQ (membership.telemetry.hasEntry(), row.telemetryEntry) << row.what;
            EXPECT_EQ (membership.holdsMaintenance(), row.maintenance) << row.what;
        }

        EXPECT_FALSE (DirectoryMaintenance::isAlive()) << row.what << ": the membership took its reference along";

        // Every compare entry of the row's kind is reset by hand, whether the test or the
        // membership filled it, so the next row starts with room.
        for (int i = 0; i < compareCount; ++i)
        {
            storeWord (compareEntry (i).active, 0u);
            storeWord (compareEntry (i).ownerToken, freeToken);
        }
    }
}

TEST_F (ConsoleTest, MaintainBeatsForAMixBusAndSweepsTheTelemetryOfEveryMembership)
{
    CompareBlockView compare;
    ASSERT_TRUE (compare.open());

    Instance bus (true);
    Instance pre (false);
    ASSERT_TRUE (bus.join (consoleA));
    ASSERT_TRUE (pre.join (consoleA));
    pre.runBlock(); // the audio thread holds console A's membership ...
    ASSERT_TRUE (pre.join (consoleB)); // ... so it survives the join of B
    ASSERT_EQ (pre.generations(), (Generations { 2, 3 }));

    auto& busEntry = compare.compare().entries[bus.memberships.getCurrent()->compare.getEntryIndex()];
    auto& preEntry = compare.compare().entries[pre.memberships.getCurrent()->compare.getEntryIndex()];
    // The subtraction is unsigned, so it wraps rather than going negative when the counter is
    // below 60000.
    const std::uint32_t longAgo = timing::millisecondCounter() - 60000;
    storeWord (busEntry.heartbeatMs, longAgo);
    storeWord (preEntry.heartbeatMs, longAgo);

    TelemetryBlockView telemetryA, telemetryB;
    ASSERT_TRUE (telemetryA.open (consoleA));
    ASSERT_TRUE (telemetryB.open (consoleB));
    // Entry 100 in each console's telemetry block is made active under a dead owner.
    TelemetryBlockView::write (telemetryA.entry (100), deadOwnerToken(), true, 1.0f, 0);
    TelemetryBlockView::write (telemetryB.entry (100), deadOwnerToken(), true, 1.0f, 0);

    bus.maintain();
    EXPECT_TRUE (timing::isFresh (timing::millisecondCounter(), loadWord (busEntry.heartbeatMs)))
        << "a mix bus beats at every maintain";

    // The channel strip's memberships are generation 2 on A, still held by the audio thread, and
    // generation 3 on B, the only membership in that console.
    pre.maintain();
    EXPECT_EQ (loadWord (preEntry.heartbeatMs), longAgo) << "a channel strip beats only after its audio blocks";
    EXPECT_EQ (pre.generations(), (Generations { 2, 3 })) << "the audio thread still holds console A's";

    // Both planted entries end up free and inactive, in A's block and in B's.
    for (auto* view : { &telemetryA, &telemetryB })
    {
        EXPECT_EQ (loadWord (view->entry (100).ownerToken), freeToken);
        EXPECT_EQ (loadWord (view->entry (100).active), 0u);
    }
}
