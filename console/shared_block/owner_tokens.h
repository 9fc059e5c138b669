#pragma once

#include "velmor/console/console_id.h"
#include "layouts.h"
#include "velmor/platform/process_identity.h"

#include <cstdint>

// Owner tokens and console ids. The console link has no server: an entry of a
// shared block belongs to whoever wrote its token there, and the token's high
// half names the owner's process so that anyone can tell when the owner has
// died.
namespace velmor::console
{
using platform::ProcessId;

// This process's id, asked afresh each time.
inline ProcessId currentProcessId() noexcept { return platform::currentProcessId(); }

// (process id << 32) | r, with r the next 32-bit value of this thread's
// juce::Random, and r = 0 replaced by 1, so that a token is never 0 (free) or
// all bits set (busy). Every claim of an entry takes a fresh token.
std::uint64_t makeOwnerToken();

// The same rule for a given random part (what makeOwnerToken draws).
constexpr std::uint64_t composeOwnerToken (ProcessId processId, std::uint32_t randomPart) noexcept
{
    return (static_cast<std::uint64_t> (processId) << 32) | (randomPart == 0 ? 1u : randomPart);
}

constexpr bool isOwnerToken (std::uint64_t token) noexcept
{
    return token != freeToken && token != busyToken;
}

constexpr ProcessId tokenProcessId (std::uint64_t token) noexcept
{
    return static_cast<ProcessId> (token >> 32);
}
} // namespace velmor::console
