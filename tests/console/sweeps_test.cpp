/*
 * Tests the entry helpers on the shared compare test block, which the test process and its peer
 * processes all map. Claims put the claimer's owner token into an entry, either in one step or by
 * reserving it with busyToken and then publishing the token. Sweeps free entries whose owner
 * process is dead and clear the entry's in-use field. Busy entries and those of the calling
 * process are left untouched. The last test has eight peers claim and free five contested entries
 * while two of them are killed.
 */
#include "support/console/console_test_fixture.h"

#include "console/shared_block/block_names.h"
#include "console/shared_block/entry_claims.h"
#include "console/shared_block/shared_block.h"
#include "console/shared_block/shared_words.h"
#include "console/shared_block/sweeps.h"

#include <random>
#include <thread>

using namespace velmor::console;
using velmor::testing::ConsoleTest;
using velmor::testing::PeerProcess;
using velmor::testing::replyWord;

namespace
{
class SweepTest : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        // The empty suffix opens the block under its base names, the same ones each peer opens
        // with "compare".
        openConsoleCompareTest (compareBlock,
                                baseNameWithSuffix<ConsoleCompareTestBlock> (""),
                                initNameWithSuffix<ConsoleCompareTestBlock> (""));
        // An ASSERT failing in SetUp stops the test before its body runs.
        ASSERT_TRUE (compareBlock.isMapped());
    }

    void TearDown() override
    {
        compareBlock.close();
        ConsoleTest::TearDown();
    }

    std::unique_ptr<PeerProcess> startComparePeer()
    {
        auto peer = startPeer();
        EXPECT_EQ (replyWord (velmor::testing::openInPeer (*peer, "compare")), "opened");
        return peer;
    }

    // isOwnerToken leaves out free and busy entries, so only real claims are counted. The process
    // id is then read from the token's high half.
    int entriesOwnedBy (ProcessId processId)
    {
        int count = 0;

        for (auto& entry : compare()->entries)
            count += isOwnerToken (entry.ownerToken) && tokenProcessId (entry.ownerToken) == processId;

        return count;
    }

    ConsoleCompareTestBlock* compare() const { return compareBlock.as<ConsoleCompareTestBlock>(); }

    SharedBlock compareBlock;
};
} // namespace

TEST_F (SweepTest, FreesEntriesOfDeadProcessesOnly)
{
    auto doomed = startComparePeer();
    auto survivor = startComparePeer();
    // A peer's "claim n" reply is the number it claimed.
    ASSERT_EQ (doomed->request ("claim 3"), "3");
    ASSERT_EQ (survivor->request ("claim 2"), "2");

    // Entries of this very process are never swept, even ones that look
    // abandoned (no claimer in this process remembers them).
    auto* own = compare()->preEntries();
    // Claims with fresh tokens of this process that no variable keeps, so nothing here could free
    // them.
    ASSERT_GE (claimFreeEntry (own, comparePreEntryCount, makeOwnerToken()), 0);
    ASSERT_GE (claimFreeEntry (own, comparePreEntryCount, makeOwnerToken()), 0);

    // Entries marked busy (being claimed or cleared) are left to their marker.
    compare()->entries[0].ownerToken = busyToken;

    const auto doomedPid = static_cast<ProcessId> (doomed->pid());
    doomed->kill();
    ASSERT_TRUE (doomed->waitForExit().has_value());

    // Only the 3 entries of the killed peer are freed. The survivor's 2, this process's 2 and the
    // busy entry stay as they were, and a second sweep finds nothing.
    EXPECT_EQ (sweepDeadEntries (compare()->entries, compareEntryCount, &ConsoleCompareTestEntry::active), 3);
    EXPECT_EQ (entriesOwnedBy (doomedPid), 0);
    EXPECT_EQ (entriesOwnedBy (static_cast<ProcessId> (survivor->pid())), 2);
    EXPECT_EQ (entriesOwnedBy (currentProcessId()), 2);
    EXPECT_EQ (compare()->entries[0].ownerToken, busyToken);

    int activeLeft = 0;

    for (auto& entry : compare()->entries)
        activeLeft += entry.active != 0;

    // Only freed entries have active cleared, so the survivor's 2 entries are what stays active.
    EXPECT_EQ (activeLeft, 2) << "the swept entries' active flags are cleared";
    EXPECT_EQ (sweepDeadEntries (compare()->entries, compareEntryCount, &ConsoleCompareTestEntry::active), 0);
}

TEST_F (SweepTest, ClearsTheInUseFieldOfEachKindOfEntry)
{
    // A token of a process that cannot exist.
    const auto deadToken = composeOwnerToken (0x7ffffff0, 5);

    // The third argument to sweepDeadEntries names the member cleared on freeing. For tone entries
    // that is consoleId, and the other fields such as aliveAmount keep their values.
    ConsoleToneTestEntry tone {};
    tone.ownerToken = deadToken;
    tone.consoleId = 0xabc;
    tone.aliveAmount = 2.0f;

    PsuTestTelemetryEntry telemetry {};
    telemetry.ownerToken = deadToken;
    telemetry.active = 1;

    ConsoleCompareTestEntry compareEntry {};
    compareEntry.ownerToken = deadToken;
    compareEntry.active = 1;

    EXPECT_EQ (sweepDeadEntries (&tone, 1, &ConsoleToneTestEntry::consoleId), 1);
    EXPECT_EQ (sweepDeadEntries (&telemetry, 1, &PsuTestTelemetryEntry::active), 1);
    EXPECT_EQ (sweepDeadEntries (&compareEntry, 1, &ConsoleCompareTestEntry::active), 1);

    EXPECT_EQ (tone.ownerToken, freeToken);
    EXPECT_EQ (tone.consoleId, 0u);
    EXPECT_EQ (tone.aliveAmount, 2.0f) << "only the in-use field is cleared";
    EXPECT_EQ (telemetry.ownerToken, freeToken);
    EXPECT_EQ (telemetry.active, 0u);
    EXPECT_EQ (compareEntry.ownerToken, freeToken);
    EXPECT_EQ (compareEntry.active, 0u);

    // A null array is no error: nothing is swept even with a count of 128.
    EXPECT_EQ (sweepDeadEntries (static_cast<PsuTestTelemetryEntry*> (nullptr), 128, &PsuTestTelemetryEntry::active), 0);
}

