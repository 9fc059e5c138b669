#pragma once

#include "compare_link.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace velmor::console
{
// Sweeps the compare entries of dead processes every 200 ms, so that a mix
// bus killed in ORIGINAL stops holding its console there within a fraction
// of a second, and takes back entries left "being claimed" by a process
// killed mid-claim. It sweeps the block now at the compare block's name,
// following a replacement of its file as the instances do. One thread per process and plug-in module, alive while
// any instance of the module is in a console: every membership of a console
// holds a reference, and the last one to go stops the thread.
class DirectoryMaintenance : public juce::Thread
{
public:
    // The running instance, or a new one (whose thread starts at once, at
    // low priority) when none is alive.
    static std::shared_ptr<DirectoryMaintenance> acquire();

    // Whether an instance is alive in this module (tests and diagnostics).
    static bool isAlive();

    // Stops the thread, waiting for it without limit, then closes the link.
    ~DirectoryMaintenance() override;

    void run() override;

    // Sweeps completed so far.
    int getSweepCount() const noexcept { return sweeps.load(); }

private:
    DirectoryMaintenance();

    // The block only, no entry; opened again (on this thread) when another
    // process removed or replaced the block's file.
    std::unique_ptr<CompareLink> compare = std::make_unique<CompareLink> (false, 0);
    std::atomic<int> sweeps { 0 };

    // Set as the last act of run(). Read after the thread has stopped, it
    // orders everything run() did before the destruction of this object for
    // every observer, a thread sanitizer included (the thread library's own
    // bookkeeping is not visible to it).
    std::atomic<bool> finished { false };
};
} // namespace velmor::console
