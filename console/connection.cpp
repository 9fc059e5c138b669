#include "velmor/console/connection.h"

#include "shared_block/block_names.h"
#include "connection_links.h"
#include "shared_block/owner_tokens.h"
#include "shared_block/shared_words.h"

namespace velmor::console
{
Connection::Connection (bool isBusInstance, const juce::String& nameSuffix)
    : bus (isBusInstance),
      token (makeOwnerToken()),
      links (std::make_unique<Links> (isBusInstance, nameSuffix))
{
    openConnectTest (links->connectTest, baseNameWithSuffix<ConnectTestBlock> (nameSuffix), initNameWithSuffix<ConnectTestBlock> (nameSuffix));
    openDisconnect (links->disconnect, baseNameWithSuffix<DisconnectBlock> (nameSuffix), initNameWithSuffix<DisconnectBlock> (nameSuffix));
    openDiscoveryRetirement (links->discoveryRetirement, baseNameWithSuffix<DiscoveryRetirementBlock> (nameSuffix),
                             initNameWithSuffix<DiscoveryRetirementBlock> (nameSuffix));
    openModelLink (links->modelLink, baseNameWithSuffix<ModelLinkBlock> (nameSuffix), initNameWithSuffix<ModelLinkBlock> (nameSuffix));

    // Listed at once, as "Unnamed PRE" or "BUS" until the host names the track.
    publishEntry (0, {});
    // The first membership: console 0, generation 1, holding no entries.
    joinConsole (0);
}

Connection::~Connection()
{
    // The owner has stopped its audio thread and left its entries inactive.
    {
        const std::lock_guard<std::mutex> guard (mutex);
        links->memberships.clear();
    }

    // The mix bus's tone entry goes with its console entries, before the
    // directory work, which may wait for the directory lock.
    links->tone.close();
    closeDirectory();
}

bool Connection::hasModelLinkBlock() const noexcept
{
    return modelLinkView() != nullptr;
}

bool Connection::hasToneEntry() const noexcept
{
    return links->tone.hasEntry();
}

AudioSide& Connection::audioSide() noexcept
{
    return links->audio;
}

ConnectTestBlock* Connection::directoryView() const noexcept
{
    return links->connectTest.as<ConnectTestBlock>();
}

DisconnectBlock* Connection::disconnectView() const noexcept
{
    return links->disconnect.as<DisconnectBlock>();
}

DiscoveryRetirementBlock* Connection::retirementView() const noexcept
{
    return links->discoveryRetirement.as<DiscoveryRetirementBlock>();
}

ModelLinkBlock* Connection::modelLinkView() const noexcept
{
    return links->modelLink.as<ModelLinkBlock>();
}

bool Connection::joinConsole (std::uint64_t newConsoleId)
{
    const std::lock_guard<std::mutex> guard (mutex);
    const auto joined = links->memberships.join (newConsoleId);

    if (! joined.changed)
        return joined.ok;

    consoleId.store (newConsoleId);
    links->tone.setConsoleId (newConsoleId);
    publishEntry (newConsoleId, name);
    pruneMemberships();
    return joined.ok;
}

void Connection::maintain()
{
    const std::lock_guard<std::mutex> guard (mutex);

    // Blocks whose files were replaced, and blocks that could not be opened,
    // first: the steps below then work in the blocks everyone who opens the
    // names from now on meets in.
    renewReplacedDirectory();

    links->tone.renewIfReplaced();

    if (const auto upkeep = links->memberships.maintain(); upkeep != ConsoleMemberships::Upkeep::none)
    {
        // The console is joined again with fresh entries, or at the blocks
        // now at the names; the audio thread moves to the new membership at
        // its next block. Spaced out, since a console that cannot be joined
        // (all entries taken, a damaged block, names that cannot be opened)
        // stays so for a while and the editors call this every 33 ms.
        const auto now = timing::millisecondCounter();

        if (! rejoinedBefore || timing::ageMs (now, lastRejoinMs) >= static_cast<std::uint32_t> (timing::maintenancePeriodMs))
        {
            rejoinedBefore = true;
            lastRejoinMs = now;

            if (upkeep == ConsoleMemberships::Upkeep::renew)
                links->memberships.renew();
            else
                links->memberships.join (consoleId.load());
        }
    }

    publishEntry (consoleId.load(), name);
    links->tone.sweepDeadEntries();

    if (bus)
        links->tone.maintain();

    pruneMemberships();
    findDamagedBlock();
}

void Connection::setDisplayName (const juce::String& newName)
{
    const std::lock_guard<std::mutex> guard (mutex);
    name = newName;
    publishEntry (consoleId.load(), name);
}

juce::String Connection::getDisplayName() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return name;
}

int Connection::findOwnIndex (ConnectTestBlock& directory) const noexcept
{
    for (int i = 0; i < directoryCapacity; ++i)
        if (loadWord (directory.entries[i].ownerToken) == token)
            return i;

    return -1;
}

DisconnectEntry* Connection::ownDisconnectEntry (int index) const noexcept
{
    auto* block = disconnectView();

    if (block == nullptr || index < 0 || index >= directoryCapacity)
        return nullptr;

    auto& entry = block->entries[index];
    return loadWord (entry.ownerToken) == token ? &entry : nullptr;
}

ModelLinkEntry* Connection::ownModelLinkEntry (int index) const noexcept
{
    auto* block = modelLinkView();

    if (block == nullptr || index < 0 || index >= directoryCapacity)
        return nullptr;

    auto& entry = block->entries[index];
    return loadWord (entry.ownerToken) == token ? &entry : nullptr;
}
} // namespace velmor::console
