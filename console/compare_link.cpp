/*
 * Claims and uses one entry in the shared compare block. The constructor opens the block, sweeps
 * dead entries and claims a free mix-bus or channel-strip entry under a fresh owner token. The
 * owner then changes its heartbeat and state by atomic exchange. getStatus, getPreActivity and
 * listConsoles scan every entry of a kind. Each of them loads an entry's owner token, then its
 * fields, then checks the token and active flag again, and drops the entry if either has changed.
 */
#include "compare_link.h"

#include "shared_block/block_names.h"
#include "shared_block/claim_registry.h"
#include "shared_block/entry_claims.h"
#include "shared_block/owner_tokens.h"
#include "shared_block/sweeps.h"

namespace velmor::console
{
CompareLink::CompareLink (bool isBusInstance, std::uint64_t consoleToJoin, std::uint32_t initialState)
    : bus (isBusInstance),
      consoleId (consoleToJoin)
{
    openBlock();

    // Without a mapped block, or for console 0, no entry is claimed, hasEntry stays false and
    // every owner write does nothing.
    if (base == nullptr || consoleId == 0)
        return;

    // Sweeping first lets entries left by ended processes be reused by this claim.
    sweepDeadEntries();

    const auto newToken = makeOwnerToken();
    auto* entries = bus ? base->busEntries() : base->preEntries();
    const int count = bus ? compareBusEntryCount : comparePreEntryCount;
    const int index = claimFreeEntry (entries, count, newToken);

    if (index < 0)
        return;

    token = newToken;
    own = &entries[index];
    // Numbers entries across both kinds: mix-bus entries from 0, channel-strip entries after them.
    // For example, strip entry 5 becomes compareBusEntryCount + 5.
    ownIndex = (bus ? 0 : compareBusEntryCount) + index;
    claimRegistry::recordClaim (token, block, own);

    // Inactive until every field is set, so no reader counts a half-written
    // entry in its console.
    exchangeWord (own->active, std::uint32_t { 0 });
    exchangeWord (own->consoleId, consoleId);
    exchangeWord (own->state, initialState);
    exchangeWord (own->heartbeatMs, timing::millisecondCounter());
    exchangeWord (own->active, std::uint32_t { 1 });
}

CompareLink::CompareLink (Watch, std::uint64_t consoleToWatch)
    : bus (false),
      consoleId (consoleToWatch)
{
    openBlock();
}

void CompareLink::openBlock()
{
    openConsoleCompareTest (block,
                            baseNameWithSuffix<ConsoleCompareTestBlock> (""),
                            initNameWithSuffix<ConsoleCompareTestBlock> (""));
    base = block.as<ConsoleCompareTestBlock>();
}

CompareLink::~CompareLink()
{
    // Only while the token is still there, so an entry a sweep has given to someone else is left
    // alone.
    if (hasEntry())
    {
        exchangeWord (own->active, std::uint32_t { 0 });
        releaseEntry (*own, token);
    }

    claimRegistry::retireClaim (token);

    own = nullptr;
    ownIndex = -1;
    base = nullptr;
    block.close();
}

bool CompareLink::hasEntry() const noexcept
{
    // The token check makes every owner operation fail once a sweep or clearStrayCopies has freed
    // the entry.
    return own != nullptr && isOwnedBy (*own, token);
}

bool CompareLink::isActive() const noexcept
{
    return hasEntry() && loadWord (own->active) != 0;
}

bool CompareLink::isActiveInConsole() const noexcept
{
    return isActive() && loadWord (own->consoleId) == consoleId;
}

void CompareLink::heartbeat (std::uint32_t now) noexcept
{
    if (hasEntry())
        exchangeWord (own->heartbeatMs, now);
}

void CompareLink::deactivate() noexcept
{
    if (hasEntry())
        exchangeWord (own->active, std::uint32_t { 0 });
}

bool CompareLink::writeState (std::uint32_t state) noexcept
{
    if (! hasEntry())
        return false;

    exchangeWord (own->state, state);
    return true;
}

std::uint32_t CompareLink::readOwnState() const noexcept
{
    // Without an entry, the own state reads as switching.
    return hasEntry() ? loadWord (own->state) : compareState::switching;
}

CompareStatus CompareLink::getStatus() noexcept
{
    CompareStatus status;

    if (base == nullptr || consoleId == 0)
        return status;

    for (int i = 0; i < compareBusEntryCount; ++i)
    {
        auto& entry = base->busEntries()[i];
        const auto owner = loadWord (entry.ownerToken);

        if (! isOwnerToken (owner) || loadWord (entry.active) == 0 || loadWord (entry.consoleId) != consoleId)
            continue;

        const auto state = loadWord (entry.state);

        // Reading the token and active flag again after the state rejects a state read while the
        // entry was being freed or claimed by another owner.
        if (loadWord (entry.ownerToken) == owner && loadWord (entry.active) != 0)
        {
            ++status.busCount;
            // With several buses this ends up holding the last one read, but it is cleared below.
            status.original = (state == compareState::original);
        }
    }

    if (status.busCount != 1)
    {
        status.original = false;

        // A bus in a console with zero or several buses writes processed to its own entry, so that
        // entry no longer says original.
        if (bus)
            writeState (compareState::processed);
    }

    return status;
}

PreActivity CompareLink::getPreActivity (const CompareStatus& status, std::uint32_t now) const noexcept
{
    PreActivity activity;

    if (base == nullptr || consoleId == 0)
        return activity;

    // A strip counts as settled when its state matches the side the console is on.
    const auto side = status.original ? compareState::original : compareState::processed;

    for (int i = 0; i < comparePreEntryCount; ++i)
    {
        auto& entry = base->preEntries()[i];
        const auto owner = loadWord (entry.ownerToken);

        if (! isOwnerToken (owner) || loadWord (entry.active) == 0 || loadWord (entry.consoleId) != consoleId)
            continue;

        const auto heartbeatMs = loadWord (entry.heartbeatMs);
        const auto state = loadWord (entry.state);

        if (loadWord (entry.ownerToken) != owner || loadWord (entry.active) == 0)
            continue;

        // Every live strip counts as connected; only those with a fresh heartbeat count as fresh
        // or settled.
        ++activity.connected;

        // A heartbeat stamped after `now` was taken is fresh, not 49 days old.
        if (timing::isFresh (now, heartbeatMs))
        {
            ++activity.fresh;

            if (state == side)
                ++activity.settled;
        }
    }

    return activity;
}

std::vector<ConsoleListItem> CompareLink::listConsoles() const
{
    std::vector<ConsoleListItem> consoles;

    if (base == nullptr)
        return consoles;

    for (int i = 0; i < compareBusEntryCount; ++i)
    {
        auto& entry = base->busEntries()[i];
        const auto owner = loadWord (entry.ownerToken);

        if (! isOwnerToken (owner))
            continue;

        const auto id = loadWord (entry.consoleId);

        // Entries naming console 0 are never listed.
        if (id == 0 || loadWord (entry.active) == 0 || loadWord (entry.ownerToken) != owner)
            continue;

        bool known = false;

        // A second bus naming a console already listed marks that row duplicate instead of adding
        // another.
        for (auto& item : consoles)
        {
            if (item.consoleId == id)
            {
                item.duplicate = true;
                known = true;
            }
        }

        if (! known)
            consoles.push_back ({ id, false });
    }

    return consoles;
}

int CompareLink::sweepDeadEntries (std::uint32_t now) noexcept
{
    if (base == nullptr)
        return 0;

    // The sum of entries freed for dead processes and claims stuck while being made.
    return console::sweepDeadEntries (base->entries, compareEntryCount, &ConsoleCompareTestEntry::active)
         + stuckClaims.reclaim (base->entries, &ConsoleCompareTestEntry::active, now);
}

int CompareLink::clearStrayCopies() noexcept
{
    return base != nullptr ? console::clearStrayCopies (block, base->entries, compareEntryCount, &ConsoleCompareTestEntry::active) : 0;
}
} // namespace velmor::console
