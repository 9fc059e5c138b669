/*
 * Lets an owner that could not take the directory lock hand its entry's token to the next lock
 * holder, through a fixed array of slots and a pending flag. postRetirement claims an empty slot
 * by compare-exchange and then sets the flag. drainRetirements clears the flag, empties each slot
 * and zeroes every directory entry that carries a drained token.
 */
#include "retirement.h"

#include "shared_words.h"

#include <cstring>

namespace velmor::console
{
bool postRetirement (DiscoveryRetirementBlock* retirement, std::uint64_t token) noexcept
{
    if (retirement == nullptr || token == freeToken)
        return false;

    for (auto& slot : retirement->retiredTokens)
    {
        auto expected = freeToken;

        if (compareExchangeWord (slot, expected, token))
        {
            // After the slot: a drain that clears the flag first and then
            // misses this slot leaves the flag set for the next one.
            exchangeWord (retirement->pending, std::uint8_t { 1 });
            return true;
        }
    }

    return false;
}

void clearDirectoryEntry (ConnectTestEntry& entry) noexcept
{
    auto* bytes = reinterpret_cast<unsigned char*> (&entry);
    // Zeroes the bytes after the leading owner token before the token itself, so the entry only
    // reads free once its other fields are already zero.
    std::memset (bytes + sizeof (entry.ownerToken), 0, sizeof (entry) - sizeof (entry.ownerToken));
    storeWord (entry.ownerToken, freeToken);
}

int drainRetirements (ConnectTestBlock& directory, DiscoveryRetirementBlock& retirement) noexcept
{
    if (exchangeWord (retirement.pending, std::uint8_t { 0 }) == 0)
        return 0;

    int cleared = 0;

    for (auto& slot : retirement.retiredTokens)
    {
        // An exchange takes the token and empties the slot in one step. A post that lands after it
        // finds the slot empty and sets the flag again for the next drain.
        const auto token = exchangeWord (slot, freeToken);

        if (token == freeToken)
            continue;

        for (auto& entry : directory.entries)
        {
            if (loadWord (entry.ownerToken) == token)
            {
                clearDirectoryEntry (entry);
                ++cleared;
            }
        }
    }

    return cleared;
}
} // namespace velmor::console
