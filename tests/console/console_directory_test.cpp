/*
 * Tests the shared console directory from one process: Connection objects built here claim slots,
 * and the fixture's DirectoryBlocks maps the same blocks so each test can read entries or write
 * them as another instance would. The disconnect and model-link blocks are read at the directory
 * slot's index, so an instance's parallel entries follow wherever its directory entry lands. The
 * tests cover slot claiming and release, fallback and cut names, a full directory, retirement
 * while another holder keeps the lock, console names and labels, and a multi-process churn. Some
 * tests hold a DirectoryLock themselves and then call forgetLastTimeout so later lock attempts are
 * not cut short.
 */
#include "connection_test_support.h"

#include "console/shared_block/retirement.h"

#include <cstring>
#include <memory>

using namespace velmor::console;
using velmor::testing::DirectoryTest;
using velmor::testing::endedProcessId;

namespace
{
class ConsoleDirectoryTest : public DirectoryTest
{
protected:
    // Counts every slot whose owner word equals the token, unlike indexOf, which stops at the
    // first; a result above 1 would mean an instance got listed twice.
    int entriesCarrying (std::uint64_t token) const
    {
        int count = 0;

        for (auto& entry : blocks.directory().entries)
            if (loadWord (entry.ownerToken) == token)
                ++count;

        return count;
    }

    // A token of this (live) process that no Connection owns.
    static std::uint64_t liveForeignToken (std::uint32_t randomPart)
    {
        // The process id is this live process, so the tests expect these entries to stay listed,
        // unlike entries stamped with endedProcessId(), which listings and names ignore.
        return composeOwnerToken (currentProcessId(), randomPart);
    }

};

// Converts to std::string so gtest can compare the result with string literals and print both
// sides on failure.
std::string stdName (const juce::String& text)
{
    return text.toStdString();
}
} // namespace

TEST_F (ConsoleDirectoryTest, ListsEachInstanceOnceWithItsKindAndFallbackName)
{
    // The flag chooses the kind: false makes a PRE, true a mix bus, as the isBus checks below
    // show. Each claims a directory slot as it is built.
    Connection pre (false, {});
    Connection bus (true, {});

    ASSERT_TRUE (pre.hasDirectoryEntry());
    ASSERT_TRUE (bus.hasDirectoryEntry());
    const int preIndex = blocks.indexOf (pre.getToken());
    const int busIndex = blocks.indexOf (bus.getToken());
    ASSERT_NE (preIndex, busIndex);

    EXPECT_EQ (blocks.nameAt (preIndex), "Unnamed PRE");
    EXPECT_EQ (blocks.nameAt (busIndex), "BUS");
    EXPECT_EQ (blocks.directory().entries[preIndex].isBus, 0);
    EXPECT_EQ (blocks.directory().entries[busIndex].isBus, 1);
    // A consoleId of 0 means not joined; the labels test shows 0 reads as "Not connected".
    EXPECT_EQ (blocks.directory().entries[preIndex].consoleId, 0u);

    // The parallel entries belong to the same instance from the start.
    EXPECT_EQ (blocks.disconnects().entries[preIndex].ownerToken, pre.getToken());
    EXPECT_EQ (blocks.modelLinks().entries[preIndex].ownerToken, pre.getToken());
    // -1 is the empty value for the model index, the requested model and the protect command.
    EXPECT_EQ (blocks.modelLinks().entries[preIndex].modelIndex, -1);
    EXPECT_EQ (blocks.modelLinks().entries[preIndex].requestedModel, -1);
    EXPECT_EQ (blocks.modelLinks().entries[preIndex].protectCommand, -1);

    // Renaming, joining and upkeep keep the instance in its own slot.
    pre.setDisplayName ("Kick In");
    EXPECT_EQ (blocks.nameAt (preIndex), "Kick In");
    pre.joinConsole (0x42);
    pre.maintain();
    EXPECT_EQ (blocks.indexOf (pre.getToken()), preIndex);
    EXPECT_EQ (entriesCarrying (pre.getToken()), 1);
    EXPECT_EQ (blocks.directory().entries[preIndex].consoleId, 0x42u);
    EXPECT_EQ (blocks.nameAt (preIndex), "Kick In");

    // An empty track name brings the fallback back.
    pre.setDisplayName ("");
    EXPECT_EQ (blocks.nameAt (preIndex), "Unnamed PRE");
    bus.setDisplayName ("");
    EXPECT_EQ (blocks.nameAt (busIndex), "BUS");
}

