#pragma once

#include "peer_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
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

    // What of the console link's blocks and init locks exists in this
    // test's namespace: the files of its directory on POSIX; on Windows the
    // link's seven block and init-lock names without suffix that an open
    // still finds.
    std::vector<std::string> namespaceObjects() const;

    // Does what a same-user process cleaning the runtime folder does to the
    // blocks: removes every block's file under its holders and creates an
    // empty one under the same name. Returns the number of files replaced.
    // With `namesContaining`, only the blocks whose names contain one of
    // those texts ("ConsoleToneTest", ...). POSIX only: a named Windows
    // mapping cannot be replaced under its holders (see
    // VELMOR_SKIP_WITHOUT_BLOCK_FILES).
    int replaceBlockFiles (const std::vector<std::string>& namesContaining = {}) const;

    // The paths of the blocks' files in this test's namespace (POSIX; none
    // on Windows).
    std::vector<std::string> blockFilePaths() const;

    std::string root;
};

// Reads a "key=value" field of a reply line; empty when absent.
std::string replyField (const std::string& reply, const std::string& key);

// The numbers of a reply's "row=<number>..." fields, in order (the tokens of
// the channel strips a mix bus lists).
std::vector<std::uint64_t> rowTokens (const std::string& reply);

// The first word of a reply line.
std::string replyWord (const std::string& reply, int index = 0);

// How long a test waits for a state that another thread or process brings
// about before it fails: enough for a loaded machine ten times slower than a
// developer's, and spent in full only when the state never comes.
constexpr int stateTimeoutMs = 60000;

// What a time limit that is a real requirement adds for a loaded machine to
// wake and schedule the threads and processes involved.
constexpr std::chrono::milliseconds schedulingSlack { 5000 };

// Polls `condition` every few milliseconds until it holds; false when it
// still does not after timeoutMs.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = stateTimeoutMs);

// Whether a holder that was killed leaves its blocks' files behind (POSIX;
// harmless, the next opener starts afresh). Windows frees a mapping with its
// last handle, however the holder ended.
#ifdef _WIN32
constexpr bool killedHoldersLeaveFiles = false;
#else
constexpr bool killedHoldersLeaveFiles = true;
#endif

// The id of a process that has ended and been reaped: a dead owner.
PeerProcess::ProcessId endedPeerProcessId();

// Opens a block of this kind ("connect", "compare", ...) in a peer, asking
// again while another process holds the block's init lock beyond the 50 ms an
// opener waits (a loaded machine may stall a holder). Returns the last reply.
std::string openInPeer (PeerProcess& peer, const std::string& kind);
} // namespace velmor::testing

// For tests of what happens when a block's file is removed or replaced under
// its holders: there is no such thing on Windows.
#ifdef _WIN32
#define VELMOR_SKIP_WITHOUT_BLOCK_FILES() \
    GTEST_SKIP() << "a named Windows mapping cannot be removed or replaced under its holders"
#else
#define VELMOR_SKIP_WITHOUT_BLOCK_FILES() static_cast<void> (0)
#endif
