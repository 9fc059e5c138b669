// What another process of the same user can do to the files of the console's
// blocks while instances play: make them unopenable and mend them again,
// replace them, or put files at their names that fail the opening rules. The
// instances keep the console they have, take up the blocks at the names once
// those can be opened, and never drop the tone the strips play on the way.

#include "peer_instance.h"

#include "velmor/console/connection.h"
#include "velmor/console/timing.h"
#include "console/shared_block/block_names.h"
#include "console/shared_block/directory_lock.h"
#include "console/shared_block/layouts.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace velmor::console;

namespace velmor::testing
{
namespace
{
void pauseForMaintenancePeriod()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (timing::maintenancePeriodMs));
}

#ifndef _WIN32
// The seven blocks' base names, as they appear in their files' names and in
// the reports.
const std::vector<std::string> blockNames {
    "VelmorConnectTestV1", "VelmorDisconnectV1", "VelmorDiscoveryRetirementV1", "VelmorModelLinkV1",
    "VelmorConsoleToneTestV2", "VelmorConsoleCompareTestV2", "RovazoDizidPsuTestTelemetryV3",
};

// One audio block of a channel strip in this process: the tone it plays, or
// nothing when its console does not give one.
bool readsTone (Connection& strip, float drive, float alive)
{
    auto& audio = strip.audioSide();
    audio.beginBlock (timing::millisecondCounter());
    const auto tone = audio.readTone();
    audio.endBlock();
    return audio.block().toneLinkValid && tone.preDriveDb == drive && tone.aliveAmount == alive;
}

// What the rows before left (their peers were killed): each row starts with
// no block files.
void removeBlockFiles (const std::vector<std::string>& paths)
{
    for (const auto& path : paths)
        ::unlink (path.c_str());
}

// The size a block's file should have: the last number of its name.
off_t blockSizeOf (const std::string& path)
{
    const auto end = path.rfind (".shm");
    const auto start = path.rfind ('-', end);
    return static_cast<off_t> (std::stoll (path.substr (start + 1, end - start - 1)));
}

// A file put at `path` in place of what is there, as the attacking process
// leaves it; -1 when it could not be made.
int makeFileAt (const std::string& path, mode_t mode, off_t size)
{
    ::unlink (path.c_str());
    const int fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);

    if (fd >= 0 && (::fchmod (fd, mode) != 0 || ::ftruncate (fd, size) != 0))
    {
        ::close (fd);
        return -1;
    }

    return fd;
}

// The header of a block file, overwritten.
bool damageHeader (int fd)
{
    const unsigned char garbage[8] { 0xef, 0xbe, 0xad, 0xde, 0x07, 0x00, 0x00, 0x00 };
    return ::pwrite (fd, garbage, sizeof (garbage), 0) == static_cast<ssize_t> (sizeof (garbage));
}
#endif

//==============================================================================
// Unopenable block files before a channel strip starts, then mended.
struct OpeningFault
{
    const char* what;
    std::function<void (const std::string& path)> apply, mend;
};

TEST_F (ConsoleTest, AStripStartedWhileTheBlocksCannotBeOpenedJoinsOnceTheyAreMended)
{
    VELMOR_SKIP_WITHOUT_BLOCK_FILES();
#ifndef _WIN32
    const OpeningFault faults[] {
        { "files readable by others (mode 0644)",
          [] (const std::string& path) { ASSERT_EQ (::chmod (path.c_str(), 0644), 0) << path; },
          [] (const std::string& path) { ASSERT_EQ (::chmod (path.c_str(), 0600), 0) << path; } },
        { "a symbolic link at each name",
          [] (const std::string& path)
          {
              ASSERT_EQ (::unlink (path.c_str()), 0) << path;
              ASSERT_EQ (::symlink ("/dev/null", path.c_str()), 0) << path;
          },
          [] (const std::string& path) { ASSERT_EQ (::unlink (path.c_str()), 0) << path; } },
    };

    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.what);
        DirectoryLock::forgetLastTimeout();
        removeBlockFiles (blockFilePaths());
        const auto consoleId = makeConsoleId();
        auto peer = startPeer();
        PeerInstance bus (*peer, "bus", true);
        ASSERT_EQ (bus.command ("join", std::to_string (consoleId)), "ok");
        ASSERT_EQ (bus.command ("tone", "6 2"), "ok");

        const auto paths = blockFilePaths();
        ASSERT_EQ (paths.size(), blockNames.size());

        for (const auto& path : paths)
            fault.apply (path);

        // Started during the fault, the strip says once for each block that
        // it cannot open it, however often it tries.
        ::testing::internal::CaptureStderr();
        auto strip = std::make_unique<Connection> (false, juce::String());
        EXPECT_FALSE (strip->joinConsole (consoleId));

        for (int round = 0; round < 3; ++round)
        {
            strip->maintain();
            EXPECT_EQ (bus.command ("maintain"), "ok");
            pauseForMaintenancePeriod();
        }

        const auto reported = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE (strip->isLinkDamaged());
        EXPECT_FALSE (std::ranges::count (rowTokens (bus.command ("list")), strip->getToken()) == 1);

        for (const auto& name : blockNames)
        {
            const auto first = reported.find (name);
            EXPECT_NE (first, std::string::npos) << name << " not reported: " << reported;
            EXPECT_EQ (reported.find (name, first + 1), std::string::npos) << name << " reported again: " << reported;
        }

        EXPECT_EQ (std::ranges::count (reported, '\n'), static_cast<long> (blockNames.size())) << reported;

        for (const auto& path : paths)
            fault.mend (path);

        // Rounds of maintenance spaced by the maintenance period, so that the
        // pace of retrying is never what is measured.
        constexpr int roundsAllowed = 2;
        constexpr int roundsWaited = 20;
        int roundsNeeded = -1;

        for (int round = 1; round <= roundsWaited && roundsNeeded < 0; ++round)
        {
            EXPECT_EQ (bus.command ("maintain"), "ok");
            strip->maintain();
            pauseForMaintenancePeriod();

            if (std::ranges::count (rowTokens (bus.command ("list")), strip->getToken()) == 1
                && readsTone (*strip, 6.0f, 2.0f) && strip->isConsoleAvailable())
                roundsNeeded = round;
        }

        EXPECT_GE (roundsNeeded, 1) << "not joined after " << roundsWaited << " rounds of maintenance";
        EXPECT_LE (roundsNeeded, roundsAllowed);
        EXPECT_FALSE (strip->isLinkDamaged());
        EXPECT_EQ (bus.command ("damaged"), "0");

        strip.reset();
        EXPECT_EQ (peer->request ("exit"), "bye");
        EXPECT_TRUE (peer->waitForExit().has_value());
    }
