/*
 * Returns one process-wide mutex, built on first call.
 */
#include "renderer/NetcdfLock.h"

std::mutex& netcdfMutex() noexcept
{
    static std::mutex mutex;
    return mutex;
}
