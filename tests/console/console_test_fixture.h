#pragma once

#include "peer_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmor::testing
{
// Gives each test a namespace root of its own (a fresh temporary directory),
// in this process and in every peer it starts, and removes it afterwards.
class ConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts a console_peer on this test's namespace and waits for it to
    // report ready.
    std::unique_ptr<PeerProcess> startPeer();

    // Several at once: all are started before any is waited for.
    std::vector<std::unique_ptr<PeerProcess>> startPeers (int count);

    // Names of the files in this test's namespace directory.
    std::vector<std::string> namespaceFiles() const;

    std::string root;
};

// Reads a "key=value" field of a reply line; empty when absent.
std::string replyField (const std::string& reply, const std::string& key);

// The first word of a reply line.
std::string replyWord (const std::string& reply, int index = 0);

// Waits until the process with this id shows as a zombie (exited, not reaped).
bool waitUntilZombie (pid_t processId, int timeoutMs);
} // namespace velmor::testing