TEST_F (ConsoleDirectoryTest, PendingRequestsSurviveUpkeepButNotAConsoleChange)
{
    Connection pre (false, {});
    pre.setModelIndex (5);
    pre.setModelProtected (true);
    pre.joinConsole (0xa);

    // Writes pending requests into this instance's entries as other processes would: a connect
    // request, a disconnect and a model-link request aimed at console 0xa, model 3 and protect
    // command 0.
    const auto plantRequests = [&]
    {
        auto& entry = blocks.entryOf (pre.getToken());
        auto& request = blocks.disconnectOf (pre.getToken());
        auto& link = blocks.linkOf (pre.getToken());
        entry.connectRequest = 0x77;
        request.requestBusToken = 0x1234;
        request.requestConsoleId = 0xa;
        link.requestBusToken = 0x1234;
        link.requestConsoleId = 0xa;
        link.requestedModel = 3;
        link.protectCommand = 0;
    };

    plantRequests();
    // Upkeep must leave requests addressed to the current console untouched.
    pre.maintain();
    EXPECT_EQ (blocks.entryOf (pre.getToken()).connectRequest, 0x77u);
    EXPECT_EQ (blocks.disconnectOf (pre.getToken()).requestBusToken, 0x1234u);
    EXPECT_EQ (blocks.linkOf (pre.getToken()).requestedModel, 3);
    EXPECT_EQ (blocks.linkOf (pre.getToken()).protectCommand, 0);

    // Moving to console 0xb drops every request planted for 0xa, since they were addressed to the
    // old console.
    pre.joinConsole (0xb);

    const auto& entry = blocks.entryOf (pre.getToken());
    const auto& request = blocks.disconnectOf (pre.getToken());
    const auto& link = blocks.linkOf (pre.getToken());
    EXPECT_EQ (entry.consoleId, 0xbu);
    EXPECT_EQ (entry.connectRequest, 0u);
    EXPECT_EQ (request.ownerToken, pre.getToken());
    EXPECT_EQ (request.requestBusToken, 0u);
    EXPECT_EQ (request.requestConsoleId, 0u);
    EXPECT_EQ (link.requestBusToken, 0u);
    EXPECT_EQ (link.requestConsoleId, 0u);
    EXPECT_EQ (link.requestedModel, -1);
    EXPECT_EQ (link.protectCommand, -1);
    // The instance's own model and hold are written back from the Connection.
    EXPECT_EQ (link.modelIndex, 5);
    EXPECT_EQ (link.modelProtected, 1);
}

