#pragma once

#include <atomic>

/** Counts global operator new / delete calls made by the current thread while a ScopedAllocationCount lives. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    int allocations() const;
    int deallocations() const;

private:
    int startAllocations, startDeallocations;
};
