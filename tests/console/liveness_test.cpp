/*
 * Checks isProcessAlive against this process, child processes put into different states and ids
 * expected to name no live process, and checks that LivenessCache answers repeated lookups from
 * memory. The table expects running and paused processes to count as alive, and a child that has
 * ended to count as dead whether or not its parent has collected it. The cache test counts real
 * checks through checksMade and then pushes more distinct ids through the cache than it holds.
 */
#include "support/console/console_test_fixture.h"

#include "console/shared_block/liveness.h"
#include "console/shared_block/owner_tokens.h"

#include <optional>

using namespace velmor::console;
using velmor::testing::ConsoleTest;
using velmor::testing::PeerProcess;

TEST_F (ConsoleTest, LivenessOfProcessesInEveryState)
{
    auto live = startPeer();
    auto zombie = startPeer();
    auto reaped = startPeer();
    auto stopped = startPeer();

    // Ended but not collected by its parent (this test; on Windows: while
    // this test holds its process handle).
    zombie->closeInput();
    ASSERT_TRUE (zombie->waitUntilEnded());

    reaped->closeInput();
    // Collecting the exit status removes the child entirely, unlike the zombie above.
    ASSERT_TRUE (reaped->waitForExit().has_value());

    ASSERT_TRUE (stopped->pause());

    const struct
    {
        const char* name;
        std::uint64_t processId;
        bool alive;
    } cases[] = {
        { "self", currentProcessId(), true },
        { "live child", static_cast<std::uint64_t> (live->pid()), true },
        { "stopped child", static_cast<std::uint64_t> (stopped->pid()), true },
        { "zombie child", static_cast<std::uint64_t> (zombie->pid()), false },
        { "reaped child", static_cast<std::uint64_t> (reaped->pid()), false },
#ifndef _WIN32
        { "init", 1, true },
#endif
        { "pid 0", 0, false },
        { "beyond the id range", 0x80000000u, false },
        { "all bits set", 0xFFFFFFFFu, false },
    };

    for (auto& c : cases)
        EXPECT_EQ (isProcessAlive (static_cast<ProcessId> (c.processId)), c.alive) << c.name;

    // The paused child is resumed so it is not left stopped.
    stopped->resume();
}

TEST_F (ConsoleTest, LivenessCacheAsksEachProcessOnce)
{
    auto live = startPeer();
    auto gone = startPeer();
    gone->closeInput();
    ASSERT_TRUE (gone->waitForExit().has_value());

    LivenessCache cache;
    const auto livePid = static_cast<ProcessId> (live->pid());
    const auto gonePid = static_cast<ProcessId> (gone->pid());

    for (int i = 0; i < 100; ++i)
    {
        EXPECT_TRUE (cache.isAlive (livePid));
        EXPECT_FALSE (cache.isAlive (gonePid));
    }

    // Two hundred lookups of two distinct ids cost only two real checks, one per id.
    EXPECT_EQ (cache.checksMade(), 2);

    // More processes than the cache holds still get right answers.
    for (ProcessId id = 0x7fff0000; id < 0x7fff0000 + 300; ++id)
        EXPECT_FALSE (cache.isAlive (id));

    // After 300 other ids have passed through the cache, the live child's answer is still right.
    EXPECT_TRUE (cache.isAlive (livePid));
}
