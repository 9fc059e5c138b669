#pragma once

// Helpers for the tests of the console directory, requests and model link:
// the directory blocks as the test process sees them, instances living in
// console_peer processes, and ids of processes that have ended.

#include "support/console/connection_peer_commands.h"
#include "support/console/console_test_fixture.h"

#include "console/shared_block/block_names.h"
#include "velmor/console/connection.h"
#include "console/shared_block/directory_lock.h"
#include "console/shared_block/owner_tokens.h"
#include "console/shared_block/shared_block.h"
#include "console/shared_block/shared_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>


namespace velmor::testing
{
// The four directory blocks, mapped by the test process itself for looking
// at (and tampering with) the entries.
struct DirectoryBlocks
{
    console::SharedBlock connect, disconnect, retirement, models;

    bool open()
    {
        using namespace console;
        openConnectTest (connect, baseNameWithSuffix<ConnectTestBlock> (""), initNameWithSuffix<ConnectTestBlock> (""));
        openDisconnect (disconnect, baseNameWithSuffix<DisconnectBlock> (""), initNameWithSuffix<DisconnectBlock> (""));
        openDiscoveryRetirement (retirement, baseNameWithSuffix<DiscoveryRetirementBlock> (""),
                                 initNameWithSuffix<DiscoveryRetirementBlock> (""));
        openModelLink (models, baseNameWithSuffix<ModelLinkBlock> (""), initNameWithSuffix<ModelLinkBlock> (""));
        return connect.isMapped() && disconnect.isMapped() && retirement.isMapped() && models.isMapped();
    }

    console::ConnectTestBlock& directory() const { return *connect.as<console::ConnectTestBlock>(); }
    console::DisconnectBlock& disconnects() const { return *disconnect.as<console::DisconnectBlock>(); }
    console::DiscoveryRetirementBlock& retired() const { return *retirement.as<console::DiscoveryRetirementBlock>(); }
    console::ModelLinkBlock& modelLinks() const { return *models.as<console::ModelLinkBlock>(); }

    int indexOf (std::uint64_t token) const
    {
        for (int i = 0; i < console::directoryCapacity; ++i)
            if (console::loadWord (directory().entries[i].ownerToken) == token)
                return i;

        return -1;
    }

    console::ConnectTestEntry& entryOf (std::uint64_t token) const
    {
        const int index = indexOf (token);
        EXPECT_GE (index, 0) << "no directory entry for token " << token;
        return directory().entries[index < 0 ? 0 : index];
    }

    console::ModelLinkEntry& linkOf (std::uint64_t token) const
    {
        const int index = indexOf (token);
        EXPECT_GE (index, 0) << "no directory entry for token " << token;
        return modelLinks().entries[index < 0 ? 0 : index];
    }

    console::DisconnectEntry& disconnectOf (std::uint64_t token) const
    {
        const int index = indexOf (token);
        EXPECT_GE (index, 0) << "no directory entry for token " << token;
        return disconnects().entries[index < 0 ? 0 : index];
    }

    // The name field's text up to its NUL (at most the field).
    std::string nameAt (int index) const
    {
        const auto& field = directory().entries[index].name;
        return std::string (field, strnlen (field, sizeof (field)));
    }

    // Writes an entry the way another instance would have, bypassing any
    // Connection (for dead owners, foreign processes and hostile bytes).
    void writeEntry (int index, std::uint64_t owner, std::uint64_t consoleId, bool isBus, const std::string& nameBytes = {})
    {
        auto& entry = directory().entries[index];
        entry.consoleId = consoleId;
        entry.connectRequest = 0;
        entry.isBus = isBus ? 1 : 0;
        std::memset (entry.name, 0, sizeof (entry.name));
        std::memcpy (entry.name, nameBytes.data(), std::min (nameBytes.size(), sizeof (entry.name)));
        console::storeWord (entry.ownerToken, owner);
    }

    int firstFreeIndex() const
    {
        return indexOf (console::freeToken);
    }
};

// The id of a process that has ended and been reaped.
inline console::ProcessId endedProcessId()
{
    return endedPeerProcessId();
}

// A decimal number of a reply; 0 for anything else.
inline std::uint64_t replyNumber (const std::string& text)
{
    std::uint64_t value = 0;
    std::istringstream (text) >> value;
    return value;
}

// One Connection living in a console_peer process.
class RemoteConnection
{
public:
    RemoteConnection (PeerProcess& peerToUse, std::string instanceName, bool isBus)
        : peer (peerToUse), id (std::move (instanceName))
    {
        const auto reply = peer.request ("conn-new " + id + (isBus ? " bus" : " pre"));
        token = replyNumber (replyField (reply, "token"));
        EXPECT_NE (token, 0u) << reply;
    }

    std::string command (const std::string& name, const std::string& arguments = {})
    {
        return peer.request ("conn-" + name + " " + id + (arguments.empty() ? "" : " " + arguments));
    }

    void join (std::uint64_t consoleId) { EXPECT_EQ (command ("join", std::to_string (consoleId)), "ok"); }
    void setName (const std::string& bytes) { EXPECT_EQ (command ("name", toHexBytes (bytes)), "ok"); }
    void maintain() { EXPECT_EQ (command ("maintain"), "ok"); }
    void setModelIndex (int model) { EXPECT_EQ (command ("model", std::to_string (model)), "ok"); }
    void changeModel (int model) { EXPECT_EQ (command ("change-model", std::to_string (model)), "ok"); }
    void hold (bool on) { EXPECT_EQ (command ("hold", on ? "1" : "0"), "ok"); }
    bool setConsoleModelLink (bool on) { return command ("modellink", on ? "1" : "0") == "1"; }
    bool takeDisconnectRequest (std::uint64_t consoleId) { return command ("take-disconnect", std::to_string (consoleId)) == "1"; }
    std::uint64_t takeConnectRequest() { return replyNumber (command ("take-connect")); }

    console::ModelLinkUpdate applyModelLinkRequests()
    {
        const auto reply = command ("apply");
        console::ModelLinkUpdate update;
        update.model = std::stoi (replyField (reply, "model"));
        update.protectionChanged = replyField (reply, "changed") == "1";
        return update;
    }

    int sendRequests (bool connect, std::uint64_t consoleId, const std::vector<std::uint64_t>& tokens)
    {
        std::string arguments = std::to_string (consoleId);

        for (auto t : tokens)
            arguments += " " + std::to_string (t);

        return std::stoi (command (connect ? "send-connect" : "send-disconnect", arguments));
    }

    bool requestPreModelProtection (std::uint64_t pre, std::uint64_t consoleId, bool on)
    {
        return command ("protect", std::to_string (pre) + " " + std::to_string (consoleId) + (on ? " 1" : " 0")) == "1";
    }

    // The tokens of the listed channel strips, in listing order.
    std::vector<std::uint64_t> listedTokens() { return rowTokens (command ("list")); }

    PeerProcess& peer;
    std::string id;
    std::uint64_t token = 0;
};

// A console test with the directory's blocks open as the test's own view,
// and the lock's single-attempt window forgotten before and after, so one
// test's lock timeout never slows the next.
class DirectoryTest : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        console::DirectoryLock::forgetLastTimeout();
        ASSERT_TRUE (blocks.open());
    }

    void TearDown() override
    {
        console::DirectoryLock::forgetLastTimeout();
        blocks = {};
        ConsoleTest::TearDown();
    }

    DirectoryBlocks blocks;
};
} // namespace velmor::testing
