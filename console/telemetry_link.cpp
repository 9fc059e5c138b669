#include "telemetry_link.h"

#include "shared_block/block_names.h"
#include "shared_block/claim_registry.h"
#include "shared_block/entry_claims.h"
#include "shared_block/owner_tokens.h"
#include "shared_block/sweeps.h"

#include <algorithm>
#include <cmath>

namespace velmor::console
{
namespace
{
// Units of 2^-48: a load of 2^-25 or more converts without loss (smaller
// ones lose what lies below 2^-48), and 128 entries of 1.5 stay far below
// the int64 range.
constexpr double fixedPointScale = 281474976710656.0; // 2^48
} // namespace

TelemetryLink::TelemetryLink (bool isPreInstance, std::uint64_t consoleId)
    : pre (isPreInstance)
{
    const auto suffix = makeGroupSuffix (consoleId);
    openPsuTestTelemetry (block,
                          baseNameWithSuffix<PsuTestTelemetryBlock> (suffix),
                          initNameWithSuffix<PsuTestTelemetryBlock> (suffix),
                          consoleId != 0);
    base = block.as<PsuTestTelemetryBlock>();
    sweepDeadEntries();

    if (! pre || base == nullptr)
        return;

    const auto newToken = makeOwnerToken();
    const int claimed = claimFreeEntry (base->entries, telemetryEntryCount, newToken);

    if (claimed < 0)
        return;

    token = newToken;
    index = claimed;
    own = &base->entries[claimed];
    claimRegistry::recordClaim (token, block, own);

    if (hasEntry())
    {
        storeWord (own->load, 0.0f);
        storeWord (own->timeMs, timing::millisecondCounter());
        storeWord (own->active, std::uint32_t { 0 });
    }
}

TelemetryLink::~TelemetryLink()
{
    if (hasEntry())
    {
        exchangeWord (own->active, std::uint32_t { 0 });
        releaseEntry (*own, token);
    }

    claimRegistry::retireClaim (token);
    own = nullptr;
    index = -1;
    base = nullptr;
    block.close();
}

bool TelemetryLink::hasEntry() const noexcept
{
    return own != nullptr && isOwnedBy (*own, token);
}

void TelemetryLink::publish (bool active, float load, std::uint32_t now) noexcept
{
    if (! hasEntry())
        return;

    // Comparisons are false for a NaN, which is stored as it is: readers
    // never let a non-finite load into a sum.
    const float held = load < 0.0f ? 0.0f : (load > maxLoad ? maxLoad : load);
    storeWord (own->load, held);
    storeWord (own->timeMs, now);
    storeWord (own->active, active ? std::uint32_t { 1 } : std::uint32_t { 0 });
}

void TelemetryLink::deactivate() noexcept
{
    if (hasEntry())
        exchangeWord (own->active, std::uint32_t { 0 });
}

TelemetryReading TelemetryLink::read (std::uint32_t now) const noexcept
{
    TelemetryReading reading;

    // A header that no longer reads this layout (a foreign re-initialisation)
    // means the entries cannot be trusted either.
    if (! isHeaderIntact())
        return reading;

    // The loads are added in fixed point, exactly: which entry a member
    // claimed depends on the order the members joined in, and a float sum
    // taken in entry order would round differently from one session to the
    // next, and so would the sound that follows the sum.
    std::int64_t fixedSum = 0;

    for (int i = 0; i < telemetryEntryCount; ++i)
    {
        auto& entry = base->entries[i];

        if (loadWord (entry.active) == 0
            || ! timing::isFresh (now, loadWord (entry.timeMs))
            || loadWord (entry.ownerToken) == freeToken)
            continue;

        ++reading.count;

        if (pre && i == index)
            continue;

        const float load = loadWord (entry.load);

        if (std::isfinite (load) && load > 0.0f)
            fixedSum += static_cast<std::int64_t> (static_cast<double> (std::min (load, maxLoad)) * fixedPointScale);
    }

    reading.sum = static_cast<float> (static_cast<double> (fixedSum) / fixedPointScale);
    return reading;
}

int TelemetryLink::sweepDeadEntries (std::uint32_t now) noexcept
{
    if (base == nullptr)
        return 0;

    return console::sweepDeadEntries (base->entries, telemetryEntryCount, &PsuTestTelemetryEntry::active)
         + stuckClaims.reclaim (base->entries, &PsuTestTelemetryEntry::active, now);
}

int TelemetryLink::clearStrayCopies() noexcept
{
    return base != nullptr ? console::clearStrayCopies (block, base->entries, telemetryEntryCount, &PsuTestTelemetryEntry::active) : 0;
}

bool TelemetryLink::isHeaderIntact() const noexcept
{
    return base != nullptr
        && loadWord (base->header.magic) == PsuTestTelemetryBlock::expectedMagic
        && loadWord (base->header.version) == PsuTestTelemetryBlock::expectedVersion;
}
} // namespace velmor::console
