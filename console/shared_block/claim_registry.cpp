/*
 * Tracks, per plug-in module, which shared-block entry each live owner token claims and a ring of
 * recently retired tokens, all under one mutex. recordClaim enters a token as live, retireClaim
 * moves it from live into the ring, and isStrayCopy uses both to judge an entry carrying a token.
 * Tokens that fail isOwnerToken are ignored by all three.
 */
#include "claim_registry.h"

#include <array>
#include <mutex>
#include <unordered_map>

namespace velmor::console::claimRegistry
{
namespace
{
constexpr std::size_t retiredCapacity = 256;

struct EntryPlace
{
    std::int64_t blockName; // hash of the block's mapping name
    std::ptrdiff_t offset;  // of the entry in the block

    bool operator== (const EntryPlace&) const = default;
};

// Offset from the view's start, not the address, so instances mapping the block at different
// addresses agree.
EntryPlace placeOf (const SharedBlock& block, const void* entry)
{
    return { block.getMappingName().hashCode64(),
             static_cast<const char*> (entry) - static_cast<const char*> (block.view()) };
}

struct Registry
{
    std::mutex mutex;
    std::unordered_map<std::uint64_t, EntryPlace> live;
    std::array<std::uint64_t, retiredCapacity> retired {};
    std::size_t nextRetired = 0;
};

// Per plug-in module, like every static of this library.
Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

void recordClaim (std::uint64_t token, const SharedBlock& block, const void* entry)
{
    if (! isOwnerToken (token))
        return;

    const auto place = placeOf (block, entry);
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.mutex);
    // Recording a token again overwrites its earlier place.
    r.live[token] = place;
}

void retireClaim (std::uint64_t token)
{
    if (! isOwnerToken (token))
        return;

    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.mutex);

    // Only a token that was live joins the ring, so retiring twice or an unrecorded token adds
    // nothing.
    if (r.live.erase (token) == 0)
        return;

    r.retired[r.nextRetired] = token;
    // Wraps after 256 entries, overwriting the oldest retired token.
    r.nextRetired = (r.nextRetired + 1) % retiredCapacity;
}

bool isStrayCopy (std::uint64_t token, const SharedBlock& block, const void* entry)
{
    if (! isOwnerToken (token))
        return false;

    const auto place = placeOf (block, entry);
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.mutex);

    // A live token found at its own recorded place is the genuine claim; at any other place it is
    // a copy.
    if (const auto found = r.live.find (token); found != r.live.end())
        return ! (found->second == place);

    for (const auto retiredToken : r.retired)
        if (retiredToken == token)
            return true;

    return false;
}
} // namespace velmor::console::claimRegistry
