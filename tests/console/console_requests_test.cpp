/*
 * Checks how a mix bus asks channel strips in a peer process to join or leave a console through
 * shared blocks, and which of those requests a strip honours. A local Connection built with true
 * acts as the mix bus, and RemoteConnection objects are instances living in a started peer.
 * Requests travel as words in shared entries that the bus writes and the strip later takes. Taking
 * a request consumes it, so each test follows one order: send, take, then check that a second take
 * finds nothing. ConsoleRequestsTest only adds a lookup of listing rows by token to DirectoryTest.
 */
#include "connection_test_support.h"

#include "console/shared_block/retirement.h"

#include <functional>

using namespace velmor::console;
using velmor::testing::DirectoryTest;
using velmor::testing::RemoteConnection;
using velmor::testing::endedProcessId;

namespace
{
class ConsoleRequestsTest : public DirectoryTest
{
protected:
    // Searches the listing linearly by token and returns the first match, or null when no row
    // carries the token; the pointer aims into rows, so it is valid only while that vector is
    // neither changed nor replaced.
    const ConsolePreEntry* findRow (const std::vector<ConsolePreEntry>& rows, std::uint64_t token)
    {
        for (auto& row : rows)
            if (row.token == token)
                return &row;

        return nullptr;
    }
};
} // namespace

TEST_F (ConsoleRequestsTest, AMixBusConnectsAndDisconnectsAChannelStripInAnotherProcess)
{
    constexpr std::uint64_t console = 0xc0ffee;
    auto peer = startPeer();
    RemoteConnection guitar (*peer, "guitar", false);
    RemoteConnection keys (*peer, "keys", false);
    guitar.setName ("Guitar");
    keys.setName ("Keys");

    Connection bus (true, {});
    bus.joinConsole (console);

    // Only the two peer strips appear, so the bus does not list itself; a strip that has joined no
    // console shows consoleId 0.
    auto rows = bus.listConsolePres();
    ASSERT_EQ (rows.size(), 2u);
    ASSERT_NE (findRow (rows, guitar.token), nullptr);
    EXPECT_EQ (findRow (rows, guitar.token)->name.toStdString(), "Guitar");
    EXPECT_EQ (findRow (rows, guitar.token)->consoleId, 0u);
    EXPECT_TRUE (findRow (rows, guitar.token)->disconnectReady);
    EXPECT_TRUE (findRow (rows, guitar.token)->hasModelLink);

    // Only the ticked channel strip is asked, and it takes the offer once.
    EXPECT_EQ (bus.sendConnectRequests (console, { guitar.token }), 1);
    // takeConnectRequest returns the console id offered, or 0 when nothing is pending; keys was
    // not in the token list, so it has nothing to take.
    EXPECT_EQ (keys.takeConnectRequest(), 0u);
    EXPECT_EQ (guitar.takeConnectRequest(), console);
    // The first take consumed the offer, so a second take finds 0.
    EXPECT_EQ (guitar.takeConnectRequest(), 0u);
    // Joining updates the strip's own entry, which the next listing reads back as its consoleId.
    guitar.join (console);

    rows = bus.listConsolePres();
    ASSERT_NE (findRow (rows, guitar.token), nullptr);
    EXPECT_EQ (findRow (rows, guitar.token)->consoleId, console);

    // A channel strip already in a console is never asked to join one, and
    // one that is not in the console is never asked to leave it.
    EXPECT_EQ (bus.sendConnectRequests (console, { guitar.token }), 0);
    // Of the two tokens only guitar is in the console, so exactly one request is written and keys
    // is skipped.
    EXPECT_EQ (bus.sendDisconnectRequests (console, { guitar.token, keys.token }), 1);
    EXPECT_TRUE (guitar.takeDisconnectRequest (console));
    EXPECT_FALSE (guitar.takeDisconnectRequest (console));
    // Leaving with console 0 puts both strips outside any console for the checks below.
    guitar.join (0);

    // Only a mix bus sends, and never for console 0.
    Connection notABus (false, {});
    EXPECT_EQ (notABus.sendConnectRequests (console, { keys.token }), 0);
    // Console 0 means no console, so nothing is offered even by a real bus.
    EXPECT_EQ (bus.sendConnectRequests (0, { keys.token }), 0);
    EXPECT_EQ (keys.takeConnectRequest(), 0u);
}

TEST_F (ConsoleRequestsTest, AKilledProcessLeavesTheListingAndFreesItsSlot)
{
    auto peers = startPeers (2);
    RemoteConnection doomed (*peers[0], "doomed", false);
    RemoteConnection survivor (*peers[1], "survivor", false);
    // The doomed instance's slot is kept so the test can later check the slot itself, not just the
    // listing.
    const int slot = blocks.indexOf (doomed.token);
    ASSERT_GE (slot, 0);

    Connection bus (true, {});
    ASSERT_EQ (bus.listConsolePres().size(), 2u);

    peers[0]->kill();
    // The process has surely exited before the next listing, which then drops its row and frees
    // its slot's owner word to freeToken.
    ASSERT_TRUE (peers[0]->waitForExit().has_value());

    const auto rows = bus.listConsolePres();
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].token, survivor.token);
    EXPECT_EQ (loadWord (blocks.directory().entries[slot].ownerToken), freeToken);

    // The freed slot is taken by the next instance, with fresh parallel entries.
    RemoteConnection next (*peers[1], "next", false);
    // The next registration reuses the freed slot, and its model-link entry at the same index
    // carries the new token, so parallel blocks share the directory's slot index.
    EXPECT_EQ (blocks.indexOf (next.token), slot);
    EXPECT_EQ (blocks.modelLinks().entries[slot].ownerToken, next.token);
}

