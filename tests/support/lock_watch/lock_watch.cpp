/*
 * Counts lock and wait calls made on threads that have asked to be watched, by standing in for the
 * thread library's entry points at link time. Each __wrap_ function first calls noteLock, which
 * adds one to a process-wide atomic counter only when the calling thread's own flag is set, and
 * then passes the call on unchanged to its __real_ counterpart. The flag lives in per-thread
 * storage, so watching one thread never counts another thread's locks. Nothing here resets the
 * counter, so a test compares readings taken before and after the stretch it checks.
 */
#include "lock_watch.h"

#include <atomic>

#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace
{
// Shared by all threads and only ever incremented; relaxed adds suffice because readers want only
// the running total, not an ordering with other memory.
std::atomic<long> locksWhileWatched { 0 };

#ifdef _WIN32
// A slot of the system's own thread storage: mingw's thread_local goes
// through the runtime's emulation, which may take a (counted) mutex itself.
const DWORD watchedSlot = ::TlsAlloc();

// Any non-null slot value means watched; a slot never set on a thread reads as null, so every
// thread starts unwatched.
bool isWatched() noexcept { return ::TlsGetValue (watchedSlot) != nullptr; }
// The pointer value 1 is only a marker and is never dereferenced.
void setWatched (bool watched) noexcept { ::TlsSetValue (watchedSlot, watched ? reinterpret_cast<void*> (1) : nullptr); }
#else
// Each thread has its own flag, false until that thread calls watchLocksOnThisThread.
thread_local bool watched = false;

bool isWatched() noexcept { return watched; }
void setWatched (bool shouldWatch) noexcept { watched = shouldWatch; }
#endif

// Runs before the real call, so a call counts once even when it then blocks, fails or times out,
// such as a trylock that finds the mutex held.
inline void noteLock() noexcept
{
    if (isWatched())
        locksWhileWatched.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace velmor::testing
{
// Changes only the calling thread's flag; calls already counted stay in the total.
void watchLocksOnThisThread (bool shouldWatch) noexcept
{
    setWatched (shouldWatch);
}

// Includes calls from threads that have since stopped watching or ended, since each call was added
// when it was made.
long locksTakenWhileWatched() noexcept
{
    return locksWhileWatched.load();
}
} // namespace velmor::testing

// The linker sends every call of the named functions here (--wrap), and
// __real_X reaches the library's own X (or a sanitizer's interceptor of it).
// On Windows the pthread calls are those of the statically linked
// winpthreads (std::mutex, std::shared_mutex, std::condition_variable).
extern "C"
{
// Declarations only: the linker resolves each __real_ name to the unwrapped function, so calling
// one from a wrapper bypasses the counting and cannot recurse into it.
int __real_pthread_mutex_lock (pthread_mutex_t*);
int __real_pthread_mutex_trylock (pthread_mutex_t*);
int __real_pthread_mutex_timedlock (pthread_mutex_t*, const struct timespec*);
#ifndef _WIN32
// The clock-taking variants exist only off Windows, so their declarations and their wrappers sit
// under the same guard.
int __real_pthread_mutex_clocklock (pthread_mutex_t*, clockid_t, const struct timespec*);
int __real_pthread_cond_clockwait (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
#endif
int __real_pthread_rwlock_rdlock (pthread_rwlock_t*);
int __real_pthread_rwlock_wrlock (pthread_rwlock_t*);
int __real_pthread_rwlock_tryrdlock (pthread_rwlock_t*);
int __real_pthread_rwlock_trywrlock (pthread_rwlock_t*);
int __real_pthread_cond_wait (pthread_cond_t*, pthread_mutex_t*);
int __real_pthread_cond_timedwait (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
int __real_pthread_spin_lock (pthread_spinlock_t*);
int __real_sem_wait (sem_t*);
int __real_sem_timedwait (sem_t*, const struct timespec*);

// Every wrapper has the same shape: count first, then forward the arguments and return the real
// result unchanged, so error codes such as EBUSY from a trylock reach the caller as before.
int __wrap_pthread_mutex_lock (pthread_mutex_t* m) { noteLock(); return __real_pthread_mutex_lock (m); }
int __wrap_pthread_mutex_trylock (pthread_mutex_t* m) { noteLock(); return __real_pthread_mutex_trylock (m); }
int __wrap_pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t) { noteLock(); return __real_pthread_mutex_timedlock (m, t); }
int __wrap_pthread_rwlock_rdlock (pthread_rwlock_t* l) { noteLock(); return __real_pthread_rwlock_rdlock (l); }
int __wrap_pthread_rwlock_wrlock (pthread_rwlock_t* l) { noteLock(); return __real_pthread_rwlock_wrlock (l); }
int __wrap_pthread_rwlock_tryrdlock (pthread_rwlock_t* l) { noteLock(); return __real_pthread_rwlock_tryrdlock (l); }
int __wrap_pthread_rwlock_trywrlock (pthread_rwlock_t* l) { noteLock(); return __real_pthread_rwlock_trywrlock (l); }
// A condition wait counts once per call, even though inside it releases and later retakes the
// mutex.
int __wrap_pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m) { noteLock(); return __real_pthread_cond_wait (c, m); }
int __wrap_pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) { noteLock(); return __real_pthread_cond_timedwait (c, m, t); }
int __wrap_pthread_spin_lock (pthread_spinlock_t* s) { noteLock(); return __real_pthread_spin_lock (s); }
// Semaphore waits count as well, since they too can block the watched thread.
int __wrap_sem_wait (sem_t* s) { noteLock(); return __real_sem_wait (s); }
int __wrap_sem_timedwait (sem_t* s, const struct timespec* t) { noteLock(); return __real_sem_timedwait (s, t); }
#ifndef _WIN32
int __wrap_pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, const struct timespec* t) { noteLock(); return __real_pthread_mutex_clocklock (m, c, t); }
int __wrap_pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const struct timespec* t) { noteLock(); return __real_pthread_cond_clockwait (c, m, k, t); }
#endif

