// Connect and disconnect requests: a mix bus asks channel strips to join or
// leave its console; each channel strip takes its own requests on its timer
// and honours only those it can trust.

#include "velmor/console/connection.h"

#include "shared_block/directory_lock.h"
#include "shared_block/directory_queries.h"
#include "shared_block/owner_tokens.h"
#include "shared_block/shared_words.h"

namespace velmor::console
{
int Connection::sendConnectRequests (std::uint64_t targetConsoleId, const TokenSet& selectedPres)
{
    auto* directory = directoryView();

    if (! bus || targetConsoleId == 0 || directory == nullptr)
        return 0;

    DirectoryLock lock (directory, retirementView());

    if (! lock.acquired())
        return 0;

    int written = 0;

    // A channel strip already in some console is never asked.
    for (auto& entry : directory->entries)
    {
        const auto owner = loadWord (entry.ownerToken);

        if (isOwnerToken (owner) && entry.isBus == 0 && entry.consoleId == 0
            && selectedPres.count (owner) != 0 && lock.liveness().isAlive (tokenProcessId (owner)))
        {
            entry.connectRequest = targetConsoleId;
            ++written;
        }
    }

    return written;
}

int Connection::sendDisconnectRequests (std::uint64_t targetConsoleId, const TokenSet& selectedPres)
{
    auto* directory = directoryView();
    auto* disconnects = disconnectView();

    if (! bus || targetConsoleId == 0 || directory == nullptr || disconnects == nullptr)
        return 0;

    DirectoryLock lock (directory, retirementView());

    if (! lock.acquired() || ! isUniqueLiveBus (*directory, token, targetConsoleId, lock.liveness()))
        return 0;

    int written = 0;

    for (int i = 0; i < directoryCapacity; ++i)
    {
        auto& entry = directory->entries[i];
        auto& request = disconnects->entries[i];
        const auto owner = loadWord (entry.ownerToken);

        if (isOwnerToken (owner) && entry.isBus == 0 && entry.consoleId == targetConsoleId
            && loadWord (request.ownerToken) == owner && selectedPres.count (owner) != 0
            && lock.liveness().isAlive (tokenProcessId (owner)))
        {
            request.requestBusToken = token;
            request.requestConsoleId = targetConsoleId;
            ++written;
        }
    }

    return written;
}

bool Connection::takeDisconnectRequest (std::uint64_t currentConsoleId)
{
    auto* directory = directoryView();

    if (directory == nullptr)
        return false;

    DirectoryLock lock (directory, retirementView());

    if (! lock.acquired())
        return false;

    const int index = findOwnIndex (*directory);
    auto* request = ownDisconnectEntry (index);

    if (request == nullptr)
        return false;

    const auto busToken = request->requestBusToken;
    const auto requestConsole = request->requestConsoleId;
    request->requestBusToken = 0;
    request->requestConsoleId = 0;

    // Only the one live mix bus of the console this instance is in may send
    // it away; anything else is dropped.
    return currentConsoleId != 0
        && requestConsole == currentConsoleId
        && directory->entries[index].consoleId == currentConsoleId
        && isUniqueLiveBus (*directory, busToken, requestConsole, lock.liveness());
}

std::uint64_t Connection::takeConnectRequest()
{
    auto* directory = directoryView();

    if (directory == nullptr)
        return 0;

    DirectoryLock lock (directory, retirementView());

    if (! lock.acquired())
        return 0;

    const int index = findOwnIndex (*directory);

    if (index < 0)
        return 0;

    auto& entry = directory->entries[index];
    const auto offered = entry.connectRequest;
    entry.connectRequest = 0;

    // A channel strip already in a console discards the offer.
    return entry.consoleId == 0 ? offered : 0;
}
} // namespace velmor::console
