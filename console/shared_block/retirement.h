#pragma once

#include "layouts.h"

#include <cstdint>

// Retirement of directory entries whose owners could not take the directory
// lock when they closed: the owner posts its token, and the next holder of
// the lock clears the entries (DirectoryLock does this on acquisition).
namespace velmor::console
{
// Posts a token into the first empty slot and marks the block pending.
// Returns false when the block is unusable or all slots are taken (the entry
// then stays until a mix bus's listing finds its owner dead).
bool postRetirement (DiscoveryRetirementBlock* retirement, std::uint64_t token) noexcept;

// With the directory lock held: when anything is pending, empties every slot
// and zeroes every directory entry carrying one of the retired tokens.
// Returns the number of directory entries cleared.
int drainRetirements (ConnectTestBlock& directory, DiscoveryRetirementBlock& retirement) noexcept;

// Zeroes one directory entry (its owner token last), with the lock held.
void clearDirectoryEntry (ConnectTestEntry& entry) noexcept;
} // namespace velmor::console