#ifdef _WIN32
// The system's own locks and waits (juce::CriticalSection,
// juce::WaitableEvent, anything on slim reader/writer locks or condition
// variables). Their calls go through the import table's pointers, __imp_X:
// those are wrapped, and each wrapper is a pointer to a counting function
// that calls on through the real pointer.
#define VELMOR_COUNTED_SYSTEM_CALL(result, name, parameters, arguments)            \
    extern result (WINAPI* __real___imp_##name) parameters;                       \
    static result WINAPI counted_##name parameters                                \
    {                                                                             \
        noteLock();                                                               \
        return __real___imp_##name arguments;                                     \
    }                                                                             \
    result (WINAPI* __wrap___imp_##name) parameters = counted_##name;

// Each entry expands to a declaration of the real import pointer, a counting function with the
// same WINAPI signature, and the wrapped import pointer set to that function; the parameter list
// and the argument list must name the same values in the same order. Handle waits count for any
// handle, not only for events.
VELMOR_COUNTED_SYSTEM_CALL (void, EnterCriticalSection, (LPCRITICAL_SECTION s), (s))
VELMOR_COUNTED_SYSTEM_CALL (BOOL, TryEnterCriticalSection, (LPCRITICAL_SECTION s), (s))
VELMOR_COUNTED_SYSTEM_CALL (void, AcquireSRWLockExclusive, (PSRWLOCK l), (l))
VELMOR_COUNTED_SYSTEM_CALL (void, AcquireSRWLockShared, (PSRWLOCK l), (l))
VELMOR_COUNTED_SYSTEM_CALL (BOOLEAN, TryAcquireSRWLockExclusive, (PSRWLOCK l), (l))
VELMOR_COUNTED_SYSTEM_CALL (BOOLEAN, TryAcquireSRWLockShared, (PSRWLOCK l), (l))
VELMOR_COUNTED_SYSTEM_CALL (BOOL, SleepConditionVariableCS, (PCONDITION_VARIABLE c, PCRITICAL_SECTION s, DWORD t), (c, s, t))
VELMOR_COUNTED_SYSTEM_CALL (BOOL, SleepConditionVariableSRW, (PCONDITION_VARIABLE c, PSRWLOCK l, DWORD t, ULONG f), (c, l, t, f))
VELMOR_COUNTED_SYSTEM_CALL (DWORD, WaitForSingleObject, (HANDLE h, DWORD t), (h, t))
VELMOR_COUNTED_SYSTEM_CALL (DWORD, WaitForSingleObjectEx, (HANDLE h, DWORD t, BOOL a), (h, t, a))
VELMOR_COUNTED_SYSTEM_CALL (DWORD, WaitForMultipleObjects, (DWORD n, const HANDLE* h, BOOL all, DWORD t), (n, h, all, t))
VELMOR_COUNTED_SYSTEM_CALL (DWORD, WaitForMultipleObjectsEx, (DWORD n, const HANDLE* h, BOOL all, DWORD t, BOOL a), (n, h, all, t, a))
#undef VELMOR_COUNTED_SYSTEM_CALL
#endif
}
