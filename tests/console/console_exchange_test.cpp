// Memberships, the compare and tone exchange and load telemetry across real
// processes: every instance lives in a console_peer, with a simulated audio
// thread that runs its processor's console steps every 2 ms.

#include "support/console/console_test_fixture.h"

#include "velmor/console/timing.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

using velmor::testing::ConsoleTest;
using velmor::testing::PeerProcess;
using velmor::testing::replyField;

namespace
{
using Clock = std::chrono::steady_clock;

const std::string consoleC = "41394";  // 0xa1b2
const std::string consoleD = "3054";   // 0xbee

// Polls `request` on `peer` until `accept` holds for the reply (bounded by
// the generous state timeout); returns the last reply (which the caller then
// checks).
std::string pollUntil (PeerProcess& peer, const std::string& request,
                       const std::function<bool (const std::string&)>& accept)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (velmor::testing::stateTimeoutMs);
    std::string reply;

    do
    {
        reply = peer.request (request);

        if (accept (reply))
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    } while (Clock::now() < deadline);

    return reply;
}

std::function<bool (const std::string&)> fieldIs (const std::string& key, const std::string& value)
{
    return [key, value] (const std::string& reply) { return replyField (reply, key) == value; };
}

std::function<bool (const std::string&)> activityIs (const std::string& connected, const std::string& fresh,
                                                     const std::string& settled)
{
    return [=] (const std::string& reply)
    {
        return replyField (reply, "connected") == connected && replyField (reply, "fresh") == fresh
            && replyField (reply, "settled") == settled;
    };
}
} // namespace

TEST_F (ConsoleTest, StripsFollowTheirMixBusToOriginalAndBackAndReportSettled)
{
    auto peers = startPeers (3);
    auto& busPeer = *peers[0];
    ASSERT_EQ (replyField (busPeer.request ("ex-new b bus"), "token").empty(), false);
    ASSERT_EQ (busPeer.request ("ex-join b " + consoleC), "ok");

    for (int i = 1; i <= 2; ++i)
    {
        ASSERT_NE (peers[i]->request ("ex-new p pre"), "");
        ASSERT_EQ (peers[i]->request ("ex-join p " + consoleC), "ok");
    }

    auto reply = pollUntil (busPeer, "ex-activity b", activityIs ("2", "2", "2"));
    EXPECT_TRUE (activityIs ("2", "2", "2") (reply)) << reply;
    EXPECT_EQ (busPeer.request ("ex-status b"), "buses=1 original=0");

    ASSERT_EQ (busPeer.request ("ex-compare b 1"), "1");
    EXPECT_EQ (busPeer.request ("ex-status b"), "buses=1 original=1");

    for (int i = 1; i <= 2; ++i)
    {
        reply = pollUntil (*peers[i], "ex-block p", fieldIs ("original", "1"));
        EXPECT_EQ (replyField (reply, "original"), "1") << "strip " << i << ": " << reply;
    }

    // Settled now counts the strips that finished their fade to ORIGINAL.
    reply = pollUntil (busPeer, "ex-activity b", activityIs ("2", "2", "2"));
    EXPECT_TRUE (activityIs ("2", "2", "2") (reply)) << reply;

    // A strip that stops running its blocks turns stale, then unsettled.
    ASSERT_EQ (peers[2]->request ("ex-audio p off"), "ok");
    reply = pollUntil (busPeer, "ex-activity b", activityIs ("2", "1", "1"));
    EXPECT_TRUE (activityIs ("2", "1", "1") (reply)) << reply;

    ASSERT_EQ (busPeer.request ("ex-compare b 0"), "1");
    reply = pollUntil (*peers[1], "ex-block p", fieldIs ("original", "0"));
    EXPECT_EQ (replyField (reply, "original"), "0") << reply;
    reply = pollUntil (busPeer, "ex-activity b", activityIs ("2", "1", "1"));
    EXPECT_TRUE (activityIs ("2", "1", "1") (reply)) << reply;

    // Leaving the console: counted no more.
    ASSERT_EQ (peers[1]->request ("ex-join p 0"), "ok");
    reply = pollUntil (busPeer, "ex-activity b", fieldIs ("connected", "1"));
    EXPECT_EQ (replyField (reply, "connected"), "1") << reply;
}

