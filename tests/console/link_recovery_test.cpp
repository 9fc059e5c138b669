// The console link heals what other processes do to its shared state: entries
// taken or overwritten under their owners, copies of owner tokens, values out
// of range, a hostile writer scribbling over every block. And a block whose
// header was damaged under its holders is reported, not silently refused.

#include "membership_test_support.h"
#include "peer_instance.h"

#include "velmor/console/connection.h"
#include "console/shared_block/directory_lock.h"
#include "console/shared_block/owner_tokens.h"
#include "console/telemetry_link.h"
#include "velmor/platform/session_namespace.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace velmor::console;

namespace velmor::testing
{
namespace
{
constexpr float busPreDriveDb = 6.0f;
constexpr float busAliveAmount = 2.0f;
constexpr float stripLoad = 0.7f;

// A mix bus and two channel strips of one console, each a Connection of its
// own, as three plug-in instances of one host process.
struct SmallConsole
{
    SmallConsole()
    {
        bus.joinConsole (consoleId);
        stripA.joinConsole (consoleId);
        stripB.joinConsole (consoleId);
        bus.setDisplayName ("Mix");
        stripA.setDisplayName ("Kick");
        stripB.setDisplayName ("Snare");
        bus.setTone (busPreDriveDb, busAliveAmount);
    }

    void maintainAll()
    {
        bus.maintain();
        stripA.maintain();
        stripB.maintain();
    }

    const std::uint64_t consoleId = makeConsoleId();
    Connection bus { true, {} };
    Connection stripA { false, {} };
    Connection stripB { false, {} };
};

// What one channel strip's audio block saw.
struct StripBlock
{
    bool usable = false;
    int busCount = 0;
    ToneValues tone;
    TelemetryReading telemetry;
};

// One audio block of a channel strip, as its block frame runs it.
StripBlock runStripBlock (Connection& strip, std::uint32_t now)
{
    auto& audio = strip.audioSide();
    const auto& block = audio.beginBlock (now);
    StripBlock seen { block.usable, block.status.busCount, audio.readTone(), audio.readTelemetry (now) };
    audio.publishTelemetry (true, stripLoad, now);
    audio.acknowledgeCompare (true, now);
    audio.endBlock();
    return seen;
}

// One audio block of the mix bus; returns its telemetry reading.
TelemetryReading runBusBlock (Connection& bus, std::uint32_t now)
{
    auto& audio = bus.audioSide();
    audio.beginBlock (now);
    const auto reading = audio.readTelemetry (now);
    audio.endBlock();
    return reading;
}

// What the audio blocks of the whole console saw, strips first.
struct ConsoleBlocks
{
    StripBlock stripA, stripB;
    TelemetryReading bus;
};

ConsoleBlocks runConsoleBlocks (SmallConsole& console, std::uint32_t now)
{
    ConsoleBlocks seen;
    seen.stripA = runStripBlock (console.stripA, now);
    seen.stripB = runStripBlock (console.stripB, now);
    seen.bus = runBusBlock (console.bus, now);
    return seen;
}

bool isToneOfTheBus (const ToneValues& tone)
{
    return tone.preDriveDb == busPreDriveDb && tone.aliveAmount == busAliveAmount;
}

bool isToneWithinRange (const ToneValues& tone)
{
    return tone.preDriveDb >= 0.0f && tone.preDriveDb <= 24.0f && tone.aliveAmount >= 0.0f && tone.aliveAmount <= 4.0f;
}

bool isWithinRange (const TelemetryReading& reading)
{
    return reading.count >= 0 && reading.count <= telemetryEntryCount && std::isfinite (reading.sum)
        && reading.sum >= 0.0f && reading.sum <= TelemetryLink::maxLoad * static_cast<float> (reading.count);
}

// Whether the mix bus lists each channel strip exactly once, in its console.
bool listsBothStripsOnce (SmallConsole& console)
{
    int a = 0, b = 0;

    for (const auto& row : console.bus.listConsolePres())
    {
        if (row.token == console.stripA.getToken())
            a += row.consoleId == console.consoleId ? 1 : 100;

        if (row.token == console.stripB.getToken())
            b += row.consoleId == console.consoleId ? 1 : 100;
    }

    return a == 1 && b == 1;
}

// The whole console as its members should see it, given what its audio
// blocks saw (every block published its load). Empty when healthy, else
// what is wrong.
std::string describeFaults (SmallConsole& console, const ConsoleBlocks& seen)
{
    std::ostringstream faults;

    for (auto* strip : { &seen.stripA, &seen.stripB })
    {
        if (! strip->usable)
            faults << "a channel strip's audio block finds its console unusable; ";
        else if (strip->busCount != 1)
            faults << "a channel strip counts " << strip->busCount << " mix buses; ";
        else if (! isToneOfTheBus (strip->tone))
            faults << "a channel strip reads Pre Drive " << strip->tone.preDriveDb << " dB, alive " << strip->tone.aliveAmount << "; ";
    }

    if (! console.stripA.isConsoleAvailable() || ! console.stripB.isConsoleAvailable())
        faults << "a channel strip's console is unavailable; ";

    if (! console.bus.isConsoleAvailable())
        faults << "the mix bus's console is unavailable; ";

    if (! console.bus.hasToneEntry())
        faults << "the mix bus has no tone entry; ";

    if (! listsBothStripsOnce (console))
        faults << "the mix bus does not list both channel strips once in its console; ";

    if (seen.bus.count != 2 || std::abs (seen.bus.sum - 2.0f * stripLoad) > 1.0e-4f)
        faults << "the mix bus reads " << seen.bus.count << " loads summing to " << seen.bus.sum << "; ";

    return faults.str();
}

// The same with the audio blocks run here and now.
std::string describeFaults (SmallConsole& console)
{
    return describeFaults (console, runConsoleBlocks (console, timing::millisecondCounter()));
}

SharedBlock openDirectoryView()
{
    SharedBlock block;
    openConnectTest (block, baseNameWithSuffix<ConnectTestBlock> (""), initNameWithSuffix<ConnectTestBlock> (""));
    EXPECT_NE (block.as<ConnectTestBlock>(), nullptr);
    return block;
}

class LinkRecoveryTest : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        DirectoryLock::forgetLastTimeout();
    }
};

