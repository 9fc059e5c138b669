// MODEL LINK: a circuit change on one channel strip passed to the other
// channel strips of its console, when that console's one mix bus has MODEL
// LINK on; and the hold by which a channel strip keeps its own model.

#include "velmor/console/connection.h"

#include "shared_block/directory_lock.h"
#include "shared_block/directory_queries.h"
#include "shared_block/owner_tokens.h"
#include "shared_block/shared_words.h"

#include <algorithm>

namespace velmor::console
{
namespace
{
// Carries preamp models and model holds between instances through model-link entries that sit at
// the same index as their directory entries. Each method takes the directory lock and returns
// quietly without it, and finds its own entry through findOwnIndex and ownModelLinkEntry. Senders
// stamp a request with their mix bus token and the console. The receiving channel strip's
// applyModelLinkRequests checks both before applying anything, then clears the request. clampModel
// forces any number into 0..modelCount-1, so -1 becomes 0 and modelCount becomes modelCount-1.
int clampModel (int model) noexcept
{
    return std::clamp (model, 0, modelCount - 1);
}

// A pending hold command as read from an entry: 0 release, 1 hold, else none.
int pendingCommand (const ModelLinkEntry& link) noexcept
{
    // A value written by another process that is neither 0 nor 1 reads as -1, so callers can test
    // >= 0 for a pending command.
    const int command = link.protectCommand;
    return isProtectCommand (command) ? command : -1;
}
} // namespace

void Connection::storeModelIndex (int model) noexcept
{
    // Because of the clamp, modelIndex holds -1 only until the first store.
    modelIndex.store (clampModel (model));
}

void Connection::setModelIndex (int model)
{
    // The model is stored before the lock is tried, so the local value changes even when the
    // directory write is skipped.
    storeModelIndex (model);
    auto* directory = directoryView();

    if (directory == nullptr)
        return;

    DirectoryLock lock (directory, retirementView());

    if (! lock.acquired())
        return;

    // No own index or a foreign parallel entry gives null here, and then only the local value
    // changes.
    if (auto* link = ownModelLinkEntry (findOwnIndex (*directory)))
        link->modelIndex = modelIndex.load();
}

void Connection::setModelProtected (bool hold)
{
    modelProtected.store (hold);
    auto* directory = directoryView();

    if (directory == nullptr)
        return;

    DirectoryLock lock (directory, retirementView());

    if (! lock.acquired())
        return;

    if (auto* link = ownModelLinkEntry (findOwnIndex (*directory)))
    {
        // A pending model request or hold command from the mix bus is dropped, so it cannot
        // override the hold just chosen on this strip.
        link->modelProtected = hold ? 1 : 0;
        link->requestedModel = -1;
        link->protectCommand = -1;
    }
}

void Connection::broadcastModelChange()
{
    auto* directory = directoryView();
    auto* models = modelLinkView();

    if (bus || directory == nullptr || models == nullptr)
        return;

    DirectoryLock lock (directory, retirementView());

    if (! lock.acquired())
        return;

    const int index = findOwnIndex (*directory);
    auto* own = ownModelLinkEntry (index);

    if (own == nullptr)
        return;

    const int model = modelIndex.load();
    // Publishing the own model and dropping the own pending request keeps a request that arrived
    // earlier from being applied over this change.
    own->modelIndex = model;
    own->requestedModel = -1;

    const auto console = directory->entries[index].consoleId;

    // A channel strip that holds its model (or is about to) neither takes
    // nor passes on model changes.
    if (console == 0 || ! isModelNumber (model) || modelProtected.load() || pendingCommand (*own) >= 0)
        return;

    const auto linkBus = findModelLinkBus (*directory, models, console, lock.liveness());

    // freeToken means no mix bus of the console qualifies, so nothing is sent.
    if (linkBus == freeToken)
        return;

    for (int j = 0; j < directoryCapacity; ++j)
    {
        auto& entry = directory->entries[j];
        auto& link = models->entries[j];
        const auto owner = loadWord (entry.ownerToken);

        // The parallel entry must carry the same token as the directory entry, so a model-link
        // entry left by an earlier occupant of the slot is never written. Strips that hold their
        // model or have a hold command pending are skipped.
        if (isOwnerToken (owner) && owner != token && entry.isBus == 0 && entry.consoleId == console
            && loadWord (link.ownerToken) == owner && link.modelProtected == 0 && pendingCommand (link) < 0)
        {
            // A later broadcast overwrites an earlier one that has not been taken yet, so the last
            // change wins.
            link.requestedModel = model;
            link.requestBusToken = linkBus;
            link.requestConsoleId = console;
        }
    }
}

void Connection::applyModelLinkRequests (ModelLinkUpdate& update)
{
    auto* directory = directoryView();
    auto* models = modelLinkView();

    if (bus || directory == nullptr || models == nullptr)
        return;

    DirectoryLock lock (directory, retirementView());

    if (! lock.acquired())
        return;

    const int index = findOwnIndex (*directory);
    auto* own = ownModelLinkEntry (index);

    if (own == nullptr)
        return;

    const auto console = directory->entries[index].consoleId;
    const auto requestBus = own->requestBusToken;
    const int command = pendingCommand (*own);
    const int requestedModel = own->requestedModel;

    // A request stamped for a console the strip has since left, or from a bus that is no longer
    // the console's one live mix bus, is not authentic and is discarded below.
    const bool authentic = console != 0
                        && own->requestConsoleId == console
                        && isUniqueLiveBus (*directory, requestBus, console, lock.liveness());

    if (command >= 0 && authentic)
    {
        const bool hold = command != 0;

        // protectionChanged is set only on a real change; a hold sent to a strip that already
        // holds leaves it false.
        if (modelProtected.exchange (hold) != hold)
            update.protectionChanged = true;

        own->modelProtected = hold ? 1 : 0;
    }

    // A hold command wins over a model request posted with it, and a
    // channel strip that holds its model keeps it, whichever of its two
    // records of the hold says so.
    if (isModelNumber (requestedModel) && authentic && own->modelProtected == 0 && ! modelProtected.load()
        && command < 0 && requestBus == findModelLinkBus (*directory, models, console, lock.liveness()))
    {
        update.model = requestedModel;
        own->modelIndex = requestedModel;
        modelIndex.store (requestedModel);
    }

    // Cleared whether applied or not, so a rejected request is not read again on the next tick.
    own->requestedModel = -1;
    own->protectCommand = -1;
}

bool Connection::requestPreModelProtection (std::uint64_t preToken, std::uint64_t targetConsoleId, bool hold)
{
    auto* directory = directoryView();
    auto* models = modelLinkView();

    if (! bus || targetConsoleId == 0 || ! isOwnerToken (preToken) || directory == nullptr || models == nullptr)
        return false;

    DirectoryLock lock (directory, retirementView());

    if (! lock.acquired())
        return false;

    const int index = findOwnIndex (*directory);

    // Only the console's unique live mix bus, itself in that console, may send hold commands.
    if (ownModelLinkEntry (index) == nullptr || directory->entries[index].consoleId != targetConsoleId
        || ! isUniqueLiveBus (*directory, token, targetConsoleId, lock.liveness()))
        return false;

    bool written = false;

    for (int j = 0; j < directoryCapacity; ++j)
    {
        auto& entry = directory->entries[j];
        auto& link = models->entries[j];

        // The loop does not stop at a match; every slot carrying the token gets the command.
        if (loadWord (entry.ownerToken) == preToken && entry.isBus == 0 && entry.consoleId == targetConsoleId
            && loadWord (link.ownerToken) == preToken)
        {
            link.requestBusToken = token;
            link.requestConsoleId = targetConsoleId;
            link.protectCommand = hold ? 1 : 0;
            // Clearing the model request leaves the hold command alone in the entry.
            link.requestedModel = -1;
            written = true;
        }
    }

    return written;
}

bool Connection::setConsoleModelLink (bool enabled)
{
    auto* directory = directoryView();
    auto* models = modelLinkView();

    if (! bus || directory == nullptr || models == nullptr)
        return false;

    DirectoryLock lock (directory, retirementView());

    if (! lock.acquired())
        return false;

    const int index = findOwnIndex (*directory);
    auto* own = ownModelLinkEntry (index);

    if (own == nullptr)
        return false;

    const auto console = directory->entries[index].consoleId;

    if (console == 0 || ! isUniqueLiveBus (*directory, token, console, lock.liveness()))
        return false;

    // Changes in flight were sent under the old setting.
    if (enabled != (own->modelLinkEnabled != 0))
        for (int k = 0; k < directoryCapacity; ++k)
            if (directory->entries[k].consoleId == console)
                models->entries[k].requestedModel = -1;

    // The local flag follows only a successful write.
    own->modelLinkEnabled = enabled ? 1 : 0;
    modelLinkEnabled.store (enabled);
    return true;
}

void Connection::restoreConsoleModelLink (bool enabled)
{
    modelLinkEnabled.store (enabled);

    auto* directory = directoryView();
    auto* models = modelLinkView();

    if (! bus || directory == nullptr || models == nullptr)
        return;

    DirectoryLock lock (directory, retirementView());

    if (! lock.acquired())
        return; // the next publishEntry writes the flag

    const int index = findOwnIndex (*directory);
    auto* own = ownModelLinkEntry (index);

    if (own == nullptr)
        return;

    own->modelLinkEnabled = enabled ? 1 : 0;
    const auto console = directory->entries[index].consoleId;

    // Unlike setConsoleModelLink, requests are cleared even when the flag is unchanged, and there
    // is no check that this bus is the console's only one.
    for (int k = 0; k < directoryCapacity; ++k)
        if (directory->entries[k].consoleId == console)
            models->entries[k].requestedModel = -1;
}
} // namespace velmor::console
