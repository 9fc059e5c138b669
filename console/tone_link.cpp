#include "tone_link.h"

#include "shared_block/block_names.h"
#include "shared_block/claim_registry.h"
#include "shared_block/entry_claims.h"
#include "shared_block/owner_tokens.h"
#include "shared_block/sweeps.h"

#include <bit>
#include <cmath>
#include <thread>

namespace velmor::console
{
namespace
{
constexpr float maxPreDriveDb = 24.0f;
constexpr float maxAliveAmount = 4.0f;
} // namespace

float sanitisePreDriveDb (float preDriveDb) noexcept
{
    if (! std::isfinite (preDriveDb) || preDriveDb < 0.0f)
        return 0.0f;

    return preDriveDb > maxPreDriveDb ? maxPreDriveDb : preDriveDb;
}

float sanitiseAliveAmount (float aliveAmount) noexcept
{
    if (! std::isfinite (aliveAmount))
        return 1.0f;

    return aliveAmount < 0.0f ? 0.0f : (aliveAmount > maxAliveAmount ? maxAliveAmount : aliveAmount);
}

ToneValues sanitiseTone (ToneValues values) noexcept
{
    return { sanitisePreDriveDb (values.preDriveDb), sanitiseAliveAmount (values.aliveAmount) };
}

//==============================================================================
ToneLink::ToneLink (const juce::String& nameSuffix, bool shouldClaimEntry)
    : claims (shouldClaimEntry)
{
    openConsoleToneTest (block,
                         baseNameWithSuffix<ConsoleToneTestBlock> (nameSuffix),
                         initNameWithSuffix<ConsoleToneTestBlock> (nameSuffix));
    base.store (block.as<ConsoleToneTestBlock>());
    sweepDeadEntries();

    if (claims)
        claimEntry();
}

ToneLink::~ToneLink()
{
    close();
}

void ToneLink::close() noexcept
{
    if (auto* entry = ownEntry())
    {
        exchangeWord (entry->consoleId, std::uint64_t { 0 });
        // Only our own token is taken away: an entry already swept and
        // claimed by someone else stays theirs.
        releaseEntry (*entry, token.load());
    }

    claimRegistry::retireClaim (token.exchange (0));
    own.store (nullptr);
    ownIndex.store (-1);
    base.store (nullptr);
    endRetirement();
    block.close();
    // The owner stops its audio thread before closing.
    leftBehind.clear();
}

BlockRenewal ToneLink::renewIfReplaced() noexcept
{
    const auto now = timing::millisecondCounter();

    if (retiring.load() != nullptr && timing::signedAgeMs (now, retireAtMs) >= 0)
        endRetirement();

    SharedBlock left;
    const auto renewal = console::renewIfReplaced<ConsoleToneTestBlock> (block, left);

    if (renewal == BlockRenewal::renewed)
    {
        // The entry in the old block stays live for a while, with the values
        // set meanwhile, so that the channel strips still reading there keep
        // this mix bus's tone until their own maintenance moves them.
        endRetirement();

        if (auto* entry = ownEntry())
        {
            retiringToken.store (token.exchange (0));
            retiring.store (entry);
            retireAtMs = now + static_cast<std::uint32_t> (timing::replacedBlockHoldMs);
            retiringBlock = std::move (left);
        }
        else
        {
            claimRegistry::retireClaim (token.exchange (0));
            keepLeftBehind (std::move (left));
        }

        own.store (nullptr);
        ownIndex.store (-1);
    }

    if (renewal == BlockRenewal::renewed || renewal == BlockRenewal::opened)
    {
        // Counted before readers can find the new block (AudioSide).
        if (renewal == BlockRenewal::renewed)
            renewals.fetch_add (1);

        base.store (block.as<ConsoleToneTestBlock>());
        stuckClaims = {};
        sweepDeadEntries();

        if (claims)
            claimEntry();
    }

    unmapBlocksLeftBehind();
    return renewal;
}

void ToneLink::keepLeftBehind (SharedBlock left) noexcept
{
    try
    {
        leftBehind.push_back (std::move (left));
    }
    catch (...)
    {
        // No room to keep it: wait for the readers to leave it (a read
        // takes microseconds) before it is unmapped with `left`.
        while (users.load() != 0)
            std::this_thread::yield();
    }
}

void ToneLink::endRetirement() noexcept
{
    auto* entry = retiring.exchange (nullptr);

    if (entry == nullptr)
        return;

    // Given back now, so whoever still reads there stops taking this mix
    // bus's tone; the block goes once no reader can be inside it.
    const auto oldToken = retiringToken.exchange (0);

    if (isOwnedBy (*entry, oldToken))
    {
        exchangeWord (entry->consoleId, std::uint64_t { 0 });
        releaseEntry (*entry, oldToken);
    }

    claimRegistry::retireClaim (oldToken);
    keepLeftBehind (std::move (retiringBlock));
}

void ToneLink::unmapBlocksLeftBehind() noexcept
{
    // Every user counted in after the new block was put in place reads the
    // new one (all these are sequentially consistent), so no count means
    // nobody is inside a block left behind.
    if (! leftBehind.empty() && users.load() == 0)
        leftBehind.clear();
}

ConsoleToneTestEntry* ToneLink::ownEntry() const noexcept
{
    auto* entry = own.load();
    return entry != nullptr && isOwnedBy (*entry, token.load()) ? entry : nullptr;
}

void ToneLink::writeWanted (ConsoleToneTestEntry& entry) noexcept
{
    const auto consoleId = wantedConsoleId.load();
    const auto preDriveDb = wantedPreDriveDb.load();
    const auto aliveAmount = wantedAliveAmount.load();

    if (loadWord (entry.consoleId) != consoleId)
        exchangeWord (entry.consoleId, consoleId);

    // Compared bit for bit, so that whatever another process left there
    // (a NaN included) is replaced.
    if (std::bit_cast<std::uint32_t> (loadWord (entry.preDriveDb)) != std::bit_cast<std::uint32_t> (preDriveDb))
        exchangeWord (entry.preDriveDb, preDriveDb);

    if (std::bit_cast<std::uint32_t> (loadWord (entry.aliveAmount)) != std::bit_cast<std::uint32_t> (aliveAmount))
        exchangeWord (entry.aliveAmount, aliveAmount);
}

void ToneLink::claimEntry() noexcept
{
    auto* blockBase = base.load();

    if (blockBase == nullptr)
        return;

    // The entry is marked busy while its fields are set, so nobody reads a
    // half-written entry as live. Handing it over is a compare-and-swap from
    // busy: should this process stall inside the claim long enough for a
    // sweep to take the mark back as stuck, the entry is not taken from its
    // next owner but claimed again elsewhere.
    for (int attempt = 0; attempt < toneEntryCount; ++attempt)
    {
        const int index = reserveFreeEntry (blockBase->entries, toneEntryCount);

        if (index < 0)
            return;

        auto& entry = blockBase->entries[index];
        const auto newToken = makeOwnerToken();
        writeWanted (entry);

        auto expected = busyToken;

        if (compareExchangeWord (entry.ownerToken, expected, newToken))
        {
            own.store (&entry);
            ownIndex.store (index);
            token.store (newToken);
            claimRegistry::recordClaim (newToken, block, &entry);
            return;
        }
    }
}

bool ToneLink::hasEntry() const noexcept
{
    const Use use (users);
    return ownEntry() != nullptr;
}

void ToneLink::setConsoleId (std::uint64_t consoleId) noexcept
{
    // Its console left, an entry in a replaced block has nothing more to
    // keep up.
    if (wantedConsoleId.exchange (consoleId) != consoleId)
        endRetirement();

    if (auto* entry = ownEntry())
        exchangeWord (entry->consoleId, consoleId);
}

void ToneLink::setTone (float preDriveDb, float aliveAmount) noexcept
{
    const auto preDrive = sanitisePreDriveDb (preDriveDb);
    const auto alive = sanitiseAliveAmount (aliveAmount);
    wantedPreDriveDb.store (preDrive);
    wantedAliveAmount.store (alive);

    const Use use (users);

    if (auto* entry = ownEntry())
    {
        exchangeWord (entry->preDriveDb, preDrive);
        exchangeWord (entry->aliveAmount, alive);
    }

    if (auto* entry = retiring.load(); entry != nullptr && isOwnedBy (*entry, retiringToken.load()))
    {
        exchangeWord (entry->preDriveDb, preDrive);
        exchangeWord (entry->aliveAmount, alive);
    }
}

bool ToneLink::maintain() noexcept
{
    auto* blockBase = base.load();

    if (! claims || blockBase == nullptr)
        return false;

    if (auto* entry = ownEntry())
    {
        writeWanted (*entry);
    }
    else
    {
        // Lost: whatever still carries the old token is a copy from now on.
        own.store (nullptr);
        ownIndex.store (-1);
        claimRegistry::retireClaim (token.exchange (0));
        claimEntry();
    }

    clearStrayCopies (block, blockBase->entries, toneEntryCount, &ConsoleToneTestEntry::consoleId);
    return hasEntry();
}

ToneValues ToneLink::readLiveEntries (std::uint64_t consoleId, int& count) const noexcept
{
    count = 0;
    ToneValues found;
    const Use use (users);
    const auto* blockBase = base.load();

    if (blockBase == nullptr || consoleId == 0)
        return found;

    for (auto& entry : blockBase->entries)
    {
        const auto owner = loadWord (entry.ownerToken);

        if (! isOwnerToken (owner) || loadWord (entry.consoleId) != consoleId)
            continue;

        const ToneValues values { loadWord (entry.preDriveDb), loadWord (entry.aliveAmount) };

        if (loadWord (entry.ownerToken) == owner && loadWord (entry.consoleId) == consoleId)
        {
            ++count;
            found = values;
        }
    }

    return found;
}

ToneValues ToneLink::read (std::uint64_t consoleId) const noexcept
{
    ToneValues values;
    readOne (consoleId, values);
    return values;
}

bool ToneLink::readOne (std::uint64_t consoleId, ToneValues& values) const noexcept
{
    int count = 0;
    const auto found = readLiveEntries (consoleId, count);
    values = count == 1 ? sanitiseTone (found) : ToneValues {};
    return count == 1;
}

int ToneLink::countEntries (std::uint64_t consoleId) const noexcept
{
    int count = 0;
    readLiveEntries (consoleId, count);
    return count;
}

int ToneLink::sweepDeadEntries (std::uint32_t now) noexcept
{
    auto* blockBase = base.load();

    if (blockBase == nullptr)
        return 0;

    return console::sweepDeadEntries (blockBase->entries, toneEntryCount, &ConsoleToneTestEntry::consoleId)
         + stuckClaims.reclaim (blockBase->entries, &ConsoleToneTestEntry::consoleId, now);
}
} // namespace velmor::console