TEST_F (ConsoleTest, TwoMixBusesOnOneConsoleCountTwoAndNeverGoOriginal)
{
    auto peers = startPeers (3);
    ASSERT_NE (peers[0]->request ("ex-new b bus"), "");
    ASSERT_NE (peers[1]->request ("ex-new b bus"), "");
    ASSERT_NE (peers[2]->request ("ex-new p pre"), "");
    ASSERT_EQ (peers[0]->request ("ex-join b " + consoleC), "ok");
    ASSERT_EQ (peers[0]->request ("ex-tone b 12 3"), "ok");
    ASSERT_EQ (peers[0]->request ("ex-compare b 1"), "1");
    ASSERT_EQ (peers[2]->request ("ex-join p " + consoleC), "ok");

    auto reply = pollUntil (*peers[2], "ex-block p", fieldIs ("original", "1"));
    ASSERT_EQ (replyField (reply, "drive"), "12") << reply;
    ASSERT_EQ (replyField (reply, "alive"), "3") << reply;

    // A copied session: a second mix bus with the same console.
    ASSERT_EQ (peers[1]->request ("ex-join b " + consoleC), "ok");
    ASSERT_EQ (peers[1]->request ("ex-tone b 6 2"), "ok");
    EXPECT_EQ (peers[0]->request ("ex-status b"), "buses=2 original=0");
    EXPECT_EQ (peers[1]->request ("ex-status b"), "buses=2 original=0");
    EXPECT_EQ (peers[0]->request ("ex-compare b 1"), "0");
    EXPECT_EQ (peers[1]->request ("ex-compare b 1"), "0");
    EXPECT_EQ (peers[2]->request ("ex-consoles p"), "count=1 console=" + consoleC + ",1");

    reply = pollUntil (*peers[2], "ex-block p", fieldIs ("buses", "2"));
    EXPECT_EQ (replyField (reply, "original"), "0") << reply;
    EXPECT_EQ (replyField (reply, "tonevalid"), "0") << reply;
    EXPECT_EQ (replyField (reply, "drive"), "0") << reply;
    EXPECT_EQ (replyField (reply, "alive"), "1") << reply;

    // One leaves: the other's tone reaches the strip again, still PROCESSED.
    ASSERT_EQ (peers[0]->request ("ex-join b " + consoleD), "ok");
    reply = pollUntil (*peers[2], "ex-block p", fieldIs ("drive", "6"));
    EXPECT_EQ (replyField (reply, "drive"), "6") << reply;
    EXPECT_EQ (replyField (reply, "original"), "0") << reply;
    EXPECT_EQ (peers[1]->request ("ex-status b"), "buses=1 original=0");
}

TEST_F (ConsoleTest, AMixBusKilledInOriginalIsReadAsProcessedWithinTheSweepTime)
{
    auto busPeer = startPeer();
    auto prePeer = startPeer();
    ASSERT_NE (busPeer->request ("ex-new b bus"), "");
    ASSERT_NE (prePeer->request ("ex-new p pre"), "");
    ASSERT_EQ (busPeer->request ("ex-join b " + consoleC), "ok");
    ASSERT_EQ (prePeer->request ("ex-join p " + consoleC), "ok");
    ASSERT_EQ (busPeer->request ("ex-compare b 1"), "1");

    auto reply = pollUntil (*prePeer, "ex-block p", fieldIs ("original", "1"));
    ASSERT_EQ (replyField (reply, "original"), "1") << reply;

    // The time counts from the moment the mix bus's process has ended,
    // however long a loaded machine takes to end it.
    busPeer->kill();
    ASSERT_TRUE (busPeer->waitUntilEnded());
    const auto deadAt = Clock::now();
    reply = pollUntil (*prePeer, "ex-block p", fieldIs ("original", "0"));
    const auto took = Clock::now() - deadAt;
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (took).count();

    EXPECT_EQ (replyField (reply, "original"), "0") << reply;
    EXPECT_EQ (replyField (reply, "buses"), "0") << reply;
    // One maintenance period, with room for a loaded machine to schedule the
    // maintenance thread, the strip's audio thread and this poll.
    EXPECT_LT (took, std::chrono::milliseconds (velmor::console::timing::maintenancePeriodMs) + velmor::testing::schedulingSlack)
        << "the strip's process swept the dead mix bus after " << tookMs << " ms";
    RecordProperty ("sweptAfterMs", std::to_string (tookMs));
}

