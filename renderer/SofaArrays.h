#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SofaData;

/**
    Limits every SOFA load obeys, checked before anything is allocated, and the allocation of SofaData's arrays.
    A tiny malformed file can declare huge dimensions; these keep such a file from taking the memory of the host.

    Threads: [any non-audio thread]; no shared state.
*/
struct SofaArrays
{
    static constexpr std::uint64_t maxFileBytes = std::uint64_t { 256 } << 20;
    /** M x 2 x N samples at most (256 MiB as float; the largest real set known needs about 21 M). */
    static constexpr std::size_t maxSamples = std::size_t { 1 } << 26;
    /** Far above any real set (a few thousand); bounds the four per-measurement arrays to 20 MiB. */
    static constexpr std::size_t maxMeasurements = std::size_t { 1 } << 20;

    /** Empty when M measurements of 2 x N samples are allowed, otherwise why not ("M is 0", "file would need
        4.2 GiB", ...). Overflow-safe for any inputs. */
    static std::string checkSize (std::uint64_t m, std::uint64_t n);

    /** Sizes the five arrays of data for sizes that passed checkSize: azimuth, elevation, distance (M floats
        each), delays (2 x M ints), ir (M x 2 x N floats), all zeroed. False when memory runs out. */
    static bool allocate (SofaData& data, std::size_t m, std::size_t n) noexcept;

    /** As allocate(), but only reserves the memory and leaves the arrays empty, for a reader that grows them as
        the values arrive (nothing is written until then). False when memory runs out. */
    static bool reserve (SofaData& data, std::size_t m, std::size_t n) noexcept;
};
