/*
 * Tracks the consoles one instance has joined. Each ConsoleMembership builds its telemetry and
 * compare links to one console, and, when usable and not console 0, also takes a shared
 * maintenance thread. ConsoleMemberships keeps a list of memberships. join and renew append to
 * that list and publish the newest through the atomic current pointer. maintain reports whether
 * the current membership must be joined again or renewed. prune frees older memberships by
 * comparing their generation numbers with what the audio thread last published.
 */
#include "console_membership.h"

#include "velmor/console/timing.h"

#include <algorithm>

namespace velmor::console
{
// Telemetry is given !isBus while compare gets isBus itself; members are built in declaration
// order, telemetry before compare.
ConsoleMembership::ConsoleMembership (bool isBus, std::uint64_t consoleToJoin, std::uint64_t generationNumber,
                                      std::uint32_t initialCompareState)
    : consoleId (consoleToJoin),
      generation (generationNumber),
      telemetry (! isBus, consoleToJoin),
      compare (isBus, consoleToJoin, initialCompareState)
{
    // Console 0 stays usable and takes no maintenance reference, so holdsMaintenance is false for
    // it.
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

    // acquire hands back the already running maintenance thread when one lives, so memberships
    // share it.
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

    // Only a channel strip (isPre) needs its own telemetry entry; for a mix bus a mapped block is
    // enough.
    const bool telemetryUsable = telemetry.isMapped() && (! telemetry.isPre() || telemetry.hasEntry());
    return telemetryUsable && compare.isActiveInConsole();
}

bool ConsoleMembership::blocksStillAtTheirNames() const noexcept
{
    return compare.isStillAtItsName() && telemetry.isStillAtItsName();
}

bool ConsoleMembership::canReplaceOneOfItsConsole() const noexcept
{
    // Console 0 is always ok, so for it the compare mapping is what decides.
    return consoleId == 0 ? compare.isMapped() : isOk();
}

void ConsoleMembership::noteBlocksLost (const ConsoleMembership& candidate) noexcept
{
    // A block is noted lost only when it is gone from its name and the candidate's open of that
    // name failed.
    if (! compare.isStillAtItsName() && isOpeningFailure (candidate.compare.getOpenResult()))
        compare.noteLostAtItsName (candidate.compare.getOpenResult());

    if (! telemetry.isStillAtItsName() && isOpeningFailure (candidate.telemetry.getOpenResult()))
        telemetry.noteLostAtItsName (candidate.telemetry.getOpenResult());
}

void ConsoleMembership::noteBlocksAtTheirNames() noexcept
{
    // notOpened clears any earlier lost note now that the blocks are back at their names.
    compare.noteLostAtItsName (platform::BlockOpenResult::notOpened);
    telemetry.noteLostAtItsName (platform::BlockOpenResult::notOpened);
}

void ConsoleMembership::keepUntil (std::uint32_t untilMs) noexcept
{
    kept = true;
    keptUntilMs = untilMs;
}

bool ConsoleMembership::isKeptAt (std::uint32_t now) const noexcept
{
    // A negative age means untilMs is still ahead: keepUntil(1000) checked at 900 gives -100, so
    // it is kept.
    return kept && timing::signedAgeMs (now, keptUntilMs) < 0;
}

void ConsoleMembership::endKeeping() noexcept
{
    // A membership that was never kept leaves its compare entry as it is.
    if (kept)
        compare.deactivate();

    kept = false;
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

    // Console 0 too is made again while its compare block could not be opened.
    if (previous != nullptr && previous->consoleId == consoleId && previous->isOk()
        && (consoleId != 0 || previous->compare.isMapped()))
        return { true, false };

    // The counter is bumped before use, so the first membership gets generation 1; an early return
    // above uses no number.
    auto membership = std::make_unique<ConsoleMembership> (bus, consoleId, ++generationCounter);
    auto* made = membership.get();

    if (previous != nullptr)
    {
        previous->compare.deactivate();

        // Memberships kept for a console this instance leaves go now.
        if (previous->consoleId != consoleId)
            for (auto& m : memberships)
                m->endKeeping();
    }

    memberships.push_back (std::move (membership));
    // Published whole: the audio thread never sees a half-built membership.
    current.exchange (made);
    // changed is true even when the new membership is not usable.
    return { made->isOk(), true };
}

bool ConsoleMemberships::renew()
{
    auto* previous = current.load();

    if (previous == nullptr)
        return false;

    // A channel strip starts switching; only a mix bus carries its state across.
    const auto carriedState = bus ? previous->compare.readOwnState() : compareState::switching;
    // generationCounter + 1 is only committed below, so a rejected candidate leaves the counter
    // unchanged.
    auto membership = std::make_unique<ConsoleMembership> (bus, previous->consoleId, generationCounter + 1, carriedState);

    if (! membership->canReplaceOneOfItsConsole())
    {
        // Whatever is at the names, the blocks held still work for every
        // instance that holds them.
        previous->noteBlocksLost (*membership);
        return false;
    }

    ++generationCounter;
    auto* made = membership.get();
    previous->keepUntil (timing::millisecondCounter() + static_cast<std::uint32_t> (timing::replacedBlockHoldMs));
    memberships.push_back (std::move (membership));
    // Counted before the exchange, so the audio thread sees the replacement no later than the new
    // membership.
    blockReplacements.fetch_add (1);
    current.exchange (made);
    return true;
}

void ConsoleMemberships::prune()
{
    // Snapshot once so the lambda judges every membership against the same values.
    const bool busy = audioBusy.load();
    const auto* keep = current.load();
    const auto inUse = audioGeneration.load();
    const auto now = timing::millisecondCounter();

    const auto removable = [&] (const std::unique_ptr<ConsoleMembership>& m)
    {
        if (m->isKeptAt (now))
            return false;

        // Inside a block the audio thread may be on inUse or a newer one, so only strictly older
        // generations go.
        if (busy)
            return m->generation < inUse;

        return m.get() != keep && m->generation != inUse;
    };

    // Destroyed in list order after they have left the list.
    std::vector<std::unique_ptr<ConsoleMembership>> removed;

    for (auto& m : memberships)
        if (removable (m))
            removed.push_back (std::move (m));

    // Moved-from slots are null; removing them keeps the list free of empty pointers before
    // anything is destroyed.
    memberships.erase (std::remove (memberships.begin(), memberships.end(), nullptr), memberships.end());
    removed.clear();
}

ConsoleMemberships::Upkeep ConsoleMemberships::maintain()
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
        return Upkeep::none;

    if (latest->consoleId != 0)
    {
        latest->compare.clearStrayCopies();

        // Only the first loss flips ok, so markUnusable runs once per membership.
        if (latest->isOk() && ! latest->entriesIntact())
            latest->markUnusable();

        if (! latest->isOk())
            return Upkeep::rejoin;
    }
    else if (! latest->compare.isMapped())
    {
        return Upkeep::rejoin;
    }

    // Its entries live on only in blocks nobody new will find: renewed, the
    // console is met at the blocks now at the names.
    if (! latest->blocksStillAtTheirNames())
        return Upkeep::renew;

    latest->noteBlocksAtTheirNames();
    return Upkeep::none;
}

bool ConsoleMemberships::isCurrentOk() const noexcept
{
    const auto* latest = current.load();
    // entriesIntact is checked live, so a loss that maintain has not marked yet still counts.
    return latest != nullptr && latest->isOk() && latest->entriesIntact();
}

std::uint64_t ConsoleMemberships::getCurrentConsoleId() const noexcept
{
    const auto* latest = current.load();
    return latest != nullptr ? latest->consoleId : 0;
}

void ConsoleMemberships::clear()
{
    // The audio side's pointer is dropped before the memberships it may point into are destroyed.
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
