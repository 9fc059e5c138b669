#pragma once

#include "shared_block/layouts.h"
#include "velmor/console/link_readings.h"
#include "shared_block/shared_block.h"
#include "shared_block/stuck_claims.h"
#include "velmor/console/timing.h"

#include <cstdint>

namespace velmor::console
{
// One membership's attachment to its console's telemetry block: channel
// strips publish one control-rate load value per audio block in an entry of
// their own, and every member of the console sums the fresh values of the
// others. Console 0 has no block.
//
// publish, deactivate and read run on audio threads without locks: the owner
// writes load, time and then the active flag; readers tolerate an entry torn
// or one block old, and drop any entry not published for 750 ms.
class TelemetryLink
{
public:
    // Opens the console's block (nothing for console 0), sweeps entries of
    // dead processes, and for a channel strip (isPre) claims the first free
    // entry: load 0, time now, inactive. All 128 taken: no entry.
    TelemetryLink (bool isPre, std::uint64_t consoleId);

    // Deactivates and frees the own entry (when it still carries the token)
    // and closes the block.
    ~TelemetryLink();

    TelemetryLink (const TelemetryLink&) = delete;
    TelemetryLink& operator= (const TelemetryLink&) = delete;

    bool isMapped() const noexcept { return base != nullptr; }
    bool isPre() const noexcept { return pre; }

    // Whether the own entry exists and still carries the token.
    bool hasEntry() const noexcept;
    int getEntryIndex() const noexcept { return index; }

    // Channel strip, audio thread, once per block: the load held to 0..1.5
    // (a NaN is stored as it is and never reaches a sum), the time, then the
    // active flag.
    void publish (bool active, float load, std::uint32_t now = timing::millisecondCounter()) noexcept;

    // active = 0 when the own entry still carries the token.
    void deactivate() noexcept;

    // The reading rule, at `now`: entries that are active, carry an owner
    // and were published at most 750 ms before now (or after it). Loads come
    // from other processes and are held to what a publisher can write: a
    // non-finite load adds 0, others are held to 0..1.5, so the sum never
    // exceeds 1.5 for each entry counted. A channel strip counts its own
    // entry but leaves its load out of the sum. Nothing when the block is
    // unmapped or its header no longer reads this layout.
    TelemetryReading read (std::uint32_t now = timing::millisecondCounter()) const noexcept;

    // Frees entries of dead processes (their active flag cleared), and
    // entries left "being claimed" for a second or more. Message thread
    // (under the owning Connection's mutex) only. Returns the number freed.
    int sweepDeadEntries (std::uint32_t now = timing::millisecondCounter()) noexcept;

    // Frees entries carrying copies of this module's telemetry tokens
    // (claim_registry.h). Message thread. Returns the number freed.
    int clearStrayCopies() noexcept;

    // Whether the block is mapped and its header still reads this layout.
    bool isHeaderIntact() const noexcept;

    static constexpr float maxLoad = 1.5f;

    // Whether the telemetry block is damaged (shared_block.h), reporting it.
    bool isDamaged() const noexcept { return isBlockDamaged<PsuTestTelemetryBlock> (block); }

    // Whether the block held is still the one at its name (message or
    // maintenance thread: it asks the file system).
    bool isStillAtItsName() const noexcept { return block.isStillAtItsName(); }

    // How opening the block ended, and the note that the block held is no
    // longer at its name and what is there could not be opened
    // (shared_block.h; notOpened: no longer so).
    platform::BlockOpenResult getOpenResult() const noexcept { return block.getOpenResult(); }
    void noteLostAtItsName (platform::BlockOpenResult result) noexcept { block.noteLostAtItsName (result); }

private:
    const bool pre;
    SharedBlock block;
    PsuTestTelemetryBlock* base = nullptr;
    PsuTestTelemetryEntry* own = nullptr;
    int index = -1;
    std::uint64_t token = 0;
    StuckClaimWatch<telemetryEntryCount> stuckClaims;
};
} // namespace velmor::console
