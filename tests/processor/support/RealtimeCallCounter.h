#pragma once

/**
    Counts the heap calls (malloc family, which operator new uses) and mutex locks that the current thread makes
    while a RealtimeCallCounter lives. The test binary replaces the C allocator and pthread_mutex_lock for this;
    sanitizer builds keep their own allocator, so there available() is false and nothing is counted.
*/
class RealtimeCallCounter
{
public:
    struct Counts
    {
        long allocations = 0;
        long frees = 0;
        long locks = 0;
    };

    static bool available() noexcept;

    RealtimeCallCounter() noexcept;
    ~RealtimeCallCounter();

    RealtimeCallCounter (const RealtimeCallCounter&) = delete;
    RealtimeCallCounter& operator= (const RealtimeCallCounter&) = delete;

    /** What the thread has done since construction. */
    Counts counts() const noexcept;

private:
    Counts start;
};
