/*
 * Counts lock and wait calls made by threads that have opted in, so a test can check that a path
 * such as an audio callback takes no locks. A thread marks itself with
 * watchLocksOnThisThread(true), and from then on each wrapped pthread or semaphore entry point
 * bumps one process-wide counter before forwarding to the real function. locksTakenWhileWatched
 * reads that total. The flag is per thread, so locking on other threads never counts, while the
 * counter is shared and never reset, so tests compare its value before and after the code they
 * watch.
 */
#include "lock_watch.h"

#include <atomic>

#include <pthread.h>
#include <semaphore.h>
#include <time.h>

namespace
{
// thread_local, so setting it affects only the calling thread, and every new thread starts
// unwatched until it opts in itself.
thread_local bool watched = false;
// Shared by all threads and only ever increased; relaxed increments are enough because it is a
// plain tally read afterwards, not used to order any other memory.
std::atomic<long> locksWhileWatched { 0 };

// Called before the real function in every wrapper, so an attempt is counted even when a trylock
// fails, a timed lock or wait times out, or the call blocks for good.
inline void noteLock() noexcept
{
    if (watched)
        locksWhileWatched.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace velmor::testing
{
void watchLocksOnThisThread (bool shouldWatch) noexcept
{
    watched = shouldWatch;
}

long locksTakenWhileWatched() noexcept
{
    // Includes increments from every thread that was watched at the time, not only the caller's.
    return locksWhileWatched.load();
}
} // namespace velmor::testing

// The linker sends every call of the named functions here (--wrap), and
// __real_X reaches the library's own X (or a sanitizer's interceptor of it).
extern "C"
{
int __real_pthread_mutex_lock (pthread_mutex_t*);
int __real_pthread_mutex_trylock (pthread_mutex_t*);
int __real_pthread_mutex_timedlock (pthread_mutex_t*, const struct timespec*);
int __real_pthread_mutex_clocklock (pthread_mutex_t*, clockid_t, const struct timespec*);
int __real_pthread_rwlock_rdlock (pthread_rwlock_t*);
int __real_pthread_rwlock_wrlock (pthread_rwlock_t*);
int __real_pthread_rwlock_tryrdlock (pthread_rwlock_t*);
int __real_pthread_rwlock_trywrlock (pthread_rwlock_t*);
int __real_pthread_cond_wait (pthread_cond_t*, pthread_mutex_t*);
int __real_pthread_cond_timedwait (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
int __real_pthread_cond_clockwait (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
int __real_pthread_spin_lock (pthread_spinlock_t*);
int __real_sem_wait (sem_t*);
int __real_sem_timedwait (sem_t*, const struct timespec*);

// Each wrapper counts the call and then passes its arguments and return code through unchanged, so
// callers see the real function's result.
int __wrap_pthread_mutex_lock (pthread_mutex_t* m) { noteLock(); return __real_pthread_mutex_lock (m); }
int __wrap_pthread_mutex_trylock (pthread_mutex_t* m) { noteLock(); return __real_pthread_mutex_trylock (m); }
int __wrap_pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t) { noteLock(); return __real_pthread_mutex_timedlock (m, t); }
int __wrap_pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, const struct timespec* t) { noteLock(); return __real_pthread_mutex_clocklock (m, c, t); }
int __wrap_pthread_rwlock_rdlock (pthread_rwlock_t* l) { noteLock(); return __real_pthread_rwlock_rdlock (l); }
int __wrap_pthread_rwlock_wrlock (pthread_rwlock_t* l) { noteLock(); return __real_pthread_rwlock_wrlock (l); }
int __wrap_pthread_rwlock_tryrdlock (pthread_rwlock_t* l) { noteLock(); return __real_pthread_rwlock_tryrdlock (l); }
int __wrap_pthread_rwlock_trywrlock (pthread_rwlock_t* l) { noteLock(); return __real_pthread_rwlock_trywrlock (l); }
// Condition waits count too, since they take the mutex again before returning.
int __wrap_pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m) { noteLock(); return __real_pthread_cond_wait (c, m); }
int __wrap_pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) { noteLock(); return __real_pthread_cond_timedwait (c, m, t); }
int __wrap_pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const struct timespec* t) { noteLock(); return __real_pthread_cond_clockwait (c, m, k, t); }
int __wrap_pthread_spin_lock (pthread_spinlock_t* s) { noteLock(); return __real_pthread_spin_lock (s); }
int __wrap_sem_wait (sem_t* s) { noteLock(); return __real_sem_wait (s); }
int __wrap_sem_timedwait (sem_t* s, const struct timespec* t) { noteLock(); return __real_sem_timedwait (s, t); }
}
