#pragma once

#include "layouts.h"
#include "liveness.h"
#include "owner_tokens.h"
#include "velmor/console/timing.h"

#include <cstdint>

namespace velmor::console
{
// The inter-process spin lock over the four directory blocks (a scoped guard),
// kept in the lock word of the ConnectTestBlock. It holds (process id << 32)
// + 1 while held, the same value for every instance of a process, so it is
// not re-entrant and one instance waits for another of its own process like
// any other contender. A holder that died leaves its value behind until the
// next contender finds the process dead and takes the lock over.
//
// Bounded: a contender gives up after its timeout (5 ms at every site in the
// system), and after such a timeout every acquisition in this module makes a
// single attempt for one second, so a stuck lock costs each caller one
// compare-and-swap.
//
// On acquisition, directory entries retired by owners that could not get the
// lock are cleared (retirement.h).
class DirectoryLock
{
public:
    DirectoryLock (ConnectTestBlock* directory,
                   DiscoveryRetirementBlock* retirement,
                   int timeoutMs = timing::directoryLockTimeoutMs) noexcept;
    ~DirectoryLock();

    DirectoryLock (const DirectoryLock&) = delete;
    DirectoryLock& operator= (const DirectoryLock&) = delete;

    bool acquired() const noexcept { return isAcquired; }

    // Liveness answers for the operation done under this lock: each process
    // is asked about once, however many entries name it, so a scan of the
    // directory stays well within the lock's short hold.
    LivenessCache& liveness() noexcept { return livenessAnswers; }

    // What the acquisition did (diagnostics and tests).
    int attempts() const noexcept { return attemptCount; }
    bool wasSingleAttempt() const noexcept { return singleAttempt; }
    bool tookOverFromDeadHolder() const noexcept { return tookOver; }

    // Releases early (the destructor does it otherwise).
    void release() noexcept;

    static constexpr std::uint64_t lockValueFor (ProcessId processId) noexcept
    {
        return (static_cast<std::uint64_t> (processId) << 32) + 1;
    }

    // Whether a lock word's value is one a holder writes (see lockValueFor).
    static constexpr bool isLockValue (std::uint64_t value) noexcept
    {
        return (value & 0xffffffffu) == 1 && (value >> 32) != 0;
    }

    // Ends this module's single-attempt window at once, as if no acquisition
    // had ever timed out. For tests that need a known starting point.
    static void forgetLastTimeout() noexcept;

private:
    ConnectTestBlock* directory;
    std::uint64_t lockValue;
    bool isAcquired = false;
    bool singleAttempt = false;
    bool tookOver = false;
    int attemptCount = 0;
    LivenessCache livenessAnswers;

    void acquire (DiscoveryRetirementBlock* retirement, int timeoutMs) noexcept;
};
} // namespace velmor::console
