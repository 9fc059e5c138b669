#pragma once

// Proof that a stretch of code takes no lock: the test binary is linked with
// the thread library's lock and wait entry points wrapped (see
// tests/console/CMakeLists.txt), and every call made on a thread while it is
// watched is counted. Covers std::mutex, std::shared_mutex,
// std::condition_variable, juce::CriticalSection and juce::WaitableEvent, and
// anything else built on the pthread mutex, rwlock, condition, spin-lock and
// semaphore calls, in this binary's own code and its static libraries.

namespace velmor::testing
{
// Starts or stops watching the calling thread.
void watchLocksOnThisThread (bool watched) noexcept;

// Lock and wait calls made by watched threads since the program started.
long locksTakenWhileWatched() noexcept;

// Watches the calling thread for its lifetime.
class LockWatch
{
public:
    LockWatch() noexcept { watchLocksOnThisThread (true); }
    ~LockWatch() { watchLocksOnThisThread (false); }

    LockWatch (const LockWatch&) = delete;
    LockWatch& operator= (const LockWatch&) = delete;
};
} // namespace velmor::testing