TEST_F (ConsoleRequestsTest, OnlyTheConsolesOneLiveMixBusCanSendAChannelStripAway)
{
    constexpr std::uint64_t console = 0xa11, other = 0xb22;
    auto peer = startPeer();
    RemoteConnection pre (*peer, "pre", false);
    pre.join (console);

    Connection bus (true, {});
    bus.joinConsole (console);
    Connection otherBus (true, {});
    otherBus.joinConsole (other);

    // A well-formed owner token whose process has ended, used to forge a mix bus that is listed
    // but dead.
    const auto deadBus = composeOwnerToken (endedProcessId(), 77);
    // Free slot for the forged bus entry; each case clears it first, so only the case that writes
    // it sees it.
    const int deadSlot = blocks.firstFreeIndex();

    // One disconnect request planted straight into the strip's shared entry: the token it claims
    // to come from, the console it names, the console the strip reports when taking it, and
    // whether the take must honour it.
    struct Case
    {
        const char* what;
        std::function<void()> arrange; // undone by the next case's reset
        std::uint64_t requestBus;
        std::uint64_t requestConsole;
        std::uint64_t takenFor;
        bool honoured;
    };

    // Only the first case meets every condition, so only it is honoured; for example the fifth is
    // refused because the strip takes it with console 0.
    const std::vector<Case> cases {
        { "from the console's one live mix bus", [] {}, bus.getToken(), console, console, true },
        { "naming another console", [] {}, bus.getToken(), other, console, false },
        { "from the mix bus of another console", [] {}, otherBus.getToken(), console, console, false },
        { "for a console the channel strip is not in", [] {}, otherBus.getToken(), other, other, false },
        { "while in no console", [] {}, bus.getToken(), console, 0, false },
        { "from a channel strip's token", [] {}, pre.token, console, console, false },
        { "from a mix bus whose process has ended",
          [&] { bus.joinConsole (0x333); blocks.writeEntry (deadSlot, deadBus, console, true, "Dead"); },
          deadBus, console, console, false },
        { "from one of two mix buses of the console", [&] { otherBus.joinConsole (console); }, bus.getToken(), console, console, false },
    };

    for (auto& c : cases)
    {
        // Each round restores the baseline (bus in console, otherBus in other, dead slot empty)
        // before arrange, so one case's setup cannot leak into the next.
        bus.joinConsole (console);
        otherBus.joinConsole (other);
        clearDirectoryEntry (blocks.directory().entries[deadSlot]);
        c.arrange();

        // The request words are written directly, not through sendDisconnectRequests, so each
        // refusal rule in takeDisconnectRequest is tested alone.
        auto& request = blocks.disconnectOf (pre.token);
        request.requestBusToken = c.requestBus;
        request.requestConsoleId = c.requestConsole;

        EXPECT_EQ (pre.takeDisconnectRequest (c.takenFor), c.honoured) << c.what;
        // Taking clears both words whether or not it honours them, so a refused request cannot be
        // taken later.
        EXPECT_EQ (request.requestBusToken, 0u) << c.what << ": the request must be gone either way";
        EXPECT_EQ (request.requestConsoleId, 0u) << c.what;
    }

    // Two mix buses in one console: neither may send channel strips away.
    otherBus.joinConsole (console);
    // The sending side applies the same rule: with two buses in the console, neither sends.
    EXPECT_EQ (bus.sendDisconnectRequests (console, { pre.token }), 0);
    EXPECT_EQ (otherBus.sendDisconnectRequests (console, { pre.token }), 0);
    otherBus.joinConsole (other);
    // With otherBus moved back out, bus is again the console's only live bus and its single
    // request is written.
    EXPECT_EQ (bus.sendDisconnectRequests (console, { pre.token }), 1);
}

TEST_F (ConsoleRequestsTest, AConnectOfferReachesOnlyAChannelStripOutsideAnyConsole)
{
    auto peer = startPeer();
    RemoteConnection pre (*peer, "pre", false);
    Connection bus (true, {});
    bus.joinConsole (0x51);

    // An offer that arrives after the channel strip joined elsewhere is
    // discarded, and gone.
    ASSERT_EQ (bus.sendConnectRequests (0x51, { pre.token }), 1);
    // The strip joins another console after the offer is written but before it is taken, so the
    // take returns 0.
    pre.join (0x52);
    EXPECT_EQ (pre.takeConnectRequest(), 0u);
    pre.join (0);
    // After leaving 0x52 the strip is outside any console again, yet still finds nothing: the
    // stale offer was discarded, not merely hidden.
    EXPECT_EQ (pre.takeConnectRequest(), 0u);

    // A channel strip whose process has ended is not asked.
    const auto ended = composeOwnerToken (endedProcessId(), 3);
    // A forged directory entry of an ended process, in no console and not a bus; of the two tokens
    // sent, only pre is asked, so the count is 1.
    blocks.writeEntry (blocks.firstFreeIndex(), ended, 0, false, "Ended");
    EXPECT_EQ (bus.sendConnectRequests (0x51, { ended, pre.token }), 1);
    EXPECT_EQ (pre.takeConnectRequest(), 0x51u);
}