TEST_F (ConsoleDirectoryTest, AReusedSlotStartsItsParallelEntriesAfresh)
{
    // Held by unique_ptr so the Connection can be destroyed partway through, releasing its slot.
    auto first = std::make_unique<Connection> (false, juce::String());
    const int index = blocks.indexOf (first->getToken());
    first->joinConsole (0xc);
    first->setModelIndex (6);
    first->setModelProtected (true);
    blocks.disconnectOf (first->getToken()).requestBusToken = 0x99;
    blocks.linkOf (first->getToken()).requestedModel = 2;
    first.reset();

    // The directory entry is gone; the parallel ones wait for the next owner.
    EXPECT_EQ (blocks.directory().entries[index].ownerToken, 0u);
    // Model index 6 is still there: release clears only the directory's owner word.
    EXPECT_EQ (blocks.modelLinks().entries[index].modelIndex, 6);

    Connection second (false, {});
    // The test asserts the new instance lands in the freed slot; taking it must reset the
    // disconnect and model-link entries it finds there.
    ASSERT_EQ (blocks.indexOf (second.getToken()), index);
    const auto& link = blocks.modelLinks().entries[index];
    EXPECT_EQ (blocks.disconnects().entries[index].ownerToken, second.getToken());
    EXPECT_EQ (blocks.disconnects().entries[index].requestBusToken, 0u);
    EXPECT_EQ (link.ownerToken, second.getToken());
    // Fresh values: no model (-1), no request (-1), not protected (0).
    EXPECT_EQ (link.modelIndex, -1);
    EXPECT_EQ (link.requestedModel, -1);
    EXPECT_EQ (link.modelProtected, 0);
}

TEST_F (ConsoleDirectoryTest, AMixBusLosesModelLinkOnlyWhenItsConsoleChanges)
{
    Connection bus (true, {});
    bus.joinConsole (0xd1);
    ASSERT_TRUE (bus.setConsoleModelLink (true));
    EXPECT_EQ (blocks.linkOf (bus.getToken()).modelLinkEnabled, 1);

    bus.maintain();
    // Upkeep on the same console keeps the link.
    EXPECT_TRUE (bus.isModelLinkEnabled());

    // An entry lost (here cleared behind its back) and re-created in a free
    // slot is still the same console.
    clearDirectoryEntry (blocks.entryOf (bus.getToken()));
    bus.maintain();
    ASSERT_GE (blocks.indexOf (bus.getToken()), 0);
    EXPECT_TRUE (bus.isModelLinkEnabled());
    EXPECT_EQ (blocks.linkOf (bus.getToken()).modelLinkEnabled, 1);

    // Joining a different console turns the link off, both locally and in the shared entry.
    bus.joinConsole (0xd2);
    EXPECT_FALSE (bus.isModelLinkEnabled());
    EXPECT_EQ (blocks.linkOf (bus.getToken()).modelLinkEnabled, 0);
}

TEST_F (ConsoleDirectoryTest, LongNamesAreCutAtACharacterBoundary)
{
    Connection pre (false, {});
    Connection bus (true, {});

    // 158 ASCII bytes, then the two-byte UTF-8 é, then more text. The expected result shows the
    // cut falls before the é, which is dropped whole rather than split, and the tail goes with it.
    const std::string name = std::string (158, 'n') + "\xc3\xa9" + " tail";
    pre.setDisplayName (juce::String::fromUTF8 (name.data(), static_cast<int> (name.size())));

    EXPECT_EQ (blocks.nameAt (blocks.indexOf (pre.getToken())), std::string (158, 'n'));

    // The bus's listing decodes the same stored bytes and gets the same cut name.
    const auto rows = bus.listConsolePres();
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].name.toStdString(), std::string (158, 'n'));
}

