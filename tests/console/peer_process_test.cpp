// How the tests see a peer's own errors: a peer that ends by itself with an
// error status, a crash or a sanitizer's report fails the test that started
// it, whether the test reaps it or leaves it to the end of the test; a peer
// the test kills is expected to die.

#include "support/console/console_test_fixture.h"

#include <gtest/gtest-spi.h>

#include <memory>
#include <ostream>
#include <string>

using velmor::testing::ConsoleTest;
using velmor::testing::PeerProcess;

namespace
{
// Part of the failure reported for a peer that ended with an error.
constexpr const char* endedWithAnError = "its standard error tells why";

struct Ending
{
    const char* name;
    bool reapedByTheTest;
};

void PrintTo (const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class PeerEndingTest : public ConsoleTest, public ::testing::WithParamInterface<Ending>
{
protected:
    // Ends `peer` as the case says (reaped by the test, or destroyed).
    static void end (std::unique_ptr<PeerProcess>& peer, bool reaped)
    {
        if (reaped)
            peer->waitForExit();

        peer.reset();
    }
};
} // namespace

TEST_P (PeerEndingTest, APeerThatExitsWithAnErrorStatusFailsTheTest)
{
    auto peer = startPeer();
    ASSERT_EQ (peer->request ("fault exit 3"), "bye");
    ASSERT_TRUE (peer->waitUntilEnded());

    EXPECT_NONFATAL_FAILURE (end (peer, GetParam().reapedByTheTest), endedWithAnError);
}

TEST_P (PeerEndingTest, APeerThatExitsCleanlyOrIsKilledByTheTestIsNoError)
{
    auto exiting = startPeer();
    auto killed = startPeer();
    auto running = startPeer();
    ASSERT_EQ (exiting->request ("exit"), "bye");
    ASSERT_TRUE (exiting->waitUntilEnded());
    killed->kill();
    ASSERT_TRUE (killed->waitUntilEnded());

    end (exiting, GetParam().reapedByTheTest);
    end (killed, GetParam().reapedByTheTest);
    running.reset(); // still running: ended by its destruction
    EXPECT_FALSE (HasNonfatalFailure());
}

TEST_P (PeerEndingTest, ASanitizersReportInAPeerFailsTheTest)
{
    auto peer = startPeer();
    const auto build = peer->request ("build");

    if (build == "plain")
        GTEST_SKIP() << "the peer of this build is not instrumented";

    ASSERT_TRUE (build == "asan" || build == "tsan") << build;
    peer->send (build == "asan" ? "fault use-after-free" : "fault race");
    ASSERT_TRUE (peer->waitUntilEnded()) << "the report ends the peer";

    EXPECT_NONFATAL_FAILURE (end (peer, GetParam().reapedByTheTest), endedWithAnError);
}

INSTANTIATE_TEST_SUITE_P (Endings, PeerEndingTest,
                          ::testing::Values (Ending { "reaped", true }, Ending { "destroyed", false }),
                          [] (const auto& info) { return std::string (info.param.name); });
