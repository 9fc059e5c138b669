#pragma once

#include "compare_link.h"
#include "directory_maintenance.h"
#include "telemetry_link.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmor::console
{
// One console an instance has joined: its compare entry and, for a channel
// strip, its telemetry entry in that console. Built whole before anyone else
// sees it; afterwards only its usability changes (an atomic flag), so the
// audio thread reads it freely once it has adopted it.
class ConsoleMembership
{
public:
    // Attaches to the console (0 = none: always usable, holding no entries
    // and no maintenance reference). Not usable when the telemetry block is
    // unmapped, a channel strip got no telemetry entry, or no active compare
    // entry could be had; such a membership deactivates its compare entry.
    // A mix bus moving to replaced blocks passes its compare state on
    // (initialCompareState), so that its console's side does not change.
    ConsoleMembership (bool isBus, std::uint64_t consoleId, std::uint64_t generation,
                       std::uint32_t initialCompareState = compareState::switching);

    // Lets go of the maintenance thread first (it stops with its last
    // reference), then frees the compare and telemetry entries.
    ~ConsoleMembership();

    ConsoleMembership (const ConsoleMembership&) = delete;
    ConsoleMembership& operator= (const ConsoleMembership&) = delete;

    const std::uint64_t consoleId;
    const std::uint64_t generation;
    TelemetryLink telemetry;
    CompareLink compare;

    bool isOk() const noexcept { return ok.load(); }
    bool holdsMaintenance() const noexcept { return maintenance != nullptr; }

    // Whether a usable membership still holds what made it usable: its
    // compare entry carries its token and console and is active, and a
    // channel strip's telemetry entry carries its token. Another process
    // (one killed mid-write, a sweep after a liveness misjudgement, a stray
    // writer) may have taken either.
    bool entriesIntact() const noexcept;

    // Whether its compare and telemetry blocks are still the ones at their
    // names: another process may have removed or replaced their files, and
    // instances that join the console from then on meet in the new ones.
    // Asks the file system: message thread.
    bool blocksStillAtTheirNames() const noexcept;

    // Whether it could stand in for a membership of the same console whose
    // blocks were replaced: usable, and for console 0 its compare block
    // mapped (the console choosers list the consoles there).
    bool canReplaceOneOfItsConsole() const noexcept;

    // Its blocks are not at their names and `candidate`, opened there, was
    // not usable: the blocks whose names could not be opened are noted as
    // lost (reported once); a block back at its name is no longer. Message
    // thread, owning Connection's mutex held.
    void noteBlocksLost (const ConsoleMembership& candidate) noexcept;
    void noteBlocksAtTheirNames() noexcept;

    // A membership replaced because its blocks were: kept (its compare entry
    // still active) until `untilMs`, for the instances that have not moved
    // yet. Message thread.
    void keepUntil (std::uint32_t untilMs) noexcept;
    bool isKeptAt (std::uint32_t now) const noexcept;
    void endKeeping() noexcept;

    // The membership is usable no more (an entry was lost): its compare entry,
    // when still its own, stops taking part in the console. Message thread,
    // owning Connection's mutex held.
    void markUnusable() noexcept;

private:
    std::atomic<bool> ok { true };
    bool kept = false; // message thread only
    std::uint32_t keptUntilMs = 0;
    std::shared_ptr<DirectoryMaintenance> maintenance;
};

//==============================================================================
// The memberships of one instance (its Connection): the current one, every
// older one the audio thread may still be using, and the generation numbers
// that tell which those are.
//
// The message-thread members (join, prune, maintain, availability, clear)
// must be called with the owning Connection's mutex held; they are the only
// ones that change the list. The audio thread uses only atomics (current,
// audioBusy, audioGeneration) and its own adopted membership, through
// AudioSide, and takes no lock.
class ConsoleMemberships
{
public:
    explicit ConsoleMemberships (bool isBus);

    // Destroys every membership (the audio thread must have stopped).
    ~ConsoleMemberships();

    ConsoleMemberships (const ConsoleMemberships&) = delete;
    ConsoleMemberships& operator= (const ConsoleMemberships&) = delete;

    struct JoinResult
    {
        bool ok = false;      // the (new or unchanged) current membership is usable
        bool changed = false; // a new membership was made current
    };

    // Makes `consoleId` current. Nothing changes when the current membership
    // is already that console and usable; a current membership that is not
    // usable is retried with a new one. The replaced membership's compare
    // entry is deactivated at once, so its console stops counting this
    // instance; its telemetry entry is deactivated by the audio thread when
    // it moves on. Joining another console also ends the keeping of
    // memberships left by renew. Does not prune.
    JoinResult join (std::uint64_t consoleId);

    // The current membership's blocks were replaced: a membership of the
    // same console is made at the blocks now at the names. Only a usable one
    // takes the current one's place (a mix bus carrying its compare state
    // over); the one it replaces is kept live for
    // timing::replacedBlockHoldMs, and the audio thread holds the last
    // values it read until the new blocks give them (AudioSide). What cannot
    // be opened at the names leaves the instance where it is, its blocks
    // noted as lost. Returns whether it moved.
    bool renew();

    // What maintain found the current membership needs.
    enum class Upkeep
    {
        none,
        rejoin, // not usable: joined again
        renew   // its blocks were replaced: renew
    };

    // Frees the memberships the audio thread can no longer be using: while it
    // is inside a block, those older than the generation it last finished
    // with; otherwise all but the current one and that generation's.
    void prune();

    // Periodic upkeep: a mix bus heartbeats its current compare entry; the
    // telemetry blocks of all memberships are swept of dead entries and of
    // stray copies of this module's tokens, and so is the current compare
    // block; a current membership that lost an entry is marked unusable.
    // Returns what the current membership needs: to be joined again (one of
    // a console other than 0 that is not usable, or of console 0 whose
    // compare block could not be opened), or renewed (its compare or
    // telemetry block replaced under it; console 0 too: the console
    // choosers list the consoles of its compare block).
    Upkeep maintain();

    // The current membership's usability, entries lost since included.
    bool isCurrentOk() const noexcept;

    ConsoleMembership* getCurrent() const noexcept { return current.load(); }
    std::uint64_t getCurrentConsoleId() const noexcept;

    // Destroys every membership (destruction of the owner).
    void clear();

    bool isBus() const noexcept { return bus; }

    // Inspection for tests and diagnostics (mutex held).
    int size() const noexcept { return static_cast<int> (memberships.size()); }
    std::vector<std::uint64_t> generations() const;

private:
    friend class AudioSide;

    const bool bus;
    std::vector<std::unique_ptr<ConsoleMembership>> memberships;
    std::uint64_t generationCounter = 0;

    // Shared with the audio thread.
    std::atomic<ConsoleMembership*> current { nullptr };

    // Counts the moves to replaced blocks (renew), before the new membership
    // is made current: the audio thread holds its last good readings after
    // each (the tone link counts its own).
    std::atomic<std::uint32_t> blockReplacements { 0 };
    std::atomic<bool> audioBusy { false };
    std::atomic<std::uint64_t> audioGeneration { 0 };

    // Written and read by the audio thread, and by releaseResources and
    // destruction while the audio thread is not running.
    ConsoleMembership* audioMembership = nullptr;
};
} // namespace velmor::console