#endif
}

//==============================================================================
// The tone and compare blocks replaced under a console whose mix bus is in
// ORIGINAL: every block of both channel strips plays the bus's tone and side
// throughout, whichever instance finds the replacement first.
TEST_F (ConsoleTest, ToneAndCompareBlocksReplacedWhileStripsPlayKeepTheirToneAndSide)
{
    VELMOR_SKIP_WITHOUT_BLOCK_FILES();
    const auto consoleId = std::to_string (makeConsoleId());
    auto peers = startPeers (3);
    PeerInstance bus (*peers[0], "bus", true);
    PeerInstance first (*peers[1], "first", false);
    PeerInstance last (*peers[2], "last", false);

    ASSERT_EQ (bus.command ("join", consoleId), "ok");
    ASSERT_EQ (bus.command ("tone", "6 2"), "ok");
    ASSERT_EQ (first.command ("join", consoleId), "ok");
    ASSERT_EQ (last.command ("join", consoleId), "ok");
    ASSERT_TRUE (waitUntil ([&] { return first.readsTone ("6", "2") && last.readsTone ("6", "2"); }));
    ASSERT_EQ (bus.command ("compare", "1"), "1");

    const auto inOriginal = [] (PeerInstance& strip) { return replyField (strip.nextBlock(), "original") == "1"; };
    ASSERT_TRUE (waitUntil ([&] { return inOriginal (first) && inOriginal (last); }));

    for (auto* strip : { &first, &last })
        ASSERT_EQ (strip->command ("watch", "6 2 1"), "ok");

    ASSERT_EQ (replaceBlockFiles ({ "ConsoleToneTest", "ConsoleCompareTest" }), 2);

    // One strip finds the replacement before the mix bus, the other after it.
    PeerInstance late (*peers[1], "late", false);
    EXPECT_EQ (late.command ("join", consoleId), "ok");
    constexpr int roundsWaited = 20;
    bool met = false;

    for (int round = 1; round <= roundsWaited && ! met; ++round)
    {
        for (auto* instance : { &first, &bus, &last, &late })
            EXPECT_EQ (instance->command ("maintain"), "ok");

        pauseForMaintenancePeriod();
        met = late.readsTone ("6", "2") && inOriginal (late) && first.readsTone ("6", "2") && last.readsTone ("6", "2");
    }

    EXPECT_TRUE (met) << "the late strip did not meet the console after " << roundsWaited << " rounds";
    EXPECT_EQ (bus.command ("status"), "buses=1 original=1");

    for (auto* strip : { &first, &last })
    {
        const auto watched = strip->command ("watched");
        EXPECT_GT (numberField (watched, "blocks"), 0u) << strip->id;
        EXPECT_EQ (numberField (watched, "off"), 0u) << strip->id << ": " << watched;
    }
}

//==============================================================================
// A same-user process attacks the files at the blocks' names, then goes.
// While it works, every instance keeps the console it is in; once it has gone
// (its files removed), they all meet again, and so does a strip made then.
struct FileAttack
{
    const char* what;
    // Applied to each block file; returns a descriptor the attacker keeps
    // (holding the file as a holder of the block does), or -1.
    std::function<int (const std::string& path)> apply;
};