TEST_F (ConsoleDirectoryTest, AFullDirectoryLeavesTheNextInstanceUnlistedWithoutHarm)
{
    Connection bus (true, {});
    bus.joinConsole (0xf0);
    ASSERT_TRUE (bus.setConsoleModelLink (true));

    // Every other slot is taken by live channel strips in the bus's console.
    for (int i = 0; i < directoryCapacity; ++i)
        if (loadWord (blocks.directory().entries[i].ownerToken) == freeToken)
            blocks.writeEntry (i, liveForeignToken (static_cast<std::uint32_t> (1000 + i)), 0xf0, false, "filler");

    // A byte copy of the whole directory block taken before the late instance exists; it is
    // compared byte for byte after everything the late instance does.
    std::vector<unsigned char> before (sizeof (ConnectTestBlock));
    std::memcpy (before.data(), &blocks.directory(), before.size());
    const auto snapshot = [&] (std::vector<unsigned char>& bytes)
    {
        bytes.resize (sizeof (ConnectTestBlock));
        std::memcpy (bytes.data(), &blocks.directory(), bytes.size());
    };

    Connection late (false, {});
    // With no free slot, construction leaves the instance unlisted rather than failing.
    EXPECT_FALSE (late.hasDirectoryEntry());
    EXPECT_EQ (blocks.indexOf (late.getToken()), -1);

    // Everything it does is quietly without effect on the others.
    late.setDisplayName ("Late");
    late.joinConsole (0xf0);
    late.setModelIndex (4);
    late.setModelProtected (true);
    late.broadcastModelChange();
    ModelLinkUpdate update;
    late.applyModelLinkRequests (update);
    // Nothing is listed, so there are no requests to apply: the update keeps model -1 and no
    // protection change.
    EXPECT_EQ (update.model, -1);
    EXPECT_FALSE (update.protectionChanged);
    EXPECT_EQ (late.takeConnectRequest(), 0u);
    EXPECT_FALSE (late.takeDisconnectRequest (0xf0));
    late.maintain();

    std::vector<unsigned char> after;
    snapshot (after);
    EXPECT_TRUE (before == after) << "an unlisted instance changed the directory";
    // The bus holds one slot and the fillers hold all the others, so it lists directoryCapacity -
    // 1 strips.
    EXPECT_EQ (bus.listConsolePres().size(), static_cast<std::size_t> (directoryCapacity - 1));

    // Once a slot frees up, its next upkeep lists it.
    clearDirectoryEntry (blocks.directory().entries[directoryCapacity - 1]);
    // The freed slot is the only free one, so upkeep claims it and writes the name, model 4 and
    // hold that the Connection kept locally while unlisted.
    late.maintain();
    EXPECT_TRUE (late.hasDirectoryEntry());
    EXPECT_EQ (blocks.indexOf (late.getToken()), directoryCapacity - 1);
    EXPECT_EQ (blocks.nameAt (directoryCapacity - 1), "Late");
    EXPECT_EQ (blocks.linkOf (late.getToken()).modelIndex, 4);
    EXPECT_EQ (blocks.linkOf (late.getToken()).modelProtected, 1);
}

TEST_F (ConsoleDirectoryTest, AnEntryThatCannotBeRemovedUnderTheLockIsRetired)
{
    // Held by unique_ptr so the close can happen while the lock below is held.
    auto leaving = std::make_unique<Connection> (false, juce::String());
    const auto token = leaving->getToken();
    ASSERT_GE (blocks.indexOf (token), 0);

    {
        // Someone else holds the directory lock throughout the close.
        DirectoryLock held (&blocks.directory(), nullptr);
        ASSERT_TRUE (held.acquired());
        // The close cannot take the lock, so the entry stays and its token goes into the first
        // retirement slot instead.
        leaving.reset();

        EXPECT_GE (blocks.indexOf (token), 0);
        EXPECT_EQ (blocks.retired().pending, 1);
        EXPECT_EQ (blocks.retired().retiredTokens[0], token);
    }

    // Clears the timeout recorded while the lock was held, so the next instance's lock attempt is
    // not cut short.
    DirectoryLock::forgetLastTimeout();

    // The next directory operation, of any instance, removes it.
    Connection bus (true, {});
    EXPECT_EQ (blocks.indexOf (token), -1);
    EXPECT_EQ (blocks.retired().pending, 0);
    EXPECT_EQ (blocks.retired().retiredTokens[0], 0u);
    // The new bus lists no strips: the retired entry was removed before the listing.
    EXPECT_TRUE (bus.listConsolePres().empty());
}

