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

// Whether an opening failed for good (as opposed to only waiting too long for
// another process's init lock).
bool failedForGood (platform::BlockOpenResult result) noexcept
{
    using platform::BlockOpenResult;
    return result != BlockOpenResult::opened && result != BlockOpenResult::notOpened
        && result != BlockOpenResult::initLockTimedOut;
}

// One line on the standard error stream, the first time `key` comes up in
// this process.
void reportOnce (const std::string& key, const std::string& line) noexcept
{
    static std::mutex mutex;
    static std::set<std::string> reported;

    try
    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (! reported.insert (key).second)
            return;

        std::cerr << line << std::endl;
    }
    catch (...)
    {
    }
}
} // namespace

template <typename Layout>
void openNamedBlock (SharedBlock& block, const juce::String& mappingName, const juce::String& initName)
{
    block.close();
    block.initialised = false;

    bool initialised = false;

    // Runs with the init mutex held.
    const auto initialiseOrCheck = [&initialised] (void* view, std::size_t size)
    {
        if (size != sizeof (Layout))
            return false;

        auto& layout = *static_cast<Layout*> (view);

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

        return loadWord (layout.header.magic) == Layout::expectedMagic
            && loadWord (layout.header.version) == Layout::expectedVersion;
    };

    block.mappingName = mappingName;
    block.initName = initName;
    block.openResult = block.mapping.open (mappingName.toStdString(),
                                           initName.toStdString(),
                                           sizeof (Layout),
                                           timing::initMutexWaitMs,
                                           initialiseOrCheck);
    block.initialised = initialised && block.openResult == platform::BlockOpenResult::opened;

    if (block.openResult == platform::BlockOpenResult::rejected)
        reportDamagedBlock (mappingName);
}

template <typename Layout>
void openBlock (SharedBlock& block, const juce::String& baseName, const juce::String& initName)
{
    openNamedBlock<Layout> (block, makeMappingName<Layout> (baseName), initName);
}

template <typename Layout>
BlockRenewal renewIfReplaced (SharedBlock& block, SharedBlock& left)
{
    if (! block.isMapped() || block.isStillAtItsName())
    {
        block.lostResult = platform::BlockOpenResult::notOpened;
        return BlockRenewal::unchanged;
    }

    SharedBlock fresh;
    openNamedBlock<Layout> (fresh, block.mappingName, block.initName);

    if (! fresh.isMapped())
    {
        if (failedForGood (fresh.openResult))
            block.lostResult = fresh.openResult;

        return BlockRenewal::kept;
    }

    left = std::move (block);
    block = std::move (fresh);
    return BlockRenewal::renewed;
}

void SharedBlock::noteOpenedAfterReplacement() noexcept
{
    if (failedForGood (openResult))
        lostResult = openResult;
}

void reportDamagedBlock (const juce::String& mappingName) noexcept
{
    reportOnce ("damaged " + mappingName.toStdString(),
                "VELMOR console link: the shared block " + mappingName.toStdString()
                    + " is held by other instances but its header is damaged; consoles that need it stay"
                      " unavailable until every instance holding it has closed");
}

void reportLostBlock (const juce::String& mappingName, platform::BlockOpenResult result) noexcept
{
    reportOnce ("lost " + mappingName.toStdString(),
                "VELMOR console link: the shared block " + mappingName.toStdString()
                    + " was removed or replaced by another process and what is at its name now cannot be opened ("
                    + platform::toString (result)
                    + "); instances that open it from now on cannot meet this one until it can");
}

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
        block.close();
        return;
    }

    openBlock<PsuTestTelemetryBlock> (block, baseName, initName);
}
} // namespace velmor::console