//==============================================================================
// Each fault done to one entry of one instance, as another process could do
// it; one round of maintenance by every instance heals it.
struct EntryFault
{
    const char* what;
    std::function<void (SmallConsole&)> apply;
};

// The entry of `block` carrying `token`, or null.
template <typename Entry>
Entry* findEntry (Entry* entries, int count, std::uint64_t token)
{
    for (int i = 0; i < count; ++i)
        if (loadWord (entries[i].ownerToken) == token)
            return &entries[i];

    return nullptr;
}

ConsoleToneTestEntry& busToneEntry (ToneBlockView& tone, std::uint64_t consoleId)
{
    for (int i = 0; i < toneEntryCount; ++i)
        if (isOwnerToken (loadWord (tone.entry (i).ownerToken)) && loadWord (tone.entry (i).consoleId) == consoleId)
            return tone.entry (i);

    ADD_FAILURE() << "no tone entry names the console";
    return tone.entry (0);
}

ConsoleCompareTestEntry& compareEntryOf (Connection& connection, CompareBlockView& compare)
{
    connection.audioSide().beginBlock (timing::millisecondCounter());
    connection.audioSide().endBlock();
    const int index = connection.audioSide().adoptedMembership()->compare.getEntryIndex();
    return compare.compare().entries[index];
}

PsuTestTelemetryEntry& telemetryEntryOf (Connection& connection, TelemetryBlockView& telemetry)
{
    connection.audioSide().beginBlock (timing::millisecondCounter());
    connection.audioSide().endBlock();
    const int index = connection.audioSide().adoptedMembership()->telemetry.getEntryIndex();
    return telemetry.entry (index);
}

