#pragma once

#include "layouts.h"
#include "shared_words.h"
#include "velmor/console/timing.h"
#include "velmor/platform/shared_memory_block.h"

#include <juce_core/juce_core.h>

namespace velmor::console
{
// What renewIfReplaced found and did.
enum class BlockRenewal
{
    unchanged, // the block is still the one at its name (or none was ever asked for)
    renewed,   // the name led to another block, which is now held instead
    opened,    // a block that could not be opened before now is
    kept       // the name could not be opened (yet): a block held is kept, a missing one stays missing
};

// One opened block: the view (null when the block is unusable) and the
// mapping. Every operation of the console link checks the view it needs and
// does nothing when it is null; the instance then behaves as if alone until
// the block can be opened: a block that failed to open, and one whose file
// another process removed or replaced under it, are tried again by the
// periodic maintenance (renewIfReplaced below).
class SharedBlock
{
public:
    SharedBlock() = default;
    ~SharedBlock() { close(); }

    SharedBlock (SharedBlock&&) noexcept = default;
    SharedBlock& operator= (SharedBlock&&) noexcept = default;

    // Unmaps the view and lets go of the mapping.
    void close() noexcept
    {
        mapping.close();
        openResult = platform::BlockOpenResult::notOpened;
        lostResult = platform::BlockOpenResult::notOpened;
        initialised = false;
        mappingName = {};
        initName = {};
    }

    void* view() const noexcept { return mapping.data(); }
    bool isMapped() const noexcept { return mapping.isMapped(); }

    // Whether the block held is still the one at its name (never the audio
    // thread: it asks the file system). True when nothing is held.
    bool isStillAtItsName() const noexcept { return mapping.isStillAtItsName(); }

    // Whether the block was removed or replaced under this instance and what
    // is at its name now could not be opened (refused, of another size,
    // damaged or failing): the instance cannot meet the others there.
    bool isLostAtItsName() const noexcept { return lostResult != platform::BlockOpenResult::notOpened; }
    platform::BlockOpenResult getLostResult() const noexcept { return lostResult; }

    // The block held is no longer at its name, and what is there could not
    // be opened (`result`); notOpened: it is at its name again, or was
    // replaced by one that could.
    void noteLostAtItsName (platform::BlockOpenResult result) noexcept { lostResult = result; }

    // The view as the block's layout; null when unusable or of another size.
    template <typename Layout>
    Layout* as() const noexcept
    {
        return mapping.isMapped() && mapping.size() == sizeof (Layout) ? static_cast<Layout*> (mapping.data()) : nullptr;
    }

    // How the last open ended, and whether this opener found the block fresh
    // and wrote its initial contents (for diagnostics and tests).
    platform::BlockOpenResult getOpenResult() const noexcept { return openResult; }
    bool initialisedHere() const noexcept { return initialised; }

    // The name the block was last opened under (empty before).
    const juce::String& getMappingName() const noexcept { return mappingName; }

    // When it was last opened or tried (millisecond counter).
    std::uint32_t getLastAttemptMs() const noexcept { return lastAttemptMs; }

private:
    platform::SharedMemoryBlock mapping;
    platform::BlockOpenResult openResult = platform::BlockOpenResult::notOpened;
    platform::BlockOpenResult lostResult = platform::BlockOpenResult::notOpened;
    bool initialised = false;
    juce::String mappingName;
    juce::String initName;
    std::uint32_t lastAttemptMs = 0; // when the block was last opened or tried