TEST_F (ConsoleDirectoryTest, HostileNameBytesDecodeSafely)
{
    Connection bus (true, {});
    bus.joinConsole (0x5);

    struct Case
    {
        const char* what;
        std::string bytes;
        std::string expected;
    };

    const std::vector<Case> cases {
        { "no NUL in the whole field", std::string (nameFieldBytes, 'q'), std::string (nameFieldBytes, 'q') },
        { "invalid bytes", "ab\xff\xfe\xc0\xaf" "cd", "abcd" },
        { "a sequence cut by the field's end", std::string (nameFieldBytes - 1, 'r') + "\xe2", std::string (nameFieldBytes - 1, 'r') },
        { "nothing valid at all", "\x80\x81\x82", "" },
    };

    std::vector<int> indices;

    // Each case takes the lowest free slot, owned by a live token and placed in console 5, which
    // the bus joined.
    for (std::size_t k = 0; k < cases.size(); ++k)
    {
        const int index = blocks.firstFreeIndex();
        ASSERT_GE (index, 0);
        blocks.writeEntry (index, liveForeignToken (static_cast<std::uint32_t> (50 + k)), 0x5, false, cases[k].bytes);
        indices.push_back (index);
    }

    const auto rows = bus.listConsolePres();
    ASSERT_EQ (rows.size(), cases.size());

    for (std::size_t k = 0; k < cases.size(); ++k)
    {
        // rows[k] is matched to cases[k]; this relies on the listing following slot order, since
        // the cases went into successive lowest free slots.
        EXPECT_EQ (rows[k].name.toStdString(), cases[k].expected) << cases[k].what;
        // Checks the decoded text is valid UTF-8 within a 1 << 20 byte limit.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (rows[k].name.toRawUTF8(), 1 << 20)) << cases[k].what;
    }

    // A console named by a mix bus with such bytes gets only what is valid.
    const int hostileBus = blocks.firstFreeIndex();
    // "Bus", a lone 0xc3 lead byte, then 0xff filling the rest of the field; only "Bus" survives.
    blocks.writeEntry (hostileBus, liveForeignToken (99), 0x6, true, std::string ("Bus\xc3", 4) + std::string (nameFieldBytes - 4, '\xff'));
    EXPECT_EQ (stdName (bus.getConsoleName (0x6)), "Bus");
    EXPECT_EQ (stdName (bus.getConsoleLabel (0x6)), "Bus / Console 6");

    // Model numbers and hold commands from other processes are range-checked.
    auto& link = blocks.modelLinks().entries[indices[0]];
    // Copies the directory owner into the model-link entry so the link counts as that strip's,
    // then stores out-of-range values.
    storeWord (link.ownerToken, loadWord (blocks.directory().entries[indices[0]].ownerToken));
    link.modelIndex = 1234;
    link.modelProtected = 0;
    link.protectCommand = 7;
    const auto checked = bus.listConsolePres();
    ASSERT_FALSE (checked.empty());
    EXPECT_TRUE (checked[0].hasModelLink);
    // Model 1234 is out of range, so it reads as no model (-1); protect command 7 does not mark
    // the strip protected.
    EXPECT_EQ (checked[0].model, -1);
    EXPECT_FALSE (checked[0].modelProtected);
}