// A free tone entry other than the mix bus's.
ConsoleToneTestEntry& freeToneEntry (ToneBlockView& tone)
{
    for (int i = 0; i < toneEntryCount; ++i)
        if (loadWord (tone.entry (i).ownerToken) == freeToken)
            return tone.entry (i);

    ADD_FAILURE() << "no free tone entry";
    return tone.entry (toneEntryCount - 1);
}

TEST_F (LinkRecoveryTest, OneRoundOfMaintenanceHealsEveryEntryTakenOrCopied)
{
    // An entry "taken" carries the token of a process that has ended since
    // (a process killed mid-write, a claim after a liveness misjudgement):
    // an entry carrying a live stranger's token is, to everyone, that
    // stranger's.
    const EntryFault faults[] = {
        { "tone entry taken by another owner",
          [] (SmallConsole& c)
          {
              ToneBlockView tone;
              ASSERT_TRUE (tone.open());
              storeWord (busToneEntry (tone, c.consoleId).ownerToken, deadOwnerToken());
          } },
        { "tone entry's console overwritten",
          [] (SmallConsole& c)
          {
              ToneBlockView tone;
              ASSERT_TRUE (tone.open());
              auto& entry = busToneEntry (tone, c.consoleId);
              storeWord (entry.consoleId, c.consoleId + 1);
          } },
        { "tone entry's values overwritten",
          [] (SmallConsole& c)
          {
              ToneBlockView tone;
              ASSERT_TRUE (tone.open());
              auto& entry = busToneEntry (tone, c.consoleId);
              storeWord (entry.preDriveDb, std::numeric_limits<float>::quiet_NaN());
              storeWord (entry.aliveAmount, 0.0f);
          } },
        { "mix bus's tone token copied into another entry of its console",
          [] (SmallConsole& c)
          {
              ToneBlockView tone;
              ASSERT_TRUE (tone.open());
              auto& own = busToneEntry (tone, c.consoleId);
              ToneBlockView::write (freeToneEntry (tone), loadWord (own.ownerToken), c.consoleId, 0.0f, 1.0f);
          } },
        { "mix bus's compare entry taken by another owner",
          [] (SmallConsole& c)
          {
              CompareBlockView compare;
              ASSERT_TRUE (compare.open());
              storeWord (compareEntryOf (c.bus, compare).ownerToken, deadOwnerToken());
          } },
        { "channel strip's compare entry moved to another console",
          [] (SmallConsole& c)
          {
              CompareBlockView compare;
              ASSERT_TRUE (compare.open());
              storeWord (compareEntryOf (c.stripA, compare).consoleId, c.consoleId + 1);
          } },
        { "channel strip's compare entry made inactive",
          [] (SmallConsole& c)
          {
              CompareBlockView compare;
              ASSERT_TRUE (compare.open());
              storeWord (compareEntryOf (c.stripB, compare).active, std::uint32_t { 0 });
          } },
        { "mix bus's compare token copied into a second mix-bus entry of its console",
          [] (SmallConsole& c)
          {
              CompareBlockView compare;
              ASSERT_TRUE (compare.open());
              const auto owner = loadWord (compareEntryOf (c.bus, compare).ownerToken);
              CompareBlockView::write (compare.bus (compareBusEntryCount - 1), owner, c.consoleId, 2,
                                       timing::millisecondCounter());
          } },
        { "channel strip's telemetry entry taken by another owner",
          [] (SmallConsole& c)
          {
              TelemetryBlockView telemetry;
              ASSERT_TRUE (telemetry.open (c.consoleId));
              storeWord (telemetryEntryOf (c.stripA, telemetry).ownerToken, deadOwnerToken());
          } },
        { "channel strip's telemetry token copied into another entry",
          [] (SmallConsole& c)
          {
              TelemetryBlockView telemetry;
              ASSERT_TRUE (telemetry.open (c.consoleId));
              const auto owner = loadWord (telemetryEntryOf (c.stripB, telemetry).ownerToken);
              TelemetryBlockView::write (telemetry.entry (telemetryEntryCount - 1), owner, true, 1.5f,
                                         timing::millisecondCounter());
          } },
        { "channel strip's directory entry freed",
          [] (SmallConsole& c)
          {
              auto directory = openDirectoryView();
              auto* entry = findEntry (directory.as<ConnectTestBlock>()->entries, directoryCapacity, c.stripA.getToken());
              ASSERT_NE (entry, nullptr);
              storeWord (entry->ownerToken, freeToken);
          } },
        { "channel strip's directory token copied into another entry",
          [] (SmallConsole& c)
          {
              auto directory = openDirectoryView();
              auto& last = directory.as<ConnectTestBlock>()->entries[directoryCapacity - 1];
              last.consoleId = c.consoleId;
              storeWord (last.ownerToken, c.stripB.getToken());
          } },
    };

    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.what);
        SmallConsole console;
        const auto before = describeFaults (console);
        EXPECT_EQ (before, "") << "before the fault";
        if (! before.empty())
            continue;

        fault.apply (console);
        EXPECT_NE (describeFaults (console), "") << "the fault shows before maintenance";

        console.maintainAll();
        EXPECT_EQ (describeFaults (console), "");
    }
}

