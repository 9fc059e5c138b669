#pragma once

#include "velmor/console/compare_types.h"
#include "shared_block/layouts.h"
#include "shared_block/shared_block.h"
#include "shared_block/stuck_claims.h"
#include "velmor/console/timing.h"

#include <cstdint>
#include <vector>

namespace velmor::console
{
// One membership's attachment to the compare block: for a console other than
// 0, one compare entry (a mix-bus entry 0..31 or a channel-strip entry
// 32..159) with a heartbeat and a state, through which a mix bus switches its
// console between PROCESSED and ORIGINAL and its channel strips report back.
// The mix-bus entries also tell which consoles exist.
//
// No lock guards the entries: the owner writes its own fields by atomic
// exchange; readers on any thread read the owner token first and accept the
// fields only when it (and the active flag) is unchanged afterwards. Every
// member function may run on an audio thread except the constructor, the
// destructor, listConsoles and sweepDeadEntries.
class CompareLink
{
public:
    // Opens the compare block. For a console other than 0, sweeps entries of
    // dead processes and claims the first free entry of its kind, which
    // starts active in `initialState` (0 unless a mix bus carries its state
    // over to a replaced block) with a heartbeat of now. No free entry: none.
    CompareLink (bool isBus, std::uint64_t consoleId, std::uint32_t initialState = compareState::switching);

    // Opens the compare block to watch console `consoleId` from outside it
    // (a host-side tool reading a session's console): claims no entry, so it
    // is counted in no console, and writes nothing. getStatus and
    // getPreActivity then read the console as its mix bus does.
    struct Watch {};
    CompareLink (Watch, std::uint64_t consoleId);

    // Deactivates and frees the own entry (when it still carries the token)
    // and closes the block.
    ~CompareLink();

    CompareLink (const CompareLink&) = delete;
    CompareLink& operator= (const CompareLink&) = delete;

    bool isMapped() const noexcept { return base != nullptr; }
    bool isBus() const noexcept { return bus; }
    std::uint64_t getConsoleId() const noexcept { return consoleId; }

    // Whether an own entry was claimed and still carries the token.
    bool hasEntry() const noexcept;
    // ... and is active (taking part in its console).
    bool isActive() const noexcept;
    // ... and still names this link's console.
    bool isActiveInConsole() const noexcept;
    int getEntryIndex() const noexcept { return ownIndex; }

    // heartbeatMs = now, when the own entry still carries the token.
    void heartbeat (std::uint32_t now = timing::millisecondCounter()) noexcept;

    // active = 0, when the own entry still carries the token: the console
    // stops counting this instance at once.
    void deactivate() noexcept;

    // Writes the own state (compareState), when the entry still carries the
    // token. Returns whether it was written.
    bool writeState (std::uint32_t state) noexcept;
    std::uint32_t readOwnState() const noexcept;

    // The live mix buses of this link's console and whether it is in
    // ORIGINAL. A console without exactly one mix bus is never ORIGINAL, and
    // a mix bus that finds itself in such a console sets its own state back
    // to PROCESSED.
    CompareStatus getStatus() noexcept;

    // Mix bus: the channel strips of this link's console, as seen at `now`
    // with the console in `status`.
    PreActivity getPreActivity (const CompareStatus& status,
                                std::uint32_t now = timing::millisecondCounter()) const noexcept;

    // Every console that a live, active mix-bus entry names, in entry order,
    // each once; duplicate when several name it.
    std::vector<ConsoleListItem> listConsoles() const;

    // Frees entries of dead processes (their active flag cleared), and
    // entries left "being claimed" for a second or more, as seen at `now`.
    // One thread at a time per link. Returns the number freed.
    int sweepDeadEntries (std::uint32_t now = timing::millisecondCounter()) noexcept;

    // Frees entries carrying copies of this module's compare tokens
    // (claim_registry.h). Message thread. Returns the number freed.
    int clearStrayCopies() noexcept;

    // Whether the compare block is damaged (shared_block.h), reporting it.
    bool isDamaged() const noexcept { return isBlockDamaged<ConsoleCompareTestBlock> (block); }

    // Whether the block held is still the one at its name (message or
    // maintenance thread: it asks the file system).
    bool isStillAtItsName() const noexcept { return block.isStillAtItsName(); }

    // How opening the block ended, and the note that the block held is no
    // longer at its name and what is there could not be opened
    // (shared_block.h; notOpened: no longer so).
    platform::BlockOpenResult getOpenResult() const noexcept { return block.getOpenResult(); }
    void noteLostAtItsName (platform::BlockOpenResult result) noexcept { block.noteLostAtItsName (result); }

private:
    const bool bus;
    const std::uint64_t consoleId;
    SharedBlock block;
    ConsoleCompareTestBlock* base = nullptr;
    ConsoleCompareTestEntry* own = nullptr;
    int ownIndex = -1;
    std::uint64_t token = 0;
    StuckClaimWatch<compareEntryCount> stuckClaims;

    void openBlock();
};
} // namespace velmor::console
