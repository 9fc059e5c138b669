#include "console_membership.h"

#include <algorithm>

namespace velmor::console
{
ConsoleMembership::ConsoleMembership (bool isBus, std::uint64_t consoleToJoin, std::uint64_t generationNumber)
    : consoleId (consoleToJoin),
      generation (generationNumber),
      telemetry (! isBus, consoleToJoin),
      compare (isBus, consoleToJoin)
{
    if (consoleId == 0)
        return;

    // A console without a compare entry of its own (block unusable, all
    // entries taken) cannot count this instance, so it is not usable either.
    if (! entriesIntact())
    {
        ok.store (false);
        compare.deactivate();
        return;
    }

    maintenance = DirectoryMaintenance::acquire();
}

ConsoleMembership::~ConsoleMembership()
{
    maintenance.reset();
    // Then compare and telemetry close with the members, in that order.
}

bool ConsoleMembership::entriesIntact() const noexcept
{
    if (consoleId == 0)
        return true;

    const bool telemetryUsable = telemetry.isMapped() && (! telemetry.isPre() || telemetry.hasEntry());
    return telemetryUsable && compare.isActiveInConsole();
}

bool ConsoleMembership::blocksStillAtTheirNames() const noexcept
{
    return compare.isStillAtItsName() && telemetry.isStillAtItsName();
}

void ConsoleMembership::markBlocksReplaced() noexcept
{
    blocksReplaced = true;

    if (consoleId != 0)
        markUnusable();
}

void ConsoleMembership::markUnusable() noexcept
{
    ok.store (false);
    compare.deactivate();
}

//==============================================================================
ConsoleMemberships::ConsoleMemberships (bool isBus)
    : bus (isBus)
{
}

ConsoleMemberships::~ConsoleMemberships()
{
    clear();
}

ConsoleMemberships::JoinResult ConsoleMemberships::join (std::uint64_t consoleId)
{
    auto* previous = current.load();

    if (previous != nullptr && previous->consoleId == consoleId && previous->isOk() && ! previous->wereBlocksReplaced())
        return { true, false };

    auto membership = std::make_unique<ConsoleMembership> (bus, consoleId, ++generationCounter);
    auto* made = membership.get();

    if (previous != nullptr)
        previous->compare.deactivate();

    if (blocksReplaced)
    {
        made->compare.noteOpenedAfterReplacement();
        made->telemetry.noteOpenedAfterReplacement();
        blocksReplaced = ! made->isOk();
    }

    memberships.push_back (std::move (membership));
    // Published whole: the audio thread never sees a half-built membership.
    current.exchange (made);
    return { made->isOk(), true };
}

void ConsoleMemberships::prune()
{
    const bool busy = audioBusy.load();
    const auto* keep = current.load();
    const auto inUse = audioGeneration.load();

    const auto removable = [&] (const std::unique_ptr<ConsoleMembership>& m)
    {
        if (busy)
            return m->generation < inUse;

        return m.get() != keep && m->generation != inUse;
    };

    // Destroyed in list order after they have left the list.
    std::vector<std::unique_ptr<ConsoleMembership>> removed;

    for (auto& m : memberships)
        if (removable (m))
            removed.push_back (std::move (m));

    memberships.erase (std::remove (memberships.begin(), memberships.end(), nullptr), memberships.end());
    removed.clear();
}

bool ConsoleMemberships::maintain()
{
    auto* latest = current.load();

    if (bus && latest != nullptr)
        latest->compare.heartbeat();

    for (auto& m : memberships)
    {
        m->telemetry.sweepDeadEntries();
        m->telemetry.clearStrayCopies();
    }

    if (latest == nullptr)
        return false;

    if (! latest->blocksStillAtTheirNames())
    {
        // Its entries live on only in blocks nobody new will find: joined
        // again, the console is met at the blocks now at the names.
        blocksReplaced = true;
        latest->markBlocksReplaced();
    }

    if (latest->consoleId == 0)
        return latest->wereBlocksReplaced();

    latest->compare.clearStrayCopies();

    if (latest->isOk() && ! latest->entriesIntact())
        latest->markUnusable();

    return ! latest->isOk();
}

bool ConsoleMemberships::isCurrentOk() const noexcept
{
    const auto* latest = current.load();
    return latest != nullptr && latest->isOk() && latest->entriesIntact();
}

std::uint64_t ConsoleMemberships::getCurrentConsoleId() const noexcept
{
    const auto* latest = current.load();
    return latest != nullptr ? latest->consoleId : 0;
}

void ConsoleMemberships::clear()
{
    audioMembership = nullptr;
    current.exchange (nullptr);
    memberships.clear();
}

std::vector<std::uint64_t> ConsoleMemberships::generations() const
{
    std::vector<std::uint64_t> result;

    for (auto& m : memberships)
        result.push_back (m->generation);

    return result;
}
} // namespace velmor::console