TEST_F (LinkRecoveryTest, ForgedLoadsAreHeldToTheirRange)
{
    const auto consoleId = makeConsoleId();
    TelemetryLink bus (false, consoleId);
    TelemetryBlockView view;
    ASSERT_TRUE (view.open (consoleId));

    struct Case
    {
        float load;
        float contribution;
    };

    const Case cases[] = {
        { 3.0e33f, 1.5f }, { 2.5e12f, 1.5f }, { 251.7f, 1.5f }, { 1.5001f, 1.5f },
        { std::numeric_limits<float>::infinity(), 0.0f }, { -std::numeric_limits<float>::infinity(), 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { -3.0e38f, 0.0f }, { 0.5f, 0.5f },
    };

    const auto now = timing::millisecondCounter();
    float expected = 0.0f;

    for (std::size_t i = 0; i < std::size (cases); ++i)
    {
        TelemetryBlockView::write (view.entry (static_cast<int> (i)), localOwnerToken(), true, cases[i].load, now);
        expected += cases[i].contribution;

        const auto reading = bus.read (now);
        EXPECT_EQ (reading.count, static_cast<int> (i) + 1) << "load " << cases[i].load;
        EXPECT_FLOAT_EQ (reading.sum, expected) << "load " << cases[i].load;
        EXPECT_TRUE (isWithinRange (reading)) << "load " << cases[i].load;
    }
}

TEST_F (LinkRecoveryTest, ALockWordNoHolderWritesIsTakenOver)
{
    auto directory = openDirectoryView();
    auto& lockWord = directory.as<ConnectTestBlock>()->lockWord;

    // This process is alive, but no holder writes its id with these low halves.
    const auto self = static_cast<std::uint64_t> (currentProcessId()) << 32;

    for (const auto forged : { self | 0x1234u, self, ~std::uint64_t { 0 } })
    {
        storeWord (lockWord, forged);
        DirectoryLock lock (directory.as<ConnectTestBlock>(), nullptr);
        EXPECT_TRUE (lock.acquired()) << std::hex << forged;
    }

    // A holder's value of a live process still holds.
    storeWord (lockWord, DirectoryLock::lockValueFor (currentProcessId()));
    EXPECT_FALSE (DirectoryLock (directory.as<ConnectTestBlock>(), nullptr).acquired());
    storeWord (lockWord, std::uint64_t { 0 });
    DirectoryLock::forgetLastTimeout();
}
//==============================================================================
// The message thread's side of three instances while a writer attacks: every
// call the processors, editors and timers make, at random.
void callAtRandom (SmallConsole& console, std::mt19937& random)
{
    auto& strip = random() % 2 == 0 ? console.stripA : console.stripB;

    switch (random() % 12)
    {
        case 0: console.maintainAll(); break;
        case 1: console.bus.listConsolePres(); break;
        case 2: console.bus.listConsoles(); strip.listConsoles(); break;
        case 3: console.bus.getCompareStatus(); strip.getCompareStatus(); break;
        case 4: console.bus.getPreActivity(); console.bus.setCompareState (false); break;
        case 5: console.bus.setTone (busPreDriveDb, busAliveAmount); break;
        case 6: strip.setModelIndex (static_cast<int> (random() % 8)); strip.broadcastModelChange(); break;
        case 7: { ModelLinkUpdate update; strip.applyModelLinkRequests (update); break; }
        case 8:
            console.bus.setConsoleModelLink (random() % 2 == 0);
            console.bus.requestPreModelProtection (strip.getToken(), console.consoleId, false);
            break;
        case 9: console.bus.getConsoleLabel (console.consoleId); strip.getConsoleName (console.consoleId); break;
        case 10: strip.takeConnectRequest(); strip.takeDisconnectRequest (console.consoleId); break;
        default: strip.isConsoleAvailable(); console.bus.isLinkDamaged(); console.bus.hasToneEntry(); break;
    }
}

// The audio threads of the three instances, one thread here: a block every
// 1 to 3 ms, each checked for values out of range, the last kept.
class AudioBlocks
{
public:
    explicit AudioBlocks (SmallConsole& consoleToRun)
        : console (consoleToRun), thread ([this] { run(); })
    {
    }

    ~AudioBlocks()
    {
        stop.store (true);
        thread.join();
    }

    int outOfRange() const { return outOfRangeCount.load(); }

    // What the blocks saw, once at least two rounds of blocks have begun
    // after this call (false when the blocks stopped coming).
    bool latestAfterNow (ConsoleBlocks& seen)
    {
        const auto wanted = rounds.load() + 2;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

        while (rounds.load() < wanted)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        const std::lock_guard<std::mutex> guard (mutex);
        seen = latest;
        return true;
    }

private:
    void run()
    {
        std::mt19937 random (27);

        while (! stop.load())
        {
            const auto seen = runConsoleBlocks (console, timing::millisecondCounter());

            for (auto* strip : { &seen.stripA, &seen.stripB })
                if (! isToneWithinRange (strip->tone) || ! isWithinRange (strip->telemetry))
                    outOfRangeCount.fetch_add (1);

            if (! isWithinRange (seen.bus))
                outOfRangeCount.fetch_add (1);

            {
                const std::lock_guard<std::mutex> guard (mutex);
                latest = seen;
            }

            rounds.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1 + random() % 3));
        }
    }

    SmallConsole& console;
    std::atomic<bool> stop { false };
    std::atomic<int> outOfRangeCount { 0 };
    std::atomic<long> rounds { 0 };
    std::mutex mutex;
    ConsoleBlocks latest;
    std::thread thread;
};

