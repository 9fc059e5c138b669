#pragma once

#include "layouts.h"
#include "shared_words.h"

#include <cstdint>

// Claiming and freeing entries of the shared blocks by compare-and-swap of
// their owner token, the only way an entry changes hands. Work for any entry
// whose first field is `ownerToken`.
namespace velmor::console
{
// Claims the first free entry of entries[0..count) for token (a valid owner
// token). Returns its index, or -1 when all are taken.
template <typename Entry>
int claimFreeEntry (Entry* entries, int count, std::uint64_t token) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        auto expected = freeToken;

        if (compareExchangeWord (entries[i].ownerToken, expected, token))
            return i;
    }

    return -1;
}

// First half of a claim that must set up the entry before anyone may read it
// as owned: marks the first free entry busy and returns its index (-1 when all
// are taken). Finish with publishClaim once the fields are written.
template <typename Entry>
int reserveFreeEntry (Entry* entries, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        auto expected = freeToken;

        if (compareExchangeWord (entries[i].ownerToken, expected, busyToken))
            return i;
    }

    return -1;
}

// Hands a reserved entry to its owner: the fields written before are seen by
// every reader that sees the token.
template <typename Entry>
void publishClaim (Entry& entry, std::uint64_t token) noexcept
{
    storeWord (entry.ownerToken, token);
}

// Whether the entry still carries this owner's token (it may have been swept
// or re-owned since it was claimed).
template <typename Entry>
bool isOwnedBy (Entry& entry, std::uint64_t token) noexcept
{
    return token != freeToken && loadWord (entry.ownerToken) == token;
}

// Frees the entry when it still carries this owner's token; an entry taken
// over meanwhile (swept as dead, claimed anew) is left alone.
template <typename Entry>
bool releaseEntry (Entry& entry, std::uint64_t token) noexcept
{
    auto expected = token;
    return token != freeToken && compareExchangeWord (entry.ownerToken, expected, freeToken);
}
} // namespace velmor::console
