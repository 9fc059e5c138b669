/*
 * Tests how MODEL LINK passes one channel strip's model change to the other unheld channel strips
 * of its console. The change travels as requests in the shared link entries, and each strip takes
 * them with applyModelLinkRequests. Channel strips run in peer processes and are driven by text
 * commands through RemoteConnection, while mix buses are local Connection objects. The fixture's
 * blocks give direct access to link and directory entries, so tests can read requests in flight or
 * forge them. A model request counts only when the console has one live mix bus with MODEL LINK
 * on, and taking requests clears them in every case tested.
 */
#include "connection_test_support.h"

#include "console/shared_block/retirement.h"

#include <functional>

using namespace velmor::console;
using velmor::testing::DirectoryTest;
using velmor::testing::RemoteConnection;
using velmor::testing::endedProcessId;
using velmor::testing::replyField;

namespace
{
// Reads a channel strip's state back from its own process, so tests check what the strip applied
// and not only what it published.
class ModelLinkTest : public DirectoryTest
{
protected:
    // Parses the model field of the info reply; std::stoi throws if the field is not a number,
    // which fails the test instead of reading as model 0.
    static int modelOf (RemoteConnection& pre)
    {
        return std::stoi (replyField (pre.command ("info"), "model"));
    }

    // Any hold value other than the exact text 1 reads as not held.
    static bool holds (RemoteConnection& pre)
    {
        return replyField (pre.command ("info"), "hold") == "1";
    }
};
} // namespace

TEST_F (ModelLinkTest, ACircuitChangeReachesTheUnheldChannelStripsOfItsConsoleOnly)
{
    constexpr std::uint64_t consoleA = 0xaaa1, consoleB = 0xbbb2;
    // Two peer processes put strips of console A on both sides, so a request must cross processes;
    // elsewhere shares a process with lead but sits in console B, so sharing a process is no path
    // for a model change.
    auto peers = startPeers (2);
    RemoteConnection lead (*peers[0], "lead", false);
    RemoteConnection elsewhere (*peers[0], "elsewhere", false);
    RemoteConnection follower (*peers[1], "follower", false);
    RemoteConnection holder (*peers[1], "holder", false);

    // Both consoles get a mix bus and both later switch MODEL LINK on, so elsewhere is excluded by
    // its console id and not by a disabled link.
    Connection busA (true, {});
    busA.joinConsole (consoleA);
    Connection busB (true, {});
    busB.joinConsole (consoleB);

    for (auto* pre : { &lead, &follower, &holder })
        pre->join (consoleA);

    elsewhere.join (consoleB);

    for (auto* pre : { &lead, &follower, &holder, &elsewhere })
        pre->setModelIndex (1);

    // holder stays in console A, so its refusal below comes only from the hold.
    holder.hold (true);

    // Without MODEL LINK nothing is passed on.
    lead.changeModel (5);
    // A model of -1 in the result means no model was taken.
    EXPECT_EQ (follower.applyModelLinkRequests().model, -1);

    ASSERT_TRUE (busA.setConsoleModelLink (true));
    ASSERT_TRUE (busB.setConsoleModelLink (true));
    // The earlier change left no request behind, so the model is changed again once the link is
    // on.
    lead.changeModel (5);

    EXPECT_EQ (follower.applyModelLinkRequests().model, 5);
    EXPECT_EQ (modelOf (follower), 5);
    EXPECT_EQ (holder.applyModelLinkRequests().model, -1);
    EXPECT_EQ (elsewhere.applyModelLinkRequests().model, -1);
    // The strip that made the change gets no request for itself.
    EXPECT_EQ (lead.applyModelLinkRequests().model, -1);
    EXPECT_EQ (modelOf (holder), 1);
    EXPECT_EQ (modelOf (elsewhere), 1);

    // The mix bus sees the new models and the hold.
    for (auto& row : busA.listConsolePres())
    {
        if (row.token == follower.token)
        {
            EXPECT_EQ (row.model, 5);
        }

        if (row.token == holder.token)
        {
            EXPECT_TRUE (row.modelProtected);
        }
    }

    // Requests are taken once.
    EXPECT_EQ (follower.applyModelLinkRequests().model, -1);

    // A channel strip that holds its model passes nothing on either.
    holder.changeModel (7);
    // A held strip's own change makes no request for the others.
    EXPECT_EQ (follower.applyModelLinkRequests().model, -1);
}