TEST_F (LinkRecoveryTest, HealsWithinTwoSecondsAfterAHostileWriterStops)
{
    constexpr int hostileMs = 2000;
    constexpr std::uint64_t seed = 0x27;

    SmallConsole console;
    ASSERT_EQ (describeFaults (console), "");
    AudioBlocks audio (console);

    {
        auto writer = startPeer();

        for (const auto* keyword : { "connect", "disconnect", "retirement", "modellink", "tone", "compare" })
            ASSERT_EQ (replyWord (writer->request (std::string ("open ") + keyword)), "opened") << keyword;

        ASSERT_EQ (replyWord (writer->request ("open telemetry " + makeGroupSuffix (console.consoleId).toStdString())), "opened");

        writer->send ("hostile-write " + std::to_string (hostileMs) + " " + std::to_string (seed));
        std::mt19937 random (seed);
        std::optional<std::string> reply;
        auto nextMaintain = std::chrono::steady_clock::now();

        // The message threads go on as ever while the writer works, with
        // maintenance every 100 ms as the editors' timers would call it.
        while (! (reply = writer->readLine (2)))
        {
            callAtRandom (console, random);

            if (std::chrono::steady_clock::now() >= nextMaintain)
            {
                console.maintainAll();
                nextMaintain += std::chrono::milliseconds (100);
            }
        }

        ASSERT_EQ (replyWord (*reply), "done");
        EXPECT_EQ (writer->request ("exit"), "bye");
        ASSERT_TRUE (writer->waitForExit (PeerProcess::defaultReplyTimeoutMs).has_value());
    }

    // Recovery is counted in rounds of maintenance at least 100 ms apart, so
    // that 20 rounds take at least the 2 s allowed; a slow machine only
    // stretches them.
    constexpr int roundsAllowed = 20;
    constexpr int roundsWaited = 300;
    int roundsNeeded = -1;
    std::string faults;

    for (int round = 1; round <= roundsWaited && roundsNeeded < 0; ++round)
    {
        console.maintainAll();
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

        ConsoleBlocks seen;
        ASSERT_TRUE (audio.latestAfterNow (seen)) << "the audio blocks stopped";
        faults = describeFaults (console, seen);

        if (faults.empty())
            roundsNeeded = round;
    }

    EXPECT_EQ (faults, "") << "not healed after " << roundsWaited << " rounds of maintenance";
    EXPECT_GE (roundsNeeded, 1);
    EXPECT_LE (roundsNeeded, roundsAllowed);
    EXPECT_EQ (audio.outOfRange(), 0) << "tone or telemetry read out of range";
    EXPECT_FALSE (console.bus.isLinkDamaged());
}

