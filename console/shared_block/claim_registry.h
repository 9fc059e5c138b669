#pragma once

#include "layouts.h"
#include "owner_tokens.h"
#include "shared_block.h"
#include "shared_words.h"

#include <cstdint>

namespace velmor::console
{
// What this plug-in module knows about the tokens it made for entries of the
// tone, compare and telemetry blocks: which entry each live claim holds, and
// the last tokens it gave up. An entry elsewhere that carries one of these
// tokens was not claimed by this module: it is a copy (a torn or forged
// write, a process of this user writing into the blocks) and would otherwise
// count as a live peer of this process for as long as the process runs,
// since nobody sweeps entries of a live process.
//
// Tokens of this process that the module never made (the other plug-in
// module of the same host process makes its own) are neither live nor
// retired here and are left alone.
//
// Message threads only; the registry's own mutex is taken last, never held
// while taking another lock.
//
// Entries are known by their block's name and their offset in it: every
// instance maps a block at an address of its own.
namespace claimRegistry
{
// A claim of `entry` (an entry of `block`) under `token`.
void recordClaim (std::uint64_t token, const SharedBlock& block, const void* entry);

// The claim is over (the entry released, lost or never set up): the token
// joins the retired ones, of which the last 256 are remembered.
void retireClaim (std::uint64_t token);

// Whether `entry` of `block`, carrying `token`, is a copy this module can
// recognise: a live token of the module held by another entry, or a retired
// one.
bool isStrayCopy (std::uint64_t token, const SharedBlock& block, const void* entry);
} // namespace claimRegistry

// Frees every entry of entries[0..count) (in `block`) that carries a token of this process
// which this module recognises as a stray copy (claimRegistry): marked busy
// (compare-and-swap from the token seen), in-use field cleared, freed.
// Returns the number freed.
template <typename Entry, typename InUse>
int clearStrayCopies (const SharedBlock& block, Entry* entries, int count, InUse Entry::* inUseField) noexcept
{
    if (entries == nullptr)
        return 0;

    const auto ownProcess = currentProcessId();
    int freed = 0;

    for (int i = 0; i < count; ++i)
    {
        auto& entry = entries[i];
        auto token = loadWord (entry.ownerToken);

        if (! isOwnerToken (token) || tokenProcessId (token) != ownProcess || ! claimRegistry::isStrayCopy (token, block, &entry))
            continue;

        if (! compareExchangeWord (entry.ownerToken, token, busyToken))
            continue;

        exchangeWord (entry.*inUseField, InUse {});
        exchangeWord (entry.ownerToken, freeToken);
        ++freed;
    }

    return freed;
}
} // namespace velmor::console