TEST_F (ModelLinkTest, SwitchingModelLinkCancelsRequestsInFlight)
{
    constexpr std::uint64_t console = 0x3c;
    auto peer = startPeer();
    RemoteConnection lead (*peer, "lead", false);
    RemoteConnection follower (*peer, "follower", false);
    Connection bus (true, {});
    bus.joinConsole (console);
    lead.join (console);
    follower.join (console);
    ASSERT_TRUE (bus.setConsoleModelLink (true));

    lead.changeModel (2);
    // Reads the request straight from the follower's link entry before the follower takes it.
    ASSERT_EQ (blocks.linkOf (follower.token).requestedModel, 2);

    EXPECT_TRUE (bus.setConsoleModelLink (false));
    EXPECT_FALSE (bus.isModelLinkEnabled());
    EXPECT_EQ (blocks.linkOf (follower.token).requestedModel, -1);
    EXPECT_EQ (follower.applyModelLinkRequests().model, -1);

    lead.changeModel (3);
    // With the link off, a change makes no request at all.
    EXPECT_EQ (blocks.linkOf (follower.token).requestedModel, -1);

    // Switching it on again cancels too.
    EXPECT_TRUE (bus.setConsoleModelLink (true));
    lead.changeModel (4);
    ASSERT_EQ (blocks.linkOf (follower.token).requestedModel, 4);
    EXPECT_TRUE (bus.setConsoleModelLink (false));
    EXPECT_EQ (blocks.linkOf (follower.token).requestedModel, -1);

    // Restoring saved state cancels even without a change, and needs no
    // uniqueness.
    EXPECT_TRUE (bus.setConsoleModelLink (true));
    lead.changeModel (6);
    ASSERT_EQ (blocks.linkOf (follower.token).requestedModel, 6);
    bus.restoreConsoleModelLink (true);
    EXPECT_EQ (blocks.linkOf (follower.token).requestedModel, -1);
    // The stored flag is checked through the bus's own link entry.
    EXPECT_EQ (blocks.linkOf (bus.getToken()).modelLinkEnabled, 1);

    // Only the console's one live mix bus may switch it.
    Connection copy (true, {});
    copy.joinConsole (console);
    // With a second live bus in the console, both the current bus and the newcomer are refused,
    // and the setting keeps its earlier value.
    EXPECT_FALSE (bus.setConsoleModelLink (false));
    EXPECT_FALSE (copy.setConsoleModelLink (true));
    EXPECT_TRUE (bus.isModelLinkEnabled());
}

TEST_F (ModelLinkTest, HoldCommandsFromTheMixBus)
{
    constexpr std::uint64_t console = 0x4d, other = 0x4e;
    auto peer = startPeer();
    RemoteConnection lead (*peer, "lead", false);
    RemoteConnection follower (*peer, "follower", false);
    Connection bus (true, {});
    bus.joinConsole (console);
    Connection otherBus (true, {});
    otherBus.joinConsole (other);
    lead.join (console);
    follower.join (console);
    ASSERT_TRUE (bus.setConsoleModelLink (true));

    // Refused because the requesting bus belongs to another console.
    EXPECT_FALSE (otherBus.requestPreModelProtection (follower.token, console, true));
    // Refused because the named console is not the bus's own.
    EXPECT_FALSE (bus.requestPreModelProtection (follower.token, other, true));
    // Refused because the target is the bus itself and not a channel strip.
    EXPECT_FALSE (bus.requestPreModelProtection (bus.getToken(), console, true));
    ASSERT_TRUE (bus.requestPreModelProtection (follower.token, console, true));

    // The listing shows a pending command as the state it will produce.
    bool listedAsHeld = false;

    for (auto& row : bus.listConsolePres())
        if (row.token == follower.token)
            listedAsHeld = row.modelProtected;

    EXPECT_TRUE (listedAsHeld);

    // protectionChanged reports that the hold flag flipped, not merely that a command was present;
    // the repeated release at the end shows this.
    const auto taken = follower.applyModelLinkRequests();
    EXPECT_TRUE (taken.protectionChanged);
    EXPECT_TRUE (holds (follower));

    lead.changeModel (4);
    // Once held, the follower ignores lead's changes.
    EXPECT_EQ (follower.applyModelLinkRequests().model, -1);

    ASSERT_TRUE (bus.requestPreModelProtection (follower.token, console, false));
    EXPECT_TRUE (follower.applyModelLinkRequests().protectionChanged);
    EXPECT_FALSE (holds (follower));

    // The same command again changes nothing.
    ASSERT_TRUE (bus.requestPreModelProtection (follower.token, console, false));
    EXPECT_FALSE (follower.applyModelLinkRequests().protectionChanged);
}

