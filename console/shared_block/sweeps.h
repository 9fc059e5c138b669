#pragma once

#include "layouts.h"
#include "liveness.h"
#include "owner_tokens.h"
#include "shared_words.h"

// Freeing entries whose owners have died. The tone, telemetry and compare
// links each sweep their own block with this one rule; directory entries are
// never swept this way (their owners, the retirement drain and the mix bus's
// listing clear them).
namespace velmor::console
{
// Sweeps one entry: when its owner is another process that is no longer
// alive, marks it busy (compare-and-swap from the token seen, so an entry
// that changed meanwhile is left alone), clears its in-use field, and frees
// it. Entries of this process are never swept, even when they look abandoned.
// Returns whether the entry was freed.
template <typename Entry, typename InUse>
bool sweepEntry (Entry& entry, InUse Entry::* inUseField, ProcessId ownProcess, LivenessCache& liveness) noexcept
{
    auto token = loadWord (entry.ownerToken);

    if (! isOwnerToken (token) || tokenProcessId (token) == ownProcess || liveness.isAlive (tokenProcessId (token)))
        return false;

    if (! compareExchangeWord (entry.ownerToken, token, busyToken))
        return false;

    exchangeWord (entry.*inUseField, InUse {});
    exchangeWord (entry.ownerToken, freeToken);
    return true;
}

// Sweeps entries[0..count); returns how many were freed.
template <typename Entry, typename InUse>
int sweepDeadEntries (Entry* entries, int count, InUse Entry::* inUseField, LivenessCache& liveness) noexcept
{
    if (entries == nullptr)
        return 0;

    const auto ownProcess = currentProcessId();
    int freed = 0;

    for (int i = 0; i < count; ++i)
        if (sweepEntry (entries[i], inUseField, ownProcess, liveness))
            ++freed;

    return freed;
}

template <typename Entry, typename InUse>
int sweepDeadEntries (Entry* entries, int count, InUse Entry::* inUseField) noexcept
{
    LivenessCache liveness;
    return sweepDeadEntries (entries, count, inUseField, liveness);
}
} // namespace velmor::console
