#include "directory_lock.h"

#include "retirement.h"
#include "shared_words.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace velmor::console
{
namespace
{
using Clock = std::chrono::steady_clock;

// Steady-clock time (in the clock's ticks) of the last acquisition in this
// module that waited its whole timeout in vain. Read and written by the
// message threads of every instance of this module, hence atomic; "never"
// is its own value, so that a steady clock that starts near zero (at boot)
// does not look like a recent timeout.
constexpr Clock::rep neverTimedOut = std::numeric_limits<Clock::rep>::min();
std::atomic<Clock::rep> lastLockTimeout { neverTimedOut };

constexpr auto singleAttemptWindow = std::chrono::milliseconds (timing::singleAttemptWindowMs);

bool isWithinSingleAttemptWindow (Clock::time_point start) noexcept
{
    const auto last = lastLockTimeout.load (std::memory_order_relaxed);

    if (last == neverTimedOut)
        return false;

    return start - Clock::time_point (Clock::duration (last)) < singleAttemptWindow;
}
} // namespace

DirectoryLock::DirectoryLock (ConnectTestBlock* directoryView,
                              DiscoveryRetirementBlock* retirement,
                              int timeoutMs) noexcept
    : directory (directoryView),
      lockValue (lockValueFor (currentProcessId()))
{
    acquire (retirement, timeoutMs);
}

DirectoryLock::~DirectoryLock()
{
    release();
}

void DirectoryLock::acquire (DiscoveryRetirementBlock* retirement, int timeoutMs) noexcept
{
    if (directory == nullptr)
        return;

    const auto start = Clock::now();
    singleAttempt = isWithinSingleAttemptWindow (start);
    const auto deadline = singleAttempt ? start : start + std::chrono::milliseconds (timeoutMs > 0 ? timeoutMs : 0);

    auto& lockWord = directory->lockWord;

    for (;;)
    {
        ++attemptCount;
        std::uint64_t found = 0;

        if (compareExchangeWord (lockWord, found, lockValue))
        {
            isAcquired = true;
            break;
        }

        // A holder that no longer runs will never release: take it over,
        // unless the word changed meanwhile. Asked afresh on every attempt
        // (not from the operation's cache): a holder that dies while we wait
        // is taken over at once instead of costing a timeout. A word that is
        // no holder's lock value at all (written by something else) is taken
        // over the same way, or it would block every process for as long as
        // the process its high half names runs.
        if ((! isLockValue (found) || ! isProcessAlive (tokenProcessId (found)))
            && compareExchangeWord (lockWord, found, lockValue))
        {
            isAcquired = true;
            tookOver = true;
            break;
        }

        if (Clock::now() >= deadline)
            break;

        std::this_thread::yield();
    }

    if (isAcquired)
    {
        if (retirement != nullptr)
            drainRetirements (*directory, *retirement);
    }
    else if (! singleAttempt)
    {
        lastLockTimeout.store (Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    }
}

void DirectoryLock::release() noexcept
{
    if (! isAcquired)
        return;

    isAcquired = false;

    // Only from our own value: if the lock was taken over meanwhile (we were
    // wrongly judged dead), it now belongs to someone else and stays theirs.
    auto expected = lockValue;
    compareExchangeWord (directory->lockWord, expected, std::uint64_t { 0 }, std::memory_order_release);
}

void DirectoryLock::forgetLastTimeout() noexcept
{
    lastLockTimeout.store (neverTimedOut, std::memory_order_relaxed);
}
} // namespace velmor::console
