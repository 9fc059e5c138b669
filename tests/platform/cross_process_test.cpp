// The platform layer across processes, on each system with its own way of
// starting, ending and pausing a process: another process meets the same
// block and lock, a holder that ends (even killed) leaves nothing held, and
// liveness tells running, paused and ended processes apart.

#include "platform_child.h"
#include "platform_test_fixture.h"

#include "velmor/platform/named_init_lock.h"
#include "velmor/platform/process_identity.h"
#include "velmor/platform/shared_memory_block.h"

#include <string>

using namespace velmor::platform;
using velmor::testing::PeerProcess;
using velmor::testing::PlatformTest;
using velmor::testing::startChild;

namespace
{
const std::string blockName = "Local\\CrossBlock-1";
const std::string lockName = "Local\\CrossBlockInit";
constexpr int replyMs = PeerProcess::defaultReplyTimeoutMs;
} // namespace

TEST_F (PlatformTest, AChildProcessHasAnIdOfItsOwn)
{
    auto child = startChild ({ "pid", root });
    const auto reported = child->readLine (replyMs).value_or ("");

    EXPECT_EQ (reported, std::to_string (child->pid()));
    EXPECT_NE (child->pid(), currentProcessId());
    EXPECT_TRUE (isProcessAlive (child->pid()));
}

TEST_F (PlatformTest, AProcessIsAliveWhilePausedAndDeadOnceEndedWhetherOrNotReaped)
{
    for (const bool killed : { false, true })
    {
        SCOPED_TRACE (killed ? "killed" : "exited");
        auto child = startChild ({ "pid", root });
        ASSERT_TRUE (child->readLine (replyMs).has_value());
        const auto id = child->pid();

        ASSERT_TRUE (child->pause()) << "this system cannot pause a process";
        EXPECT_TRUE (isProcessAlive (id)) << "paused";
        child->resume();

        if (killed)
            child->kill();
        else
            child->closeInput();

        // Ended, its handle (Windows) or its exit status (POSIX) still held.
        ASSERT_TRUE (child->waitUntilEnded());
        EXPECT_FALSE (isProcessAlive (id)) << "ended, not reaped";

        ASSERT_TRUE (child->waitForExit().has_value());
        EXPECT_FALSE (isProcessAlive (id)) << "ended and reaped";
    }
}

TEST_F (PlatformTest, AnInitLockHeldByAnotherProcessIsFreeOnceItIsKilled)
{
    auto child = startChild ({ "hold-lock", root, lockName });
    ASSERT_EQ (child->readLine (replyMs).value_or (""), "held");

    {
        NamedInitLock whileHeld (lockName, 0);
        EXPECT_FALSE (whileHeld.isHeld());
        EXPECT_TRUE (whileHeld.timedOut());
    }

    child->kill();
    ASSERT_TRUE (child->waitForExit().has_value());

    // Abandoned by its holder: the next waiter has it.
    NamedInitLock abandoned (lockName, 50);
    EXPECT_TRUE (abandoned.isHeld()) << abandoned.getError();
}

TEST_F (PlatformTest, AnotherProcessOpensTheSameBlock)
{
    SharedMemoryBlock block;
    ASSERT_EQ (block.open (blockName, lockName, 4096, 50, nullptr), BlockOpenResult::opened);
    static_cast<unsigned char*> (block.data())[0] = 42;

    auto child = startChild ({ "hold-block", root, blockName, lockName, "4096", "43" });
    EXPECT_EQ (child->readLine (replyMs).value_or (""), "held 42");
    ASSERT_EQ (child->readLine (replyMs).value_or (""), "written");
    EXPECT_EQ (static_cast<unsigned char*> (block.data())[0], 43);

    // The child leaving does not take the block from its other holder.
    child->closeInput();
    ASSERT_TRUE (child->waitForExit().has_value());
    EXPECT_EQ (static_cast<unsigned char*> (block.data())[0], 43);
}

TEST_F (PlatformTest, ABlockIsGoneOnceItsLastHolderEndsEvenByBeingKilled)
{
    for (const bool killed : { false, true })
    {
        SCOPED_TRACE (killed ? "killed" : "exited");
        auto child = startChild ({ "hold-block", root, blockName, lockName, "4096", "99" });
        ASSERT_EQ (child->readLine (replyMs).value_or (""), "held 0");
        ASSERT_EQ (child->readLine (replyMs).value_or (""), "written");

        if (killed)
            child->kill();
        else
            child->closeInput();

        ASSERT_TRUE (child->waitForExit().has_value());

#ifdef _WIN32
        EXPECT_EQ (objectsInNamespace ({ blockName, lockName }), 0u) << "the system frees it with its last handle";
#endif

        // Whatever a killed holder left behind, nobody holds it: the next
        // opener starts afresh.
        SharedMemoryBlock block;
        bool fresh = false;
        ASSERT_EQ (block.open (blockName, lockName, 4096, 50, [&] (void* view, std::size_t)
                               {
                                   fresh = static_cast<unsigned char*> (view)[0] == 0;
                                   return true;
                               }),
                   BlockOpenResult::opened);
        EXPECT_TRUE (fresh);
    }
}
