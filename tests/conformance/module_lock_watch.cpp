// The lock watch (tests/support/lock_watch/lock_watch.cpp) extended to code
// this binary does not link: a plug-in module loaded at run time. Linker
// wrapping (velmor_watch_locks) redirects only the calls a binary links
// itself, so here the thread library's lock and wait entry points are
// defined in the executable and exported (ENABLE_EXPORTS): the dynamic
// linker binds every later-loaded module's calls to them. A call from a
// module goes to the watch's counting entry (__wrap_X); a call from this
// executable's own code (JUCE's hosting side, which takes locks of its own
// around each block) is not counted. Both end in the thread library's own
// function (__real_X, defined here since nothing is wrapped at link time),
// found once with dlsym (RTLD_NEXT).
#include <atomic>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

namespace
{
// The executable's own code, from the linker's symbols.
extern "C" const char __executable_start;
extern "C" const char etext;

inline bool fromThisExecutable (const void* caller) noexcept
{
    const auto* from = static_cast<const char*> (caller);
    return from >= &__executable_start && from < &etext;
}

template <typename Function>
Function next (std::atomic<Function>& cache, const char* name) noexcept
{
    auto function = cache.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        function = reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
        cache.store (function, std::memory_order_release);
    }
    return function;
}
} // namespace

#define VELMOR_INTERPOSED_CALL(name, parameters, arguments)                                   \
    extern "C" int __wrap_##name parameters;                                                   \
    extern "C" int __real_##name parameters                                                    \
    {                                                                                          \
        using Function = int (*) parameters;                                                   \
        static std::atomic<Function> library { nullptr };                                     \
        return next (library, #name) arguments;                                                \
    }                                                                                          \
    extern "C" int name parameters                                                             \
    {                                                                                          \
        return fromThisExecutable (__builtin_return_address (0)) ? __real_##name arguments     \
                                                                 : __wrap_##name arguments;    \
    }

VELMOR_INTERPOSED_CALL (pthread_mutex_lock, (pthread_mutex_t * m), (m))
VELMOR_INTERPOSED_CALL (pthread_mutex_trylock, (pthread_mutex_t * m), (m))
VELMOR_INTERPOSED_CALL (pthread_mutex_timedlock, (pthread_mutex_t * m, const struct timespec* t), (m, t))
VELMOR_INTERPOSED_CALL (pthread_mutex_clocklock, (pthread_mutex_t * m, clockid_t c, const struct timespec* t), (m, c, t))
VELMOR_INTERPOSED_CALL (pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
VELMOR_INTERPOSED_CALL (pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
VELMOR_INTERPOSED_CALL (pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
VELMOR_INTERPOSED_CALL (pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))
VELMOR_INTERPOSED_CALL (pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
VELMOR_INTERPOSED_CALL (pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
VELMOR_INTERPOSED_CALL (pthread_cond_clockwait, (pthread_cond_t * c, pthread_mutex_t* m, clockid_t k, const struct timespec* t), (c, m, k, t))
VELMOR_INTERPOSED_CALL (pthread_spin_lock, (pthread_spinlock_t * s), (s))
VELMOR_INTERPOSED_CALL (sem_wait, (sem_t * s), (s))
VELMOR_INTERPOSED_CALL (sem_timedwait, (sem_t * s, const struct timespec* t), (s, t))
