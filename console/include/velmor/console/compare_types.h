#pragma once

#include <cstdint>

// Results of the console-wide compare exchange, as processors, editors and the
// console choosers see them.
namespace velmor::console
{
// What the compare entries say about one console.
struct CompareStatus
{
    int busCount = 0;      // live mix-bus entries of the console
    bool original = false; // the console is in ORIGINAL (only with exactly one mix bus)
};

// One console that exists, as the console choosers list it (one per mix bus).
struct ConsoleListItem
{
    std::uint64_t consoleId = 0;
    bool duplicate = false; // more than one mix bus carries this id
};

// A mix bus's view of the channel strips of its console.
struct PreActivity
{
    int connected = 0; // active channel-strip entries of the console
    int fresh = 0;     // of those, heartbeat at most 750 ms old
    int settled = 0;   // of the fresh ones, settled on the mix bus's current side
};

// The u32 `state` of a compare entry. A mix bus writes processed or original;
// a channel strip writes switching while its bypass crossfade still moves.
namespace compareState
{
constexpr std::uint32_t switching = 0;
constexpr std::uint32_t processed = 1;
constexpr std::uint32_t original = 2;
} // namespace compareState
} // namespace velmor::console
