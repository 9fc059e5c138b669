#pragma once

// Plug-in instances living in console_peer processes, with their audio
// threads running, as instances in separate hosts: the multi-process tests of
// the console link drive them through these.

#include "support/console/console_test_fixture.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

namespace velmor::testing
{
// A decimal field of a peer's reply; 0 when absent.
inline std::uint64_t numberField (const std::string& reply, const std::string& key)
{
    std::uint64_t value = 0;
    std::istringstream (replyField (reply, key)) >> value;
    return value;
}

struct PeerInstance
{
    PeerInstance (PeerProcess& peerToUse, std::string instanceName, bool isBus)
        : peer (peerToUse), id (std::move (instanceName))
    {
        const auto reply = peer.request ("ex-new " + id + (isBus ? " bus" : " pre"));
        token = numberField (reply, "token");
        EXPECT_NE (token, 0u) << reply;
    }

    std::string command (const std::string& name, const std::string& arguments = {})
    {
        return peer.request ("ex-" + name + " " + id + (arguments.empty() ? "" : " " + arguments));
    }

    // The channel strips this mix bus lists.
    bool lists (const PeerInstance& strip) { return std::ranges::count (rowTokens (command ("list")), strip.token) == 1; }

    // What an audio block that started after this call saw.
    std::string nextBlock()
    {
        const auto before = numberField (command ("block"), "blocks");
        std::string reply;
        const bool ran = waitUntil ([&]
        {
            reply = command ("block");
            return numberField (reply, "blocks") > before + 1;
        });
        EXPECT_TRUE (ran) << "the audio thread of " << id << " stopped";
        return reply;
    }

    // Whether its next audio block reads the mix bus's tone.
    bool readsTone (const std::string& drive, const std::string& alive)
    {
        const auto reply = nextBlock();
        return replyField (reply, "buses") == "1" && replyField (reply, "tonevalid") == "1"
            && replyField (reply, "drive") == drive && replyField (reply, "alive") == alive;
    }

    PeerProcess& peer;
    std::string id;
    std::uint64_t token = 0;
};
} // namespace velmor::testing
