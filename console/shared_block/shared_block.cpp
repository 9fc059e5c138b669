/*
 * Opens the shared blocks by layout type and keeps them current. openNamedBlock maps a name and,
 * under the init mutex, either writes a fresh block's initial contents and header or checks the
 * header already there. renewIfReplaced runs from periodic maintenance: it tries again a block
 * that never opened, and it opens the name anew when the file there has changed, swapping the new
 * mapping in. Faults go to the standard error stream once per mapping name, through a process-wide
 * set guarded by a mutex; a successful open of that name removes it from the set.
 */
#include "shared_block.h"

#include "block_names.h"
#include "shared_words.h"

#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <string>

namespace velmor::console
{
namespace
{
// Initial contents beyond zero: entries whose "nothing" is not 0.
void writeInitialEntries (ConnectTestBlock&) {}
void writeInitialEntries (DisconnectBlock&) {}
void writeInitialEntries (DiscoveryRetirementBlock&) {}
void writeInitialEntries (ConsoleCompareTestBlock&) {}
void writeInitialEntries (PsuTestTelemetryBlock&) {}

void writeInitialEntries (ModelLinkBlock& block)
{
    for (auto& entry : block.entries)
    {
        entry.modelIndex = -1;
        entry.requestedModel = -1;
        entry.protectCommand = -1;
    }
}

void writeInitialEntries (ConsoleToneTestBlock& block)
{
    for (auto& entry : block.entries)
        entry.aliveAmount = 1.0f;
}

// The faults of this process reported so far, by block name: one report
// per fault, until a block of that name opens again.
std::mutex& reportsMutex()
{
    // Function-local statics are built on their first call, with thread-safe initialisation, so no
    // order of static initialisation matters.
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& reportedFaults()
{
    static std::set<std::string> reported;
    return reported;
}

// One line on the standard error stream, unless the fault of `mappingName`
// was reported already.
void reportOnce (const juce::String& mappingName, const std::string& line) noexcept
{
    // The function is noexcept, yet the lock, the string conversion, the set insertion and the
    // stream may throw; anything thrown is swallowed here instead of ending the process.
    try
    {
        const std::lock_guard<std::mutex> guard (reportsMutex());

        // The set is keyed by mapping name alone, so while one fault of a name is recorded, a
        // different fault of the same name prints nothing either.
        if (! reportedFaults().insert (mappingName.toStdString()).second)
            return;

        std::cerr << line << std::endl;
    }
    catch (...)
    {
    }
}

// A block of this name opened: whatever kept it from opening before is over.
void endFault (const juce::String& mappingName) noexcept
{
    try
    {
        const std::lock_guard<std::mutex> guard (reportsMutex());
        // Erasing a name never reported does nothing.
        reportedFaults().erase (mappingName.toStdString());
    }
    catch (...)
    {
    }
}
} // namespace

bool isOpeningFailure (platform::BlockOpenResult result) noexcept
{
    using platform::BlockOpenResult;
    // Rejected counts as a failure here. Only opened, notOpened and initLockTimedOut do not, the
    // last because another process may merely hold the init mutex.
    return result != BlockOpenResult::opened && result != BlockOpenResult::notOpened
        && result != BlockOpenResult::initLockTimedOut;
}

template <typename Layout>
void openNamedBlock (SharedBlock& block, const juce::String& mappingName, const juce::String& initName, bool reportFailure)
{
    // Close also clears the block's names and results, which are set again below.
    block.close();
    block.initialised = false;

    bool initialised = false;

    // Runs with the init mutex held.
    const auto initialiseOrCheck = [&initialised] (void* view, std::size_t size)
    {
        // A mapping of another size is refused without touching its contents.
        if (size != sizeof (Layout))
            return false;

        auto& layout = *static_cast<Layout*> (view);

        // Both words zero means no initialiser got as far as the version. Everything is zeroed
        // again in case one died after writing some entries.
        if (loadWord (layout.header.magic) == 0 && loadWord (layout.header.version) == 0)
        {
            std::memset (view, 0, size);
            writeInitialEntries (layout);
            // Version before magic: a block with a version but no magic was
            // left by an initialiser that died halfway and is never used.
            storeWord (layout.header.version, Layout::expectedVersion);
            storeWord (layout.header.magic, Layout::expectedMagic);
            initialised = true;
        }

        // True for a block just initialised or one whose header matches; any other magic or
        // version makes the block unusable.
        return loadWord (layout.header.magic) == Layout::expectedMagic
            && loadWord (layout.header.version) == Layout::expectedVersion;
    };

    block.mappingName = mappingName;
    block.initName = initName;
    // Stamped before the attempt, whether it succeeds or not, so isDueForAnotherTry paces the
    // retries from this moment.
    block.lastAttemptMs = timing::millisecondCounter();
    block.openResult = block.mapping.open (mappingName.toStdString(),
                                           initName.toStdString(),
                                           sizeof (Layout),
                                           timing::initMutexWaitMs,
                                           initialiseOrCheck);
    // The lambda may have written the header while the open as a whole still failed; then nothing
    // counts as initialised here.
    block.initialised = initialised && block.openResult == platform::BlockOpenResult::opened;

    // Success ends any recorded fault of the name. With reporting off, failures stay silent for
    // the caller to handle. notOpened and initLockTimedOut are never reported.
    if (block.openResult == platform::BlockOpenResult::opened)
        endFault (mappingName);
    else if (! reportFailure)
        return;
    else if (block.openResult == platform::BlockOpenResult::rejected)
        reportDamagedBlock (mappingName);
    else if (isOpeningFailure (block.openResult))
        reportUnopenedBlock (mappingName, block.openResult);
}

template <typename Layout>
void openBlock (SharedBlock& block, const juce::String& baseName, const juce::String& initName)
{
    openNamedBlock<Layout> (block, makeMappingName<Layout> (baseName), initName, true);
}

template <typename Layout>
BlockRenewal renewIfReplaced (SharedBlock& block, SharedBlock& left)
{
    if (! block.isMapped())
    {
        if (! isDueForAnotherTry (block, timing::millisecondCounter()))
            return BlockRenewal::unchanged;

        // Copies are needed because openNamedBlock takes the names by reference and its close
        // clears these very fields first.
        const auto mappingName = block.mappingName;
        const auto initName = block.initName;
        openNamedBlock<Layout> (block, mappingName, initName, true);
        return block.isMapped() ? BlockRenewal::opened : BlockRenewal::kept;
    }

    // The name leads back to the block held, so any earlier lost state is over.
    if (block.isStillAtItsName())
    {
        block.lostResult = platform::BlockOpenResult::notOpened;
        return BlockRenewal::unchanged;
    }

    SharedBlock fresh;
    // Opened silently: a failure here is reported as a lost block through isBlockDamaged, not as
    // an unopened one.
    openNamedBlock<Layout> (fresh, block.mappingName, block.initName, false);

    // A fresh open that ended in notOpened or initLockTimedOut leaves lostResult untouched and is
    // tried again at the next maintenance.
    if (! fresh.isMapped())
    {
        // Whatever is at the name now, the block held still works for every
        // instance that holds it: it is kept.
        if (isOpeningFailure (fresh.openResult))
        {
            block.lostResult = fresh.openResult;
            // Called only for its report; whether the block reads damaged does not change what
            // happens here.
            isBlockDamaged<Layout> (block);
        }

        return BlockRenewal::kept;
    }

    // The old block goes to `left` before `fresh` takes its place, so its mapping stays open for
    // readers until the caller closes it.
    left = std::move (block);
    block = std::move (fresh);
    return BlockRenewal::renewed;
}

bool isDueForAnotherTry (const SharedBlock& block, std::uint32_t now) noexcept
{
    // An empty mapping name means no block was ever asked for, or one was closed, so such a block
    // is never due.
    return ! block.isMapped() && block.getMappingName().isNotEmpty()
        && timing::ageMs (now, block.getLastAttemptMs()) >= static_cast<std::uint32_t> (timing::maintenancePeriodMs);
}

void reportDamagedBlock (const juce::String& mappingName) noexcept
{
    reportOnce (mappingName,
                "VELMOR console link: the shared block " + mappingName.toStdString()
                    + " is held by other instances but its header is damaged; consoles that need it stay"
                      " unavailable until every instance holding it has closed");
}

void reportLostBlock (const juce::String& mappingName, platform::BlockOpenResult result) noexcept
{
    reportOnce (mappingName,
                "VELMOR console link: the shared block " + mappingName.toStdString()
                    + " was removed or replaced by another process and what is at its name now cannot be opened ("
                    + platform::toString (result)
                    + "); instances that open it from now on cannot meet this one until it can");
}

void reportUnopenedBlock (const juce::String& mappingName, platform::BlockOpenResult result) noexcept
{
    reportOnce (mappingName,
                "VELMOR console link: the shared block " + mappingName.toStdString() + " cannot be opened ("
                    + platform::toString (result)
                    + "); this instance cannot meet the others there until it can, and tries again meanwhile");
}

// The templates are defined only in this file, so every layout used elsewhere needs its
// instantiation here, in both lists.
template void openBlock<ConnectTestBlock> (SharedBlock&, const juce::String&, const juce::String&);
template void openBlock<DisconnectBlock> (SharedBlock&, const juce::String&, const juce::String&);
template void openBlock<DiscoveryRetirementBlock> (SharedBlock&, const juce::String&, const juce::String&);
template void openBlock<ModelLinkBlock> (SharedBlock&, const juce::String&, const juce::String&);
template void openBlock<ConsoleToneTestBlock> (SharedBlock&, const juce::String&, const juce::String&);
template void openBlock<ConsoleCompareTestBlock> (SharedBlock&, const juce::String&, const juce::String&);
template void openBlock<PsuTestTelemetryBlock> (SharedBlock&, const juce::String&, const juce::String&);

template BlockRenewal renewIfReplaced<ConnectTestBlock> (SharedBlock&, SharedBlock&);
template BlockRenewal renewIfReplaced<DisconnectBlock> (SharedBlock&, SharedBlock&);
template BlockRenewal renewIfReplaced<DiscoveryRetirementBlock> (SharedBlock&, SharedBlock&);
template BlockRenewal renewIfReplaced<ModelLinkBlock> (SharedBlock&, SharedBlock&);
template BlockRenewal renewIfReplaced<ConsoleToneTestBlock> (SharedBlock&, SharedBlock&);
template BlockRenewal renewIfReplaced<ConsoleCompareTestBlock> (SharedBlock&, SharedBlock&);
template BlockRenewal renewIfReplaced<PsuTestTelemetryBlock> (SharedBlock&, SharedBlock&);

// The named openers fix the layout type, so callers never have to spell it out.
void openConnectTest (SharedBlock& block, const juce::String& baseName, const juce::String& initName)
{
    openBlock<ConnectTestBlock> (block, baseName, initName);
}

void openDisconnect (SharedBlock& block, const juce::String& baseName, const juce::String& initName)
{
    openBlock<DisconnectBlock> (block, baseName, initName);
}

void openDiscoveryRetirement (SharedBlock& block, const juce::String& baseName, const juce::String& initName)
{
    openBlock<DiscoveryRetirementBlock> (block, baseName, initName);
}

void openModelLink (SharedBlock& block, const juce::String& baseName, const juce::String& initName)
{
    openBlock<ModelLinkBlock> (block, baseName, initName);
}

void openConsoleToneTest (SharedBlock& block, const juce::String& baseName, const juce::String& initName)
{
    openBlock<ConsoleToneTestBlock> (block, baseName, initName);
}

void openConsoleCompareTest (SharedBlock& block, const juce::String& baseName, const juce::String& initName)
{
    openBlock<ConsoleCompareTestBlock> (block, baseName, initName);
}

void openPsuTestTelemetry (SharedBlock& block, const juce::String& baseName, const juce::String& initName, bool hasConsole)
{
    if (! hasConsole)
    {
        // Closing also empties the name, so isDueForAnotherTry never retries a block that is not
        // wanted.
        block.close();
        return;
    }

    openBlock<PsuTestTelemetryBlock> (block, baseName, initName);
}
} // namespace velmor::console
