#include "directory_maintenance.h"

#include "velmor/console/timing.h"

#include <mutex>

namespace velmor::console
{
namespace
{
// Per plug-in module: the library is linked into each module with hidden
// visibility, so a process running both plug-ins has two of these.
std::mutex& instanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::weak_ptr<DirectoryMaintenance>& liveInstance()
{
    static std::weak_ptr<DirectoryMaintenance> instance;
    return instance;
}
} // namespace

std::shared_ptr<DirectoryMaintenance> DirectoryMaintenance::acquire()
{
    const std::lock_guard<std::mutex> guard (instanceMutex());

    if (auto running = liveInstance().lock())
        return running;

    std::shared_ptr<DirectoryMaintenance> created (new DirectoryMaintenance());
    liveInstance() = created;
    created->startThread (juce::Thread::Priority::low);
    return created;
}

bool DirectoryMaintenance::isAlive()
{
    const std::lock_guard<std::mutex> guard (instanceMutex());
    return ! liveInstance().expired();
}

DirectoryMaintenance::DirectoryMaintenance()
    : juce::Thread ("PRE BUS console maintenance")
{
}

DirectoryMaintenance::~DirectoryMaintenance()
{
    stopThread (-1);

    // Pairs with the release at the end of run(); the compare link then
    // closes with the members.
    [[maybe_unused]] const bool ended = finished.load (std::memory_order_acquire);
}

void DirectoryMaintenance::run()
{
    while (! threadShouldExit())
    {
        // Its block followed to a replacement at the name (only one that
        // can be opened there), or tried again when it could not be opened.
        if (! compare->isMapped() || ! compare->isStillAtItsName())
            if (auto reopened = std::make_unique<CompareLink> (false, 0); reopened->isMapped() || ! compare->isMapped())
                compare = std::move (reopened);

        compare->sweepDeadEntries (timing::millisecondCounter());
        sweeps.fetch_add (1);
        wait (timing::maintenancePeriodMs);
    }

    finished.store (true, std::memory_order_release);
}
} // namespace velmor::console