    template <typename Layout>
    friend void openNamedBlock (SharedBlock&, const juce::String&, const juce::String&, bool);
    template <typename Layout>
    friend BlockRenewal renewIfReplaced (SharedBlock&, SharedBlock&);
};

// The seven openers. Each takes the mapping base name and the init-mutex name,
// both with the caller's suffix already appended (block_names.h), creates or
// opens the block, and under the init mutex initialises a fresh block (all
// zero apart from its initial entries, then version and magic) or checks an
// existing one: a block whose magic or version differ, including one left
// half-written, is unusable.
void openConnectTest (SharedBlock& block, const juce::String& baseName, const juce::String& initName);
void openDisconnect (SharedBlock& block, const juce::String& baseName, const juce::String& initName);
void openDiscoveryRetirement (SharedBlock& block, const juce::String& baseName, const juce::String& initName);
void openModelLink (SharedBlock& block, const juce::String& baseName, const juce::String& initName);
void openConsoleToneTest (SharedBlock& block, const juce::String& baseName, const juce::String& initName);
void openConsoleCompareTest (SharedBlock& block, const juce::String& baseName, const juce::String& initName);

// Maps nothing when hasConsole is false (console 0 has no telemetry block).
void openPsuTestTelemetry (SharedBlock& block, const juce::String& baseName, const juce::String& initName, bool hasConsole);

// Any of the above by layout type, for generic code and tests.
template <typename Layout>
void openBlock (SharedBlock& block, const juce::String& baseName, const juce::String& initName);

//==============================================================================
// Message thread only. When the file `block` holds is no longer the one at
// its name (another process removed or replaced it), opens the name again
// under the usual rules, as the block's own kind: a fresh block is created
// and initialised, an existing one checked. On success the new block takes
// `block`'s place and the old one is handed over in `left`, still mapped,
// for the caller to close once nothing can be reading it. When the name
// cannot be opened (a damaged header, another size, a file others may read,
// a foreign owner, a symbolic link) the old block stays where it is: the
// instances that still hold it keep meeting there, and it is lost
// (isLostAtItsName, reported once on the standard error stream) until the
// name can be opened or leads back to it.
//
// A block that could not be opened at all (when it was first asked for, or
// since) is tried again, at most once per maintenance period so that the
// editors' ticks do not turn it into a busy loop: `opened` once it opens.
template <typename Layout>
BlockRenewal renewIfReplaced (SharedBlock& block, SharedBlock& left);

// Whether a block that is not mapped was asked for and its last attempt is a
// maintenance period old, so that it may be tried again at `now`.
bool isDueForAnotherTry (const SharedBlock& block, std::uint32_t now) noexcept;

//==============================================================================
// A block is damaged when it exists under its name, held by other instances,
// but its header does not read its layout: it was refused when opened, or its
// magic or version changed since. A live block is never initialised again
// under its holders (they may be of another layout), so it stays unusable to
// new openers until every holder has closed it; all this instance can do is
// say so. The first time a process finds a block damaged, one line goes to
// the standard error stream.
//
// A block lost at its name (above), and one that could not be opened at all,
// count as damaged too, and are reported in the same way, with what kept
// them from being opened.
//
// Each report is made once per fault: while it lasts, however often the
// block is tried again; a block of that name opening again ends the fault,
// and a later one is reported anew.
void reportDamagedBlock (const juce::String& mappingName) noexcept;
void reportLostBlock (const juce::String& mappingName, platform::BlockOpenResult result) noexcept;
void reportUnopenedBlock (const juce::String& mappingName, platform::BlockOpenResult result) noexcept;

// Whether an opening failed for good: the name is there but cannot be opened
// (as opposed to another process only holding the init lock too long).
bool isOpeningFailure (platform::BlockOpenResult result) noexcept;

template <typename Layout>
bool isBlockDamaged (const SharedBlock& block) noexcept
{
    if (block.isLostAtItsName())
    {
        // A damaged header at the name was reported when it was opened.
        if (block.getLostResult() == platform::BlockOpenResult::rejected)
            reportDamagedBlock (block.getMappingName());
        else
            reportLostBlock (block.getMappingName(), block.getLostResult());

        return true;
    }

    if (! block.isMapped() && block.getOpenResult() != platform::BlockOpenResult::rejected
        && isOpeningFailure (block.getOpenResult()))
    {
        reportUnopenedBlock (block.getMappingName(), block.getOpenResult());
        return true;
    }

    bool damaged = block.getOpenResult() == platform::BlockOpenResult::rejected;

    if (const auto* layout = block.as<Layout>())
        damaged = loadWord (layout->header.magic) != Layout::expectedMagic
               || loadWord (layout->header.version) != Layout::expectedVersion;

    if (damaged)
        reportDamagedBlock (block.getMappingName());

    return damaged;
}
} // namespace velmor::console
