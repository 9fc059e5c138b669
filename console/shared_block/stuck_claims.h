#pragma once

#include "layouts.h"
#include "shared_words.h"
#include "velmor/console/timing.h"

#include <array>
#include <cstdint>

namespace velmor::console
{
// An entry may read "being claimed" (all bits set) only for the moment a
// claimer or a sweeper needs to write a few words. A process killed inside
// that moment leaves the mark behind for good, and the entry would be lost to
// every process of the session until the block is recreated. Whoever sweeps
// a block therefore also watches for marks that stay: one seen on every look
// for at least this long is taken back.
constexpr std::uint32_t stuckClaimMs = 1000;

// The looks of one sweeper at one block's entries. Not thread-safe: one
// sweeper (a maintenance thread, or a link under its Connection's mutex) owns
// it. Fixed storage, no allocation.
template <int Count>
class StuckClaimWatch
{
public:
    // Looks at entries[0..Count) at time `now` (the sweeper's own
    // millisecond counter). An entry that read busy at the first look and at
    // every look since, for at least stuckClaimMs, has its in-use field
    // cleared and is freed (compare-and-swap from busy, so an entry that
    // changed hands meanwhile is left alone). Returns the number freed.
    template <typename Entry, typename InUse>
    int reclaim (Entry* entries, InUse Entry::* inUseField, std::uint32_t now) noexcept
    {
        if (entries == nullptr)
            return 0;

        int freed = 0;

        for (int i = 0; i < Count; ++i)
        {
            auto& entry = entries[i];

            if (loadWord (entry.ownerToken) != busyToken)
            {
                watching[static_cast<std::size_t> (i)] = false;
                continue;
            }

            if (! watching[static_cast<std::size_t> (i)])
            {
                watching[static_cast<std::size_t> (i)] = true;
                busySince[static_cast<std::size_t> (i)] = now;
                continue;
            }

            if (timing::ageMs (now, busySince[static_cast<std::size_t> (i)]) < stuckClaimMs)
                continue;

            exchangeWord (entry.*inUseField, InUse {});
            auto expected = busyToken;

            if (compareExchangeWord (entry.ownerToken, expected, freeToken))
                ++freed;

            watching[static_cast<std::size_t> (i)] = false;
        }

        return freed;
    }

private:
    std::array<bool, Count> watching {};
    std::array<std::uint32_t, Count> busySince {};
};
} // namespace velmor::console