TEST_F (ModelLinkTest, OnlyAuthenticRequestsAreApplied)
{
    constexpr std::uint64_t console = 0x6a, other = 0x6b;
    auto peer = startPeer();
    RemoteConnection pre (*peer, "pre", false);
    pre.join (console);
    pre.setModelIndex (0);

    Connection bus (true, {});
    Connection otherBus (true, {});
    // A token of a process that has ended, used to pose as a mix bus in a directory entry.
    const auto deadBus = composeOwnerToken (endedProcessId(), 11);
    // The slot is chosen once and cleared at the start of each case, so the dead bus exists only
    // in the case that writes it.
    const int deadSlot = blocks.firstFreeIndex();

    // Each case forges a request by writing the link fields directly, as another process could,
    // and then states what the strip must end with; an appliedModel of -1 means nothing was taken
    // and the model stays at 0.
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        std::uint64_t requestBus;
        std::uint64_t requestConsole;
        int requestedModel;
        int protectCommand;
        int appliedModel;
        bool nowHolds;
    };

    const auto busToken = bus.getToken();

    // A hold or release wins over a model sent with it, a hold still applies with MODEL LINK off,
    // two buses in one console void both kinds of request, and models run from 0 to 7, so 8 is
    // refused.
    const std::vector<Case> cases {
        { "a model from the console's MODEL LINK bus", [] {}, busToken, console, 3, -1, 3, false },
        { "a hold command", [] {}, busToken, console, -1, 1, -1, true },
        { "a hold command together with a model", [] {}, busToken, console, 5, 1, -1, true },
        { "a release command together with a model", [] {}, busToken, console, 5, 0, -1, false },
        { "a model naming another console", [] {}, busToken, other, 3, -1, -1, false },
        { "a hold naming another console", [] {}, busToken, other, -1, 1, -1, false },
        { "a model from the bus of another console", [] {}, otherBus.getToken(), console, 3, -1, -1, false },
        { "a model while MODEL LINK is off", [&] { bus.setConsoleModelLink (false); }, busToken, console, 3, -1, -1, false },
        { "a hold while MODEL LINK is off", [&] { bus.setConsoleModelLink (false); }, busToken, console, -1, 1, -1, true },
        { "a model from one of two mix buses", [&] { otherBus.joinConsole (console); }, busToken, console, 3, -1, -1, false },
        { "a hold from one of two mix buses", [&] { otherBus.joinConsole (console); }, busToken, console, -1, 1, -1, false },
        { "a model from a mix bus whose process has ended",
          [&] { bus.joinConsole (0x999); blocks.writeEntry (deadSlot, deadBus, console, true, "Dead"); },
          deadBus, console, 3, -1, -1, false },
        { "a model while the channel strip holds its own", [&] { pre.hold (true); }, busToken, console, 3, -1, -1, true },
        { "a model number out of range", [] {}, busToken, console, 8, -1, -1, false },
        { "a huge model number", [] {}, busToken, console, 123456, -1, -1, false },
        { "a hold command out of range", [] {}, busToken, console, -1, 7, -1, false },
    };

    for (auto& c : cases)
    {
        // Resets everything an arrange step may change (hold, model, both buses' consoles, the
        // link flag and the dead slot), so no case depends on the order of the cases.
        pre.hold (false);
        pre.setModelIndex (0);
        otherBus.joinConsole (other);
        bus.joinConsole (console);
        bus.setConsoleModelLink (true);
        clearDirectoryEntry (blocks.directory().entries[deadSlot]);
        // arrange runs before the fields are written, so a hold it stores cannot clear this case's
        // request.
        c.arrange();

        auto& link = blocks.linkOf (pre.token);
        link.requestBusToken = c.requestBus;
        link.requestConsoleId = c.requestConsole;
        link.requestedModel = c.requestedModel;
        link.protectCommand = c.protectCommand;

        const auto update = pre.applyModelLinkRequests();
        EXPECT_EQ (update.model, c.appliedModel) << c.what;
        EXPECT_EQ (modelOf (pre), c.appliedModel >= 0 ? c.appliedModel : 0) << c.what;
        // The published index must match the model the strip actually uses.
        EXPECT_EQ (link.modelIndex, modelOf (pre)) << c.what;
        EXPECT_EQ (holds (pre), c.nowHolds) << c.what;
        EXPECT_EQ (link.requestedModel, -1) << c.what << ": requests are cleared in every case";
        EXPECT_EQ (link.protectCommand, -1) << c.what;
    }
}

TEST_F (ModelLinkTest, ModelIndexAndHoldArePublishedForTheMixBus)
{
    auto peer = startPeer();
    RemoteConnection pre (*peer, "pre", false);
    Connection bus (true, {});

    pre.setModelIndex (12);
    // Out-of-range indices are clamped when published: 12 becomes 7 and -3 becomes 0.
    EXPECT_EQ (blocks.linkOf (pre.token).modelIndex, 7);
    pre.setModelIndex (-3);
    EXPECT_EQ (blocks.linkOf (pre.token).modelIndex, 0);
    pre.setModelIndex (6);

    // A stored hold clears what was pending for the channel strip.
    auto& link = blocks.linkOf (pre.token);
    // Pending fields are written by hand, as a bus would leave them.
    link.requestedModel = 2;
    link.protectCommand = 0;
    pre.hold (true);
    EXPECT_EQ (link.modelProtected, 1);
    EXPECT_EQ (link.requestedModel, -1);
    EXPECT_EQ (link.protectCommand, -1);

    // The bus lists this one strip with its published model and the hold, and with hasModelLink
    // set.
    const auto rows = bus.listConsolePres();
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].model, 6);
    EXPECT_TRUE (rows[0].modelProtected);
    EXPECT_TRUE (rows[0].hasModelLink);
}