//==============================================================================
TEST_F (LinkRecoveryTest, ADamagedHeaderUnderItsHoldersIsReportedOnceAndNeverReinitialised)
{
    const auto consoleId = makeConsoleId();
    auto holder = std::make_unique<Connection> (false, juce::String()); // holds the compare block
    auto peer = startPeer();
    ASSERT_EQ (replyWord (peer->request ("open compare")), "opened");
    ASSERT_EQ (peer->request ("set32 compare 0 3735928559"), "ok"); // magic overwritten

    ::testing::internal::CaptureStderr();
    Connection strip (false, juce::String());
    const bool joined = strip.joinConsole (consoleId);
    Connection another (false, juce::String());
    const auto reported = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE (joined);
    EXPECT_FALSE (strip.isConsoleAvailable());
    EXPECT_TRUE (strip.isLinkDamaged());
    EXPECT_TRUE (holder->isLinkDamaged()) << "a holder finds the damage too";

    const auto line = std::string ("VelmorConsoleCompareTestV2");
    const auto first = reported.find (line);
    EXPECT_NE (first, std::string::npos) << reported;
    EXPECT_EQ (reported.find (line, first + 1), std::string::npos) << "reported once: " << reported;
    EXPECT_EQ (std::count (reported.begin(), reported.end(), '\n'), 1) << reported;

    // Never initialised again under its holders.
    EXPECT_EQ (peer->request ("get32 compare 0"), "3735928559");

    // Once every holder has closed it, the next join starts it afresh.
    EXPECT_EQ (peer->request ("close compare"), "closed");
    holder.reset();

    bool healed = false;

    for (int round = 0; round < 300 && ! healed; ++round)
    {
        strip.maintain();
        healed = strip.isConsoleAvailable() && ! strip.isLinkDamaged();

        if (! healed)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    EXPECT_TRUE (healed);
}

//==============================================================================
// A same-user process cleaning the runtime folder removes the block files
// under running instances and creates new ones under the same names. The
// instances holding the old files must move to the new ones, or a channel
// strip created afterwards (which opens the new files) is never met by the
// mix bus, while everyone reports the console joined.
TEST_F (LinkRecoveryTest, BlockFilesReplacedUnderRunningInstancesAreOpenedAgainWithinAMaintenanceRound)
{
    VELMOR_SKIP_WITHOUT_BLOCK_FILES();
    const auto consoleId = std::to_string (makeConsoleId());
    auto peers = startPeers (3);
    PeerInstance bus (*peers[0], "bus", true);
    PeerInstance strip (*peers[1], "strip", false);
    // In no console: its console chooser lists the consoles there are.
    PeerInstance chooser (*peers[1], "chooser", false);
    const auto offersTheConsole = [&] { return chooser.command ("consoles") == "count=1 console=" + consoleId + ",0"; };

    ASSERT_EQ (bus.command ("join", consoleId), "ok");
    ASSERT_EQ (bus.command ("tone", "6 2"), "ok");
    ASSERT_EQ (strip.command ("join", consoleId), "ok");
    ASSERT_TRUE (bus.lists (strip));
    ASSERT_TRUE (strip.readsTone ("6", "2"));
    ASSERT_TRUE (offersTheConsole());

    // The directory, disconnect, retirement, model-link, tone, compare and
    // telemetry blocks.
    ASSERT_EQ (replaceBlockFiles(), 7);

    PeerInstance late (*peers[2], "late", false);
    EXPECT_EQ (late.command ("join", consoleId), "ok");
    EXPECT_FALSE (bus.lists (late)) << "the blocks were not replaced";

    // Rounds of maintenance, as the processors' timers run them, spaced by
    // the maintenance period so that the pace of joining again is never what
    // is measured. A slow machine only stretches them.
    constexpr int roundsAllowed = 2;
    constexpr int roundsWaited = 20;
    int roundsNeeded = -1;

    for (int round = 1; round <= roundsWaited && roundsNeeded < 0; ++round)
    {
        for (auto* instance : { &bus, &strip, &chooser, &late })
            EXPECT_EQ (instance->command ("maintain"), "ok");

        std::this_thread::sleep_for (std::chrono::milliseconds (timing::maintenancePeriodMs));

        if (bus.lists (late) && bus.lists (strip) && late.readsTone ("6", "2") && strip.readsTone ("6", "2")
            && offersTheConsole())
            roundsNeeded = round;
    }

    EXPECT_GE (roundsNeeded, 1) << "not met after " << roundsWaited << " rounds of maintenance";
    EXPECT_LE (roundsNeeded, roundsAllowed);

    for (auto* instance : { &bus, &strip, &chooser, &late })
    {
        EXPECT_EQ (instance->command ("available"), "1") << instance->id;
        EXPECT_EQ (instance->command ("damaged"), "0") << instance->id;
    }

    // The tone set from now on reaches both channel strips.
    ASSERT_EQ (bus.command ("tone", "12 3"), "ok");
    EXPECT_TRUE (waitUntil ([&] { return late.readsTone ("12", "3") && strip.readsTone ("12", "3"); }));
}

// When what is at a replaced block's name cannot be opened, the instance
// keeps the block it holds and says so, once.
TEST_F (LinkRecoveryTest, ABlockReplacedByOneThatCannotBeOpenedIsReportedOnce)
{
    VELMOR_SKIP_WITHOUT_BLOCK_FILES();
#ifndef _WIN32
    Connection strip (false, juce::String());
    const auto consoleId = makeConsoleId();
    ASSERT_TRUE (strip.joinConsole (consoleId));
    ASSERT_FALSE (strip.isLinkDamaged());

    // The tone block's file replaced by a symbolic link, which no opener follows.
    const auto tonePath = platform::resolveLocalName (
        makeMappingName<ConsoleToneTestBlock> (baseNameWithSuffix<ConsoleToneTestBlock> ("")).toStdString(),
        platform::NamespaceObject::sharedMemory);
    ASSERT_TRUE (tonePath.ok);
    ASSERT_EQ (::unlink (tonePath.path.c_str()), 0);
    ASSERT_EQ (::symlink ("/dev/null", tonePath.path.c_str()), 0);

    ::testing::internal::CaptureStderr();
    strip.maintain();
    const bool damaged = strip.isLinkDamaged();
    strip.maintain();
    const auto reported = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE (damaged);
    EXPECT_TRUE (strip.isConsoleAvailable()) << "the rest of the link goes on";
    const auto first = reported.find ("VelmorConsoleToneTestV2");
    EXPECT_NE (first, std::string::npos) << reported;
    EXPECT_EQ (std::count (reported.begin(), reported.end(), '\n'), 1) << reported;

    // Once the name can be opened again, the block is renewed and the report ends.
    ASSERT_EQ (::unlink (tonePath.path.c_str()), 0);
    strip.maintain();
    EXPECT_FALSE (strip.isLinkDamaged());
#endif
}
} // namespace
} // namespace velmor::testing
