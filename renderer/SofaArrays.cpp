/*
 * Checks declared SOFA dimensions against fixed limits before anything is allocated, then sizes or
 * reserves SofaData's five arrays. Both allocation helpers catch std::bad_alloc and return false,
 * so callers get a result instead of an exception.
 */
#include "renderer/SofaArrays.h"

#include "renderer/SofaData.h"

#include <cstdio>
#include <new>

std::string SofaArrays::checkSize (std::uint64_t m, std::uint64_t n)
{
    if (m == 0)
        return "no measurements (M is 0)";
    if (n == 0)
        return "empty responses (N is 0)";
    if (m > maxMeasurements)
        return "too many measurements (M is " + std::to_string (m) + ", at most " + std::to_string (maxMeasurements) + ")";

    // m <= 2^20 here, so m * 2 overflows nothing; compare n against the quotient instead of forming the product.
    if (n > maxSamples / (2 * m))
    {
        // Report what the file asks for in all: responses plus the four per-measurement arrays.
        const double bytes = 4.0 * (2.0 * static_cast<double> (m) * static_cast<double> (n) + 5.0 * static_cast<double> (m));
        char text[96];
        std::snprintf (text, sizeof (text), "file would need %.1f GiB", bytes / (1024.0 * 1024.0 * 1024.0));
        return text;
    }
    return {};
}

bool SofaArrays::allocate (SofaData& data, std::size_t m, std::size_t n) noexcept
{
    try
    {
        // assign both resizes and zeroes each array. If a later array throws, the arrays before it
        // keep their new sizes, so false does not mean that data is unchanged.
        data.azimuth.assign (m, 0.0f);
        data.elevation.assign (m, 0.0f);
        data.distance.assign (m, 0.0f);
        data.delays.assign (2 * m, 0);
        data.ir.assign (m * 2 * n, 0.0f);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool SofaArrays::reserve (SofaData& data, std::size_t m, std::size_t n) noexcept
{
    try
    {
        // reserve changes capacity only. Every size stays at zero, and the arrays grow later as
        // the reader appends.
        data.azimuth.reserve (m);
        data.elevation.reserve (m);
        data.distance.reserve (m);
        data.delays.reserve (2 * m);
        data.ir.reserve (m * 2 * n);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
