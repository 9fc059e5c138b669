#pragma once

#include <string>
#include <string_view>

namespace velmor::platform
{
// A named inter-process mutex held for a short initialisation, acquired with
// a bounded wait (a scoped guard). A holder that died while holding it leaves
// it free: an abandoned lock counts as acquired by the next waiter.
//
// On Windows it is a named mutex (CreateMutexW, WaitForSingleObject; an
// abandoned mutex counts as acquired). On POSIX systems it is an exclusive flock on a file in the session
// namespace. flock belongs to the open file description, and every
// acquisition opens the file anew, so two threads of one process exclude each
// other just as two processes do.
class NamedInitLock
{
public:
    // Tries for up to waitMs milliseconds (at least one attempt).
    NamedInitLock (std::string_view name, int waitMs);
    ~NamedInitLock();

    NamedInitLock (const NamedInitLock&) = delete;
    NamedInitLock& operator= (const NamedInitLock&) = delete;

#ifdef _WIN32
    bool isHeld() const noexcept { return mutex != nullptr; }
#else
    bool isHeld() const noexcept { return descriptor >= 0; }
#endif

    // Why the lock is not held: empty when it is, else a message.
    const std::string& getError() const noexcept { return error; }
    bool timedOut() const noexcept { return waitTimedOut; }

    // Releases the lock and removes its file, for a holder that has finished
    // and knows nothing is left for the lock to guard (on Windows the system
    // frees the mutex with its last handle: a plain release). The file goes while
    // still held: later acquirers make a new one, and waiters on the old one
    // notice it is gone and move on to the new one. (A new file can be
    // locked the moment the old one is unlinked, so this must come last.)
    void releaseRemovingFile() noexcept;

    // Releases early (the destructor does it otherwise).
    void release() noexcept;

private:
#ifdef _WIN32
    void* mutex = nullptr; // held when not null
#else
    int descriptor = -1;
    std::string path;
#endif
    std::string error;
    bool waitTimedOut = false;
};
} // namespace velmor::platform