TEST_F (ConsoleTest, AttacksOnTheFilesAtTheBlocksNamesLeaveEveryInstanceOnAWorkingConsole)
{
    VELMOR_SKIP_WITHOUT_BLOCK_FILES();
#ifndef _WIN32
    const auto holdShared = [] (int fd)
    {
        EXPECT_EQ (::flock (fd, LOCK_SH | LOCK_NB), 0);
        return fd;
    };

    const FileAttack attacks[] {
        { "the live files grown past their size",
          [] (const std::string& path)
          {
              EXPECT_EQ (::truncate (path.c_str(), blockSizeOf (path) + 8192), 0) << path;
              return -1;
          } },
        { "the live files' headers damaged",
          [] (const std::string& path)
          {
              const int fd = ::open (path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
              EXPECT_GE (fd, 0) << path;
              EXPECT_TRUE (fd >= 0 && damageHeader (fd)) << path;
              return fd;
          } },
        { "replaced by grown files that the attacker holds",
          [&] (const std::string& path)
          {
              const int fd = makeFileAt (path, 0600, blockSizeOf (path) + 8192);
              EXPECT_GE (fd, 0) << path;
              return fd >= 0 ? holdShared (fd) : fd;
          } },
        { "replaced by files with damaged headers that the attacker holds",
          [&] (const std::string& path)
          {
              const int fd = makeFileAt (path, 0600, blockSizeOf (path));
              EXPECT_TRUE (fd >= 0 && damageHeader (fd)) << path;
              return fd >= 0 ? holdShared (fd) : fd;
          } },
        { "replaced by files readable by others (mode 0644)",
          [] (const std::string& path)
          {
              const int fd = makeFileAt (path, 0644, blockSizeOf (path));
              EXPECT_GE (fd, 0) << path;
              return fd;
          } },
        { "replaced by symbolic links",
          [] (const std::string& path)
          {
              EXPECT_EQ (::unlink (path.c_str()), 0) << path;
              EXPECT_EQ (::symlink ("/dev/null", path.c_str()), 0) << path;
              return -1;
          } },
    };

    for (const auto& attack : attacks)
    {
        SCOPED_TRACE (attack.what);
        DirectoryLock::forgetLastTimeout();
        removeBlockFiles (blockFilePaths());
        const auto consoleId = std::to_string (makeConsoleId());
        auto peers = startPeers (3);
        PeerInstance bus (*peers[0], "bus", true);
        PeerInstance stripA (*peers[1], "a", false);
        PeerInstance stripB (*peers[2], "b", false);
        const std::vector<PeerInstance*> instances { &bus, &stripA, &stripB };
        const auto maintainAll = [&]
        {
            for (auto* instance : instances)
                EXPECT_EQ (instance->command ("maintain"), "ok");
        };

        ASSERT_EQ (bus.command ("join", consoleId), "ok");
        ASSERT_EQ (bus.command ("tone", "6 2"), "ok");
        ASSERT_EQ (stripA.command ("join", consoleId), "ok");
        ASSERT_EQ (stripB.command ("join", consoleId), "ok");
        ASSERT_TRUE (waitUntil ([&] { return stripA.readsTone ("6", "2") && stripB.readsTone ("6", "2"); }));

        const auto paths = blockFilePaths();
        ASSERT_EQ (paths.size(), blockNames.size()) << ::testing::PrintToString (paths);
        std::vector<int> held;

        for (const auto& path : paths)
            if (const int fd = attack.apply (path); fd >= 0)
                held.push_back (fd);

        // Rounds of maintenance while the attacker's files are there: the
        // instances stay where they are.
        for (int round = 0; round < 3; ++round)
        {
            maintainAll();
            pauseForMaintenancePeriod();
        }

        for (auto* strip : { &stripA, &stripB })
        {
            EXPECT_TRUE (strip->readsTone ("6", "2")) << strip->id << " left its console during the attack";
            EXPECT_EQ (strip->command ("available"), "1") << strip->id;
        }

        EXPECT_TRUE (bus.lists (stripA) && bus.lists (stripB)) << "the mix bus lost its strips during the attack";

        // The attacker goes, and its files with it.
        for (const int fd : held)
            ::close (fd);

        for (const auto& path : paths)
            ::unlink (path.c_str());

        PeerInstance late (*peers[2], "late", false);
        EXPECT_EQ (late.command ("join", consoleId), "ok");

        constexpr int roundsAllowed = 3;
        constexpr int roundsWaited = 20;
        int roundsNeeded = -1;

        for (int round = 1; round <= roundsWaited && roundsNeeded < 0; ++round)
        {
            maintainAll();
            EXPECT_EQ (late.command ("maintain"), "ok");
            pauseForMaintenancePeriod();

            if (bus.lists (stripA) && bus.lists (stripB) && bus.lists (late) && stripA.readsTone ("6", "2")
                && stripB.readsTone ("6", "2") && late.readsTone ("6", "2"))
                roundsNeeded = round;
        }

        EXPECT_GE (roundsNeeded, 1) << "not met again after " << roundsWaited << " rounds of maintenance";
        EXPECT_LE (roundsNeeded, roundsAllowed);

        for (auto* instance : { &bus, &stripA, &stripB, &late })
        {
            EXPECT_EQ (instance->command ("available"), "1") << instance->id;
            EXPECT_EQ (instance->command ("damaged"), "0") << instance->id;
        }
    }
#endif
}
} // namespace
} // namespace velmor::testing
