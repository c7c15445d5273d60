/*
 * Counts the calling thread's heap calls and mutex locks. When ORVALINTH_COUNT_REALTIME_CALLS is
 * set, the C allocator entry points and pthread_mutex_lock are replaced by versions that bump
 * thread_local counters and then call glibc's own functions. A RealtimeCallCounter only stores a
 * snapshot of the counters at construction, and counts() returns the difference. Without the flag
 * the counters never move and available() reports false.
 */
#include "support/RealtimeCallCounter.h"

#include <cerrno>
#include <cstddef>

namespace
{
    // Per-thread counters in the executable's static TLS: reading them never allocates.
    thread_local long allocationCount = 0;
    thread_local long freeCount = 0;
    thread_local long lockCount = 0;
}

#if ORVALINTH_COUNT_REALTIME_CALLS

#include <pthread.h>

extern "C"
{
    // glibc's own entry point, reached under its versioned name so that the replacement below can forward to it.
    int orvalinthNextMutexLock (pthread_mutex_t*);
    __asm__ (".symver orvalinthNextMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");

    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        ++allocationCount;
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        ++allocationCount;
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        ++allocationCount;
        return __libc_realloc (pointer, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        ++allocationCount;
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        ++allocationCount;
        // aligned_alloc is served by the same __libc_memalign as memalign.
        return __libc_memalign (alignment, size);
    }

    void* valloc (size_t size)
    {
        ++allocationCount;
        return __libc_valloc (size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        ++allocationCount;

        // The request is counted even when it is rejected: alignment 24 gives 24 & 23 = 16, so
        // EINVAL is returned and *result is left untouched.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* pointer = __libc_memalign (alignment, size);

        if (pointer == nullptr)
            return ENOMEM;

        *result = pointer;
        return 0;
    }

    void free (void* pointer)
    {
        // free(nullptr) is not counted, so frees track real releases only.
        if (pointer != nullptr)
            ++freeCount;

        __libc_free (pointer);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        ++lockCount;
        return orvalinthNextMutexLock (mutex);
    }
}

bool RealtimeCallCounter::available() noexcept { return true; }

#else

bool RealtimeCallCounter::available() noexcept { return false; }

#endif

// The snapshot is of the constructing thread's counters, so counts() must be called on that same
// thread for the difference to mean anything.
RealtimeCallCounter::RealtimeCallCounter() noexcept
    : start { allocationCount, freeCount, lockCount }
{
}

RealtimeCallCounter::~RealtimeCallCounter() = default;

RealtimeCallCounter::Counts RealtimeCallCounter::counts() const noexcept
{
    // For example, 10 allocations at construction and 13 now give allocations = 3.
    return { allocationCount - start.allocations, freeCount - start.frees, lockCount - start.locks };
}
