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
    ConsoleMembership (bool isBus, std::uint64_t consoleId, std::uint64_t generation);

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

    // Its blocks were found replaced (blocksStillAtTheirNames): it is to be
    // joined again, and a membership of a console other than 0 is usable no
    // more. Message thread, owning Connection's mutex held.
    void markBlocksReplaced() noexcept;
    bool wereBlocksReplaced() const noexcept { return blocksReplaced; }

    // The membership is usable no more (an entry was lost): its compare entry,
    // when still its own, stops taking part in the console. Message thread,
    // owning Connection's mutex held.
    void markUnusable() noexcept;

private:
    std::atomic<bool> ok { true };
    bool blocksReplaced = false; // message thread only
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
    // is already that console and usable (and its blocks were not found
    // replaced); a current membership that is not usable is retried with a
    // new one. The replaced membership's compare
    // entry is deactivated at once, so its console stops counting this
    // instance; its telemetry entry is deactivated by the audio thread when
    // it moves on. Does not prune.
    JoinResult join (std::uint64_t consoleId);

    // Frees the memberships the audio thread can no longer be using: while it
    // is inside a block, those older than the generation it last finished
    // with; otherwise all but the current one and that generation's.
    void prune();

    // Periodic upkeep: a mix bus heartbeats its current compare entry; the
    // telemetry blocks of all memberships are swept of dead entries and of
    // stray copies of this module's tokens, and so is the current compare
    // block; a current membership that lost an entry, or whose compare or
    // telemetry block was replaced under it, is marked unusable. Returns
    // whether the current membership should be joined again: one of a
    // console other than 0 that is not usable, or any whose blocks were
    // replaced (console 0 too: the console choosers list the consoles of
    // its compare block).
    bool maintain();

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

    // The current console's blocks were replaced and it has not been joined
    // usably since: a join that cannot open them counts them as lost.
    bool blocksReplaced = false;

    // Shared with the audio thread.
    std::atomic<ConsoleMembership*> current { nullptr };
    std::atomic<bool> audioBusy { false };
    std::atomic<std::uint64_t> audioGeneration { 0 };

    // Written and read by the audio thread, and by releaseResources and
    // destruction while the audio thread is not running.
    ConsoleMembership* audioMembership = nullptr;
};
} // namespace velmor::console