TEST_F (ConsoleTest, TelemetrySumsClampsAndFreshnessAcrossProcesses)
{
    auto first = startPeer();
    auto second = startPeer();

    // first: strips p1, p2; second: strips p3, p4 and the mix bus. No audio
    // threads: every block runs at a time the test gives.
    for (const char* id : { "p1", "p2" })
    {
        ASSERT_NE (first->request (std::string ("ex-new ") + id + " pre noaudio"), "");
        ASSERT_EQ (first->request (std::string ("ex-join ") + id + " " + consoleC), "ok");
    }

    for (const char* id : { "p3", "p4" })
    {
        ASSERT_NE (second->request (std::string ("ex-new ") + id + " pre noaudio"), "");
        ASSERT_EQ (second->request (std::string ("ex-join ") + id + " " + consoleC), "ok");
    }

    ASSERT_NE (second->request ("ex-new b bus noaudio"), "");
    ASSERT_EQ (second->request ("ex-join b " + consoleC), "ok");

    const std::uint32_t now = 5000000;
    const auto at = [] (std::uint32_t t) { return std::to_string (t); };

    ASSERT_EQ (first->request ("ex-load p1 2.0 1"), "ok");   // stored as 1.5
    ASSERT_EQ (first->request ("ex-load p2 -0.3 1"), "ok");  // stored as 0
    ASSERT_EQ (second->request ("ex-load p3 0.4 1"), "ok");
    ASSERT_EQ (second->request ("ex-load p4 0.25 1"), "ok");

    auto reply = first->request ("ex-run-block p1 " + at (now));
    ASSERT_EQ (replyField (reply, "tonevalid"), "1") << reply;
    first->request ("ex-run-block p2 " + at (now));
    second->request ("ex-run-block p3 " + at (now - 751));
    second->request ("ex-run-block p4 " + at (now + 5)); // stamped after the reader's "now"

    reply = second->request ("ex-run-block b " + at (now));
    EXPECT_EQ (replyField (reply, "count"), "3") << "751 ms old is stale; 5 ms ahead is fresh: " << reply;
    EXPECT_EQ (replyField (reply, "sum"), "1.75") << reply;

    second->request ("ex-run-block p3 " + at (now - 750));
    reply = second->request ("ex-run-block b " + at (now));
    EXPECT_EQ (replyField (reply, "count"), "4") << "750 ms old is fresh: " << reply;
    EXPECT_EQ (replyField (reply, "sum"), "2.15") << reply;

    // A strip counts itself but sums only the others.
    reply = first->request ("ex-run-block p1 " + at (now));
    EXPECT_EQ (replyField (reply, "count"), "4") << reply;
    EXPECT_EQ (replyField (reply, "sum"), "0.65") << reply;

    // Dod Uduv off: published inactive, dropped from every sum.
    ASSERT_EQ (second->request ("ex-load p4 0.25 0"), "ok");
    second->request ("ex-run-block p4 " + at (now));
    reply = second->request ("ex-run-block b " + at (now));
    EXPECT_EQ (replyField (reply, "count"), "3") << reply;
    EXPECT_EQ (replyField (reply, "sum"), "1.9") << reply;
}

TEST_F (ConsoleTest, ToneOfTheMixBusReachesStripsInOtherProcesses)
{
    auto busPeer = startPeer();
    auto prePeer = startPeer();
    ASSERT_NE (busPeer->request ("ex-new b bus"), "");
    ASSERT_NE (prePeer->request ("ex-new p pre"), "");
    ASSERT_EQ (prePeer->request ("ex-join p " + consoleC), "ok");
    ASSERT_EQ (busPeer->request ("ex-tone b 7.5 2.5"), "ok");

    auto reply = pollUntil (*prePeer, "ex-block p", fieldIs ("buses", "0"));
    EXPECT_EQ (replyField (reply, "drive"), "0") << "no mix bus in the console: " << reply;

    ASSERT_EQ (busPeer->request ("ex-join b " + consoleC), "ok");
    reply = pollUntil (*prePeer, "ex-block p", fieldIs ("drive", "7.5"));
    EXPECT_EQ (replyField (reply, "drive"), "7.5") << reply;
    EXPECT_EQ (replyField (reply, "alive"), "2.5") << reply;

    ASSERT_EQ (busPeer->request ("ex-tone b 40 -1"), "ok"); // held to the rules by the writer
    reply = pollUntil (*prePeer, "ex-block p", fieldIs ("drive", "24"));
    EXPECT_EQ (replyField (reply, "drive"), "24") << reply;
    EXPECT_EQ (replyField (reply, "alive"), "0") << reply;

    // The mix bus moves to another console: its tone goes with it.
    ASSERT_EQ (busPeer->request ("ex-join b " + consoleD), "ok");
    reply = pollUntil (*prePeer, "ex-block p", fieldIs ("drive", "0"));
    EXPECT_EQ (replyField (reply, "drive"), "0") << reply;
    EXPECT_EQ (replyField (reply, "alive"), "1") << reply;
}