TEST_F (ConsoleDirectoryTest, ConsoleNamesAndLabels)
{
    constexpr std::uint64_t drumConsole = 0x1234567890abbeefull;
    // Both ids end in ...beef, so their short forms are equal and only the bus name tells the
    // labels apart.
    constexpr std::uint64_t twinConsole = 0x99990000000beefull; // same last four digits
    constexpr std::uint64_t deadConsole = 0x4242ull;

    Connection drums (true, {});
    drums.setDisplayName ("Drum Bus");
    drums.joinConsole (drumConsole);

    Connection twin (true, {});
    twin.setDisplayName ("Vocal Bus");
    twin.joinConsole (twinConsole);

    // Owned by an ended process, so it is ignored when the console is named.
    blocks.writeEntry (blocks.firstFreeIndex(), composeOwnerToken (endedProcessId(), 5), deadConsole, true, "Gone Bus");

    Connection viewer (false, {});

    EXPECT_EQ (stdName (viewer.getConsoleName (drumConsole)), "Drum Bus");
    EXPECT_EQ (stdName (viewer.getConsoleLabel (drumConsole)), "Drum Bus / Console BEEF");
    EXPECT_EQ (stdName (viewer.getConsoleLabel (twinConsole)), "Vocal Bus / Console BEEF");
    EXPECT_EQ (formatConsoleId (drumConsole), formatConsoleId (twinConsole));

    // A console whose only mix bus has died has no name, only its id form.
    EXPECT_EQ (stdName (viewer.getConsoleName (deadConsole)), "");
    EXPECT_EQ (stdName (viewer.getConsoleLabel (deadConsole)), "Console 4242");

    EXPECT_EQ (stdName (viewer.getConsoleName (0)), "");
    EXPECT_EQ (stdName (viewer.getConsoleLabel (0)), "Not connected");
    // The short form is uppercase hex with no padding: 0x77 reads "Console 77", 0x4242 reads
    // "Console 4242".
    EXPECT_EQ (stdName (viewer.getConsoleLabel (0x77)), "Console 77");

    // Two live mix buses in one console: the first in the directory names it.
    Connection copy (true, {});
    copy.setDisplayName ("Copied Bus");
    copy.joinConsole (drumConsole);
    EXPECT_EQ (stdName (viewer.getConsoleName (drumConsole)), "Drum Bus");

    // Without the directory lock only the name is lost.
    {
        // The test holds the lock here, so the label falls back to the id form instead of waiting.
        DirectoryLock held (&blocks.directory(), nullptr);
        ASSERT_TRUE (held.acquired());
        EXPECT_EQ (stdName (viewer.getConsoleLabel (drumConsole)), "Console BEEF");
    }
    DirectoryLock::forgetLastTimeout();
    EXPECT_EQ (stdName (viewer.getConsoleLabel (drumConsole)), "Drum Bus / Console BEEF");
}

TEST_F (ConsoleDirectoryTest, InstancesComingAndGoingInSeveralProcessesKeepTheDirectoryConsistent)
{
    // Each peer looks at this many instances while churning, and reports how many it checked and
    // how many broke the directory's rules.
    constexpr int checksEach = 25;
    auto peers = startPeers (3);

    for (auto& peer : peers)
        peer->send ("conn-churn " + std::to_string (checksEach));

    for (auto& peer : peers)
    {
        // Waits up to the state timeout for each peer's final line; by replyWord's positions, word
        // 2 is the count checked and word 3 the violations, which must be 0.
        const auto reply = peer->readLine (velmor::testing::stateTimeoutMs);
        ASSERT_TRUE (reply.has_value());
        ASSERT_EQ (velmor::testing::replyWord (*reply), "done") << *reply;
        EXPECT_EQ (velmor::testing::replyWord (*reply, 2), std::to_string (checksEach)) << "instances looked at in " << *reply;
        EXPECT_EQ (velmor::testing::replyWord (*reply, 3), "0") << "violations in " << *reply;
    }

    // Every instance has gone: whatever could not be removed under the lock
    // was retired, and the next lock holder clears it. Entries left behind
    // only when every retirement slot was taken belong to live processes
    // and go with them.
    for (auto& peer : peers)
    {
        peer->send ("exit");
        // Waits for each peer to end so that none of their instances is still live when the
        // directory is checked.
        ASSERT_TRUE (peer->waitForExit().has_value());
    }

    // Building this bus takes the lock, which clears any tokens left retired by the peers.
    Connection bus (true, {});
    EXPECT_TRUE (bus.listConsolePres().empty());
    int listed = 0;

    for (auto& entry : blocks.directory().entries)
        if (loadWord (entry.ownerToken) != freeToken)
            ++listed;

    // Every non-free owner word counts, so anything left by the peers would raise this above 1.
    EXPECT_EQ (listed, 1) << "only the new mix bus may be listed";
}
