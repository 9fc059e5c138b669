// The Connection's consoles: memberships, the compare exchange as the
// message thread sees it, and the mix bus's tone.

#include "velmor/console/connection.h"

#include "connection_links.h"

namespace velmor::console
{
bool Connection::isConsoleAvailable() const
{
    // Taking the Connection mutex keeps maintain and joinConsole from replacing or pruning the
    // current membership during the read.
    const std::lock_guard<std::mutex> guard (mutex);
    return links->memberships.isCurrentOk();
}

bool Connection::isLinkDamaged() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return findDamagedBlock();
}

bool Connection::findDamagedBlock() const noexcept
{
    // Every check runs, with the earlier result or-ed in after each call, so each damaged block
    // gets its report, not only the first.
    bool damaged = isBlockDamaged<ConnectTestBlock> (links->connectTest);
    damaged = isBlockDamaged<DisconnectBlock> (links->disconnect) || damaged;
    damaged = isBlockDamaged<DiscoveryRetirementBlock> (links->discoveryRetirement) || damaged;
    damaged = isBlockDamaged<ModelLinkBlock> (links->modelLink) || damaged;
    damaged = links->tone.isDamaged() || damaged;

    // The current membership's blocks are checked only when there is one.
    if (const auto* membership = links->memberships.getCurrent())
    {
        damaged = membership->compare.isDamaged() || damaged;
        damaged = membership->telemetry.isDamaged() || damaged;
    }

    return damaged;
}

void Connection::pruneMemberships()
{
    // Runs with the mutex already held, by joinConsole and maintain.
    links->memberships.prune();
}

bool Connection::setCompareState (bool original)
{
    const std::lock_guard<std::mutex> guard (mutex);
    auto* membership = links->memberships.getCurrent();

    // Only a mix bus that still holds its own entry can switch its console.
    if (membership == nullptr || ! membership->compare.isBus() || ! membership->compare.hasEntry())
        return false;

    // Refused unless the console has exactly one bus. For a bus in any other console, getStatus
    // has already written processed.
    if (membership->compare.getStatus().busCount != 1)
        return false;

    membership->compare.writeState (original ? compareState::original : compareState::processed);
    membership->compare.heartbeat();
    return true;
}

CompareStatus Connection::getCompareStatus()
{
    const std::lock_guard<std::mutex> guard (mutex);
    auto* membership = links->memberships.getCurrent();
    return membership != nullptr ? membership->compare.getStatus() : CompareStatus {};
}

PreActivity Connection::getPreActivity()
{
    const std::lock_guard<std::mutex> guard (mutex);
    auto* membership = links->memberships.getCurrent();

    if (membership == nullptr)
        return {};

    // The status is read first, so settled strips are counted against the side the console is on
    // now.
    const auto status = membership->compare.getStatus();
    return membership->compare.getPreActivity (status, timing::millisecondCounter());
}

std::vector<ConsoleListItem> Connection::listConsoles()
{
    const std::lock_guard<std::mutex> guard (mutex);
    auto* membership = links->memberships.getCurrent();
    return membership != nullptr ? membership->compare.listConsoles() : std::vector<ConsoleListItem> {};
}

void Connection::setTone (float preDriveDb, float aliveAmount) noexcept
{
    // Takes no mutex; the call goes straight to the tone link.
    links->tone.setTone (preDriveDb, aliveAmount);
}
} // namespace velmor::console
