// Heap allocations are counted by replacing malloc and its relatives (so
// allocations inside libraries such as Eigen, which call malloc directly, are
// seen too) and the global operator new family, which is routed through the
// counted malloc.
//
// On Linux the replacements forward to glibc's own entry points. On Windows
// the C runtime's malloc lives in a system DLL and cannot be replaced: the
// test binaries are linked with malloc, calloc, realloc and free wrapped
// (the linker's --wrap, see tests/CMakeLists.txt), so every call in the
// binary, the statically linked C++ runtime included, reaches the counting
// __wrap_ functions below, which forward to the runtime's (__real_). Aligned
// blocks come from _aligned_malloc there and must go back to _aligned_free,
// never to free.
//
// The thread a count is limited to is known by its id, not by a
// thread_local flag: mingw's thread_local is emulated (emutls), and its
// first use in a thread allocates and takes a once-lock. Read from inside
// the counting malloc, that allocation came back into the counting malloc,
// which waited on the once-lock its own thread held.
#include "allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#include <processthreadsapi.h>

extern "C"
{
void* __real_malloc (std::size_t size);
void* __real_calloc (std::size_t count, std::size_t size);
void* __real_realloc (void* pointer, std::size_t size);
void __real_free (void* pointer);
}
#else
#include <pthread.h>

extern "C"
{
void* __libc_malloc (std::size_t size);
void* __libc_calloc (std::size_t count, std::size_t size);
void* __libc_realloc (void* pointer, std::size_t size);
void* __libc_memalign (std::size_t alignment, std::size_t size);
void __libc_free (void* pointer);
}
#endif

namespace
{
// The calling thread's id, found without allocating; never noThread.
using ThreadId = std::uintptr_t;
constexpr ThreadId noThread = 0;

inline ThreadId thisThread()
{
#ifdef _WIN32
    return static_cast<ThreadId> (GetCurrentThreadId());
#else
    return static_cast<ThreadId> (pthread_self());
#endif
}

std::atomic<bool> armed { false };
// The only thread whose allocations count; noThread counts every thread.
std::atomic<ThreadId> countedThread { noThread };
std::atomic<long> allocations { 0 };

inline void noteAllocation()
{
    if (! armed.load (std::memory_order_relaxed))
        return;
    const auto counted = countedThread.load (std::memory_order_relaxed);
    if (counted == noThread || counted == thisThread())
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void* allocateOrThrow (std::size_t size)
{
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
#ifdef _WIN32
    if (void* p = _aligned_malloc (size == 0 ? 1 : size, static_cast<std::size_t> (alignment)))
        return p;
#else
    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
#endif
    throw std::bad_alloc();
}

void freeAligned (void* pointer) noexcept
{
#ifdef _WIN32
    _aligned_free (pointer);
#else
    std::free (pointer);
#endif
}
} // namespace

namespace nam::test
{
void armAllocationCounter()
{
    allocations.store (0);
    countedThread.store (noThread);
    armed.store (true);
}

void armAllocationCounterForThisThread()
{
    allocations.store (0);
    countedThread.store (thisThread());
    armed.store (true);
}

long disarmAllocationCounter()
{
    armed.store (false);
    return allocations.load();
}

CountAllocations::~CountAllocations()
{
    stop();
}

long CountAllocations::stop()
{
    if (running)
    {
        result = disarmAllocationCounter();
        running = false;
    }
    return result;
}
} // namespace nam::test

#ifdef _WIN32
extern "C"
{
void* __wrap_malloc (std::size_t size)
{
    noteAllocation();
    return __real_malloc (size);
}

void* __wrap_calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __real_calloc (count, size);
}

void* __wrap_realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __real_realloc (pointer, size);
}

void __wrap_free (void* pointer)
{
    __real_free (pointer);
}
}
#else
extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void free (void* pointer)
{
    __libc_free (pointer);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}
}
#endif

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
