// The console directory: publishing and removing this instance's entry, and
// the mix bus's listing of channel strips.

#include "velmor/console/connection.h"

#include "connection_links.h"
#include "shared_block/directory_lock.h"
#include "shared_block/directory_queries.h"
#include "shared_block/owner_tokens.h"
#include "shared_block/peer_text.h"
#include "shared_block/retirement.h"
#include "shared_block/shared_words.h"

namespace velmor::console
{
namespace
{
const char* fallbackName (bool isBus) noexcept
{
    return isBus ? "BUS" : "Unnamed PRE";
}
} // namespace

void Connection::publishEntry (std::uint64_t newConsoleId, const juce::String& displayName)
{
    auto* directory = directoryView();
    auto* retirement = retirementView();

    if (directory == nullptr || retirement == nullptr)
        return;

    DirectoryLock lock (directory, retirement);

    if (! lock.acquired())
        return; // the next maintain publishes again

    int index = findOwnIndex (*directory);
    const bool freshSlot = index < 0;

    if (freshSlot)
    {
        for (int i = 0; i < directoryCapacity && index < 0; ++i)
            if (loadWord (directory->entries[i].ownerToken) == freeToken)
                index = i;

        if (index < 0)
            return; // the directory is full: this instance stays unlisted
    }

    // Only the own slot carries this token: any other entry that does was
    // written by someone else and would list this instance twice.
    for (int i = 0; i < directoryCapacity; ++i)
        if (i != index && loadWord (directory->entries[i].ownerToken) == token)
            clearDirectoryEntry (directory->entries[i]);

    hasEntry.store (true);
    auto& entry = directory->entries[index];
    const bool consoleChanged = newConsoleId != entry.consoleId;

    // A mix bus's MODEL LINK belongs to its console. A slot taken afresh says
    // nothing about the console the instance was in before (its entry may
    // have been lost to a full directory), so that is judged by what it last
    // published.
    const bool ownConsoleChanged = freshSlot ? newConsoleId != publishedConsoleId : consoleChanged;

    if (auto* disconnects = disconnectView())
    {
        auto& request = disconnects->entries[index];

        if (loadWord (request.ownerToken) != token || consoleChanged)
        {
            request.requestBusToken = 0;
            request.requestConsoleId = 0;
            storeWord (request.ownerToken, token);
        }
    }

    if (auto* models = modelLinkView())
    {
        auto& link = models->entries[index];

        if (loadWord (link.ownerToken) != token || consoleChanged)
        {
            link.requestBusToken = 0;
            link.requestConsoleId = 0;
            link.modelIndex = -1;
            link.requestedModel = -1;
            link.protectCommand = -1;
            link.modelProtected = 0;
            link.modelLinkEnabled = 0;
            storeWord (link.ownerToken, token);

            if (bus && ownConsoleChanged)
                modelLinkEnabled.store (false);
        }

        link.modelIndex = modelIndex.load();
        link.modelProtected = modelProtected.load() ? 1 : 0;
        link.modelLinkEnabled = modelLinkEnabled.load() ? 1 : 0;
    }

    // A connect request was meant for the previous owner or console.
    if (consoleChanged || freshSlot)
        entry.connectRequest = 0;

    entry.isBus = bus ? 1 : 0;
    entry.consoleId = newConsoleId;
    encodeFieldText (displayName.isNotEmpty() ? displayName : juce::String (fallbackName (bus)), entry.name);
    storeWord (entry.ownerToken, token);
    publishedConsoleId = newConsoleId;
}

void Connection::removeEntryFrom (ConnectTestBlock* directory, DiscoveryRetirementBlock* retirement)
{
    if (directory != nullptr)
    {
        DirectoryLock lock (directory, retirement);

        if (lock.acquired())
        {
            if (hasEntry.load())
                for (auto& entry : directory->entries)
                    if (loadWord (entry.ownerToken) == token)
                        clearDirectoryEntry (entry);
        }
        else if (hasEntry.load())
        {
            // The next holder of the lock removes the entry. With every
            // retirement slot taken it stays until a mix bus's listing finds
            // this process gone.
            postRetirement (retirement, token);
        }
    }

    hasEntry.store (false);
}

void Connection::renewReplacedDirectory()
{
    // Only the message thread reads these blocks, so the old ones can go as
    // soon as this is done with them.
    SharedBlock oldDirectory, oldRetirement;
    const bool directoryRenewed = renewIfReplaced<ConnectTestBlock> (links->connectTest, oldDirectory) == BlockRenewal::renewed;
    const bool retirementRenewed = renewIfReplaced<DiscoveryRetirementBlock> (links->discoveryRetirement, oldRetirement) == BlockRenewal::renewed;

    // This instance leaves the old directory as when it closes, so that the
    // instances still meeting there stop listing it; the next publishEntry
    // lists it in the new one. Retirements posted there belong to the old
    // retirement block, or to none when that one is still at its name.
    if (directoryRenewed)
        removeEntryFrom (oldDirectory.as<ConnectTestBlock>(),
                         retirementRenewed ? oldRetirement.as<DiscoveryRetirementBlock>() : nullptr);

    // A directory opened only now lists this instance at the next
    // publishEntry. The parallel entries start afresh in a new block, since
    // publishEntry finds them not carrying this token.
    SharedBlock oldParallel;
    renewIfReplaced<DisconnectBlock> (links->disconnect, oldParallel);
    oldParallel.close();
    renewIfReplaced<ModelLinkBlock> (links->modelLink, oldParallel);
}

void Connection::closeDirectory()
{
    removeEntryFrom (directoryView(), retirementView());

    // The parallel entries stay as they are: the next owner of the index
    // starts them afresh.
    links->modelLink.close();
    links->discoveryRetirement.close();
    links->disconnect.close();
    links->connectTest.close();
}

std::vector<ConsolePreEntry> Connection::listConsolePres()
{
    std::vector<ConsolePreEntry> rows;
    auto* directory = directoryView();

    if (directory == nullptr)
        return rows;

    DirectoryLock lock (directory, retirementView());

    if (! lock.acquired())
        return rows;

    auto* disconnects = disconnectView();
    auto* models = modelLinkView();

    for (int i = 0; i < directoryCapacity; ++i)
    {
        auto& entry = directory->entries[i];
        const auto owner = loadWord (entry.ownerToken);

        if (owner == freeToken)
            continue;

        // This is how the entries of processes that have ended disappear.
        if (! lock.liveness().isAlive (tokenProcessId (owner)))
        {
            clearDirectoryEntry (entry);
            continue;
        }

        if (entry.isBus != 0)
            continue;

        ConsolePreEntry row;
        row.token = owner;
        row.consoleId = entry.consoleId;
        row.name = decodePeerText (entry.name);
        row.disconnectReady = disconnects != nullptr && loadWord (disconnects->entries[i].ownerToken) == owner;

        if (models != nullptr && loadWord (models->entries[i].ownerToken) == owner)
        {
            const auto& link = models->entries[i];
            const int model = link.modelIndex;
            const int command = link.protectCommand;

            row.hasModelLink = true;
            row.model = isModelNumber (model) ? model : -1;
            // A pending hold or release shows as the state it will produce.
            row.modelProtected = isProtectCommand (command) ? command != 0 : link.modelProtected != 0;
        }

        rows.push_back (row);
    }

    return rows;
}

//==============================================================================
bool isUniqueLiveBus (ConnectTestBlock& directory, std::uint64_t busToken, std::uint64_t consoleId,
                      LivenessCache& liveness) noexcept
{
    if (! isOwnerToken (busToken) || consoleId == 0)
        return false;

    int count = 0;
    std::uint64_t found = freeToken;

    for (auto& entry : directory.entries)
    {
        const auto owner = loadWord (entry.ownerToken);

        if (! isOwnerToken (owner) || entry.isBus == 0 || entry.consoleId != consoleId
            || ! liveness.isAlive (tokenProcessId (owner)))
            continue;

        if (++count > 1)
            return false;

        found = owner;
    }

    return count == 1 && found == busToken;
}

std::uint64_t findModelLinkBus (ConnectTestBlock& directory, ModelLinkBlock* modelLinks,
                                std::uint64_t consoleId, LivenessCache& liveness) noexcept
{
    if (modelLinks == nullptr || consoleId == 0)
        return freeToken;

    for (int j = 0; j < directoryCapacity; ++j)
    {
        auto& entry = directory.entries[j];
        const auto owner = loadWord (entry.ownerToken);

        if (! isOwnerToken (owner) || entry.isBus == 0 || entry.consoleId != consoleId)
            continue;

        auto& link = modelLinks->entries[j];

        if (loadWord (link.ownerToken) == owner && link.modelLinkEnabled != 0
            && isUniqueLiveBus (directory, owner, consoleId, liveness))
            return owner;
    }

    return freeToken;
}
} // namespace velmor::console
