#pragma once

// Helpers for the tests of memberships, the compare and tone exchange and the
// load telemetry: the compare, tone and telemetry blocks as the test process
// sees them, and entries written the way another process would have.

#include "support/console/console_test_fixture.h"

#include "velmor/console/audio_side.h"
#include "console/shared_block/block_names.h"
#include "console/console_membership.h"
#include "console/shared_block/layouts.h"
#include "console/shared_block/owner_tokens.h"
#include "console/shared_block/shared_block.h"
#include "console/shared_block/shared_words.h"
#include "console/tone_link.h"

#include <cstdint>
#include <mutex>
#include <vector>


namespace velmor::testing
{
// The id of a process that has ended and been reaped: a dead owner.
inline console::ProcessId deadProcessId()
{
    return endedPeerProcessId();
}

// A token of another process that has ended.
inline std::uint64_t deadOwnerToken()
{
    return console::composeOwnerToken (deadProcessId(), 0x1234u);
}

// A token of this process that no instance owns (entries carrying it are
// never swept here).
inline std::uint64_t localOwnerToken()
{
    return console::makeOwnerToken();
}

// One instance's memberships, tone link and audio side, driven the way
// Connection drives them (under one mutex, pruning after a change), but open
// to inspection.
struct LocalInstance
{
    explicit LocalInstance (bool isBus)
        : memberships (isBus), tone ("", isBus), audio (memberships, tone)
    {
        join (0);
    }

    ~LocalInstance()
    {
        audio.releaseEntries();
        const std::lock_guard<std::mutex> guard (mutex);
        memberships.clear();
    }

    bool join (std::uint64_t consoleId)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        const auto result = memberships.join (consoleId);

        if (result.changed)
        {
            tone.setConsoleId (consoleId);
            memberships.prune();
        }

        return result.ok;
    }

    void prune()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        memberships.prune();
    }

    void maintain()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        memberships.maintain();
        tone.sweepDeadEntries();
        memberships.prune();
    }

    bool isConsoleAvailable()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return memberships.isCurrentOk();
    }

    void runBlock()
    {
        audio.beginBlock (console::timing::millisecondCounter());
        audio.endBlock();
    }

    std::vector<std::uint64_t> generations()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return memberships.generations();
    }

    std::mutex mutex;
    console::ConsoleMemberships memberships;
    console::ToneLink tone;
    console::AudioSide audio;
};

struct CompareBlockView
{
    console::SharedBlock block;

    bool open()
    {
        using namespace console;
        openConsoleCompareTest (block, baseNameWithSuffix<ConsoleCompareTestBlock> (""),
                                initNameWithSuffix<ConsoleCompareTestBlock> (""));
        return block.isMapped();
    }

    console::ConsoleCompareTestBlock& compare() const { return *block.as<console::ConsoleCompareTestBlock>(); }
    console::ConsoleCompareTestEntry& bus (int i) const { return compare().busEntries()[i]; }
    console::ConsoleCompareTestEntry& pre (int i) const { return compare().preEntries()[i]; }

    // Writes a live entry as its owner would have.
    static void write (console::ConsoleCompareTestEntry& entry, std::uint64_t owner, std::uint64_t consoleId,
                       std::uint32_t state, std::uint32_t heartbeatMs, std::uint32_t active = 1)
    {
        entry.consoleId = consoleId;
        entry.state = state;
        entry.heartbeatMs = heartbeatMs;
        entry.active = active;
        console::storeWord (entry.ownerToken, owner);
    }
};

struct ToneBlockView
{
    console::SharedBlock block;

    bool open()
    {
        using namespace console;
        openConsoleToneTest (block, baseNameWithSuffix<ConsoleToneTestBlock> (""),
                             initNameWithSuffix<ConsoleToneTestBlock> (""));
        return block.isMapped();
    }

    console::ConsoleToneTestEntry& entry (int i) const { return block.as<console::ConsoleToneTestBlock>()->entries[i]; }

    static void write (console::ConsoleToneTestEntry& entry, std::uint64_t owner, std::uint64_t consoleId,
                       float preDriveDb, float aliveAmount)
    {
        entry.consoleId = consoleId;
        entry.preDriveDb = preDriveDb;
        entry.aliveAmount = aliveAmount;
        console::storeWord (entry.ownerToken, owner);
    }
};

struct TelemetryBlockView
{
    console::SharedBlock block;

    bool open (std::uint64_t consoleId)
    {
        using namespace console;
        const auto suffix = makeGroupSuffix (consoleId);
        openPsuTestTelemetry (block, baseNameWithSuffix<PsuTestTelemetryBlock> (suffix),
                              initNameWithSuffix<PsuTestTelemetryBlock> (suffix), consoleId != 0);
        return block.isMapped();
    }

    console::PsuTestTelemetryBlock& telemetry() const { return *block.as<console::PsuTestTelemetryBlock>(); }
    console::PsuTestTelemetryEntry& entry (int i) const { return telemetry().entries[i]; }

    static void write (console::PsuTestTelemetryEntry& entry, std::uint64_t owner, bool active, float load,
                       std::uint32_t timeMs)
    {
        entry.load = load;
        entry.timeMs = timeMs;
        entry.active = active ? 1 : 0;
        console::storeWord (entry.ownerToken, owner);
    }
};
} // namespace velmor::testing
