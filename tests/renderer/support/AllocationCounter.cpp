/*
 * Replaces the global allocation and deallocation operators so each call bumps a per-thread
 * counter before going to malloc or free. ScopedAllocationCount reports the counters as
 * differences from the values it saw when it was built. The array and sized forms forward to the
 * plain forms, so one call is counted once, not twice. Because the counters are thread_local, the
 * reported counts are those of the calling thread.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    thread_local int allocationCount = 0;
    thread_local int deallocationCount = 0;
}

void* operator new (std::size_t size)
{
    ++allocationCount;
    // A zero-byte request becomes one byte, because malloc(0) may return null, and null here would
    // be taken as failure and throw bad_alloc.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocationCount;
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new (size, std::nothrow);
}

void operator delete (void* p) noexcept
{
    // Deleting null frees nothing, so it is not counted; the count then matches the pointers
    // actually released.
    if (p != nullptr)
        ++deallocationCount;
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    operator delete (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    operator delete (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    operator delete (p);
}

ScopedAllocationCount::ScopedAllocationCount()
    : startAllocations (allocationCount), startDeallocations (deallocationCount)
{
}

ScopedAllocationCount::~ScopedAllocationCount() = default;

int ScopedAllocationCount::allocations() const
{
    return allocationCount - startAllocations;
}

int ScopedAllocationCount::deallocations() const
{
    return deallocationCount - startDeallocations;
}