TEST_F (SweepTest, ClaimsReleasesAndReservations)
{
    auto* entries = compare()->busEntries();
    const auto first = makeOwnerToken();
    const auto second = makeOwnerToken();

    // claimFreeEntry returns the index of the first free entry among count, or -1 when none is
    // free.
    EXPECT_EQ (claimFreeEntry (entries, 2, first), 0);
    EXPECT_EQ (claimFreeEntry (entries, 2, second), 1);
    EXPECT_EQ (claimFreeEntry (entries, 2, makeOwnerToken()), -1) << "all taken";

    EXPECT_TRUE (isOwnedBy (entries[0], first));
    EXPECT_FALSE (isOwnedBy (entries[0], second));
    EXPECT_FALSE (releaseEntry (entries[0], second)) << "only the owner frees";
    EXPECT_TRUE (releaseEntry (entries[0], first));
    EXPECT_FALSE (releaseEntry (entries[0], first)) << "already free";
    EXPECT_FALSE (isOwnedBy (entries[0], freeToken));

    // Reserving marks the entry busyToken, which neither claims nor sweeps take. publishClaim then
    // puts in the owner's token.
    const int reserved = reserveFreeEntry (entries, 2);
    EXPECT_EQ (reserved, 0);
    EXPECT_EQ (entries[0].ownerToken, busyToken);
    EXPECT_EQ (claimFreeEntry (entries, 2, makeOwnerToken()), -1) << "a reserved entry is not free";
    publishClaim (entries[0], first);
    EXPECT_TRUE (isOwnedBy (entries[0], first));
}

TEST_F (SweepTest, ManyProcessesClaimAndFreeWithoutTwoOwnersWhileSomeAreKilled)
{
    constexpr int peerCount = 8;
    constexpr int contestedEntries = 5;
    constexpr int claimsEach = 40;
    // Victims 1 and 5 are each killed while holding an entry, so only the sweeps of the six
    // running peers can free what they held.
    const std::size_t victims[] = { 1, 5 };

    std::vector<std::unique_ptr<PeerProcess>> peers;

    for (int i = 0; i < peerCount; ++i)
        peers.push_back (startComparePeer());

    for (auto& peer : peers)
        peer->send ("claim-stress " + std::to_string (contestedEntries) + " " + std::to_string (claimsEach));

    // Kill two of them while they claim, each as soon as it is seen owning
    // an entry: what they held stays owned by dead processes until the
    // others' sweeps free it.
    for (const auto victim : victims)
    {
        const auto victimPid = static_cast<ProcessId> (peers[victim]->pid());
        // Killing as soon as the victim owns something makes sure it dies holding at least one
        // entry.
        ASSERT_TRUE (velmor::testing::waitUntil ([&] { return entriesOwnedBy (victimPid) > 0; })) << "peer " << victim << " never claimed";
        peers[victim]->kill();
    }

    for (const auto victim : victims)
    {
        const auto victimPid = static_cast<ProcessId> (peers[victim]->pid());
        // Left a zombie until the end, so that its id cannot be reused.
        ASSERT_TRUE (peers[victim]->waitUntilEnded());
        // The test does not sweep here: only the running peers' own sweeps can bring the count to
        // 0.
        EXPECT_TRUE (velmor::testing::waitUntil ([&] { return entriesOwnedBy (victimPid) == 0; }))
            << "the running peers' sweeps never freed the entries of killed peer " << victim;
    }

    // The stop flag: the running peers finish once they made their claims.
    storeWord (compare()->entries[compareEntryCount - 1].heartbeatMs, std::uint32_t { 1 });
    const auto isVictim = [&] (std::size_t i) { return i == victims[0] || i == victims[1]; };

    for (std::size_t i = 0; i < peers.size(); ++i)
    {
        if (isVictim (i))
            continue;

        // The reply is "done <claims> <violations>". Each peer must have made at least its 40
        // claims and never seen an entry with two owners.
        const auto reply = peers[i]->readLine (velmor::testing::stateTimeoutMs).value_or ("");
        ASSERT_EQ (replyWord (reply), "done") << reply;
        EXPECT_GE (std::stol (replyWord (reply, 1)), claimsEach) << reply;
        EXPECT_EQ (replyWord (reply, 2), "0") << "violations";
    }

    for (std::size_t i = 0; i < peers.size(); ++i)
    {
        if (isVictim (i))
            continue;

        // Closing stdin ends a running peer, and waitForExit reaps it.
        peers[i]->closeInput();
        ASSERT_TRUE (peers[i]->waitForExit().has_value());
    }

    // Every peer has now ended, so whatever any of them still held belongs to a dead process.
    // After this sweep, every entry must be free and inactive.
    sweepDeadEntries (compare()->entries, compareEntryCount, &ConsoleCompareTestEntry::active);

    for (auto& entry : compare()->entries)
    {
        EXPECT_EQ (entry.ownerToken, freeToken);
        EXPECT_EQ (entry.active, 0u);
    }
}
