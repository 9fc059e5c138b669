#pragma once

#include "velmor/console/compare_types.h"
#include "velmor/console/link_readings.h"
#include "velmor/console/timing.h"

#include <cstdint>

namespace velmor::console
{
class ConsoleMembership;
class ConsoleMemberships;
class ToneLink;

// What one audio block knows about its console, fixed at the block's start.
struct AudioBlockConsole
{
    std::uint64_t consoleId = 0;
    CompareStatus status;       // of the console, as read at the block's start
    bool usable = false;        // the membership is usable (a console 0 one included)
    bool original = false;      // usable, and the console asks for ORIGINAL
    bool toneLinkValid = false; // usable, in a console, and it has exactly one live mix bus
};

// The console link as the processors' block frames use it, once per audio
// block, on the audio thread: adopting the current membership, the compare
// status, the tone read, telemetry, the compare acknowledgement, and marking
// the block's end so that memberships the audio thread has left can be
// freed. Takes no lock, allocates nothing and makes no system call; every
// shared entry is reached through atomics with owner-token checks.
//
// Times are taken by the caller (timing::millisecondCounter) so that a block
// uses one "now" throughout, and tests can set the clock.
//
// When the instance has moved to blocks whose files were replaced, the new
// blocks may not yet hold its mix bus (the bus moves at its own maintenance):
// for up to timing::replacedBlockHoldMs, blocks whose console lacks its one
// mix bus or tone keep the last compare status and tone read before the move,
// until the new blocks give them again.
class AudioSide
{
public:
    AudioSide (ConsoleMemberships& memberships, const ToneLink& tone) noexcept;

    // Start of a block: marks the audio thread busy, adopts the current
    // membership when it changed (the telemetry entry of the one left
    // behind stops contributing at once), a mix bus heartbeats its compare
    // entry, and the console's compare status is read.
    const AudioBlockConsole& beginBlock (std::uint32_t now) noexcept;

    // End of a block: records the generation the block ran with and clears
    // the busy mark. Every beginBlock must be followed by one endBlock.
    void endBlock() noexcept;

    const AudioBlockConsole& block() const noexcept { return current; }

    // Channel strip: the Pre Drive and alive amount of its console's one mix
    // bus, held to the tone rules (0..24 dB, 0..4, non-finite values neutral).
    // Neutral (0 dB, 1.0) unless toneLinkValid and exactly one mix-bus tone
    // entry names the console (or the last such values, while held after a
    // move to replaced blocks).
    ToneValues readTone() noexcept;

    // Channel strip: publishes this block's load and Dod Uduv state.
    void publishTelemetry (bool active, float load, std::uint32_t now) noexcept;

    // Channel strip: this block contributes nothing to the console's sum.
    void deactivateTelemetry() noexcept;

    // The console's load: count and sum of the fresh entries (a channel strip
    // leaves its own load out). Nothing outside a console.
    TelemetryReading readTelemetry (std::uint32_t now) const noexcept;

    // Channel strip, after the block: the compare entry reports switching
    // while the bypass crossfade moves, else the side it settled on, and
    // its heartbeat is refreshed.
    void acknowledgeCompare (bool crossfadeSettled, std::uint32_t now) noexcept;

    // releaseResources and destruction (audio thread stopped): the adopted
    // membership's telemetry entry stops contributing and a channel strip's
    // compare entry reports switching.
    void releaseEntries() noexcept;

    // The membership the audio thread works with (null before its first block).
    const ConsoleMembership* adoptedMembership() const noexcept;

private:
    ConsoleMemberships& memberships;
    const ToneLink& tone;
    AudioBlockConsole current;

    // Audio thread only: what the last block with its console's one mix bus
    // (and, for a channel strip, its tone) read, and the hold after a move
    // to replaced blocks.
    struct GoodReadings
    {
        bool valid = false;
        std::uint64_t consoleId = 0;
        CompareStatus status;
        ToneValues tone;
    };

    GoodReadings lastGood;
    bool statusValid = false; // this block read its console's one mix bus itself
    bool holding = false;
    std::uint32_t holdStartMs = 0;
    std::uint32_t blockStartMs = 0;
    std::uint32_t replacementsSeen = 0;
    bool replacementsKnown = false;

    void endHoldOnceGood (bool good) noexcept;

    // Starts a hold when a move to replaced blocks was counted since the
    // last look (by the memberships or the tone link), at `now`.
    void noticeReplacements (std::uint32_t now) noexcept;
};
} // namespace velmor::console
