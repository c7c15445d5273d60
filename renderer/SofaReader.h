#pragma once

#include <cstdint>
#include <string>

/**
    Reads a whole "SimpleFreeFieldHRIR" SOFA file (netCDF-4) into memory.

    Owns five arrays allocated with the C allocator; they stay until the next load, release() or destruction.
    Empty: fileId 0, every number 0, every array null. Loaded: fileId non-zero and every array present.
    A reader is never half-loaded.

    Threads: load() and release() run on a non-audio thread (message thread or the host's state thread) and
    take the process-wide netCDF lock; the library is not thread-safe. Never call them on the audio thread.

    Array layouts:
      delays     [measurement][ear]          2 * M ints (samples)
      azimuth    [measurement]               M floats, degrees counterclockwise (90 = left), negatives +360 once
      elevation  [measurement]               M floats, degrees
      distance   [measurement]               M floats, metres
      ir         [measurement][ear][sample]  M * 2 * N floats, peak-limited to 1.0
*/
class SofaReader
{
public:
    SofaReader() = default;
    ~SofaReader();

    SofaReader (const SofaReader&) = delete;
    SofaReader& operator= (const SofaReader&) = delete;

    /** [non-audio thread] Releases, then reads the file at path. 0 on success, -1 on failure (reader empty,
        failureReason says why). An empty path empties the reader and returns -1. */
    int load (const char* path);

    /** [non-audio thread] Frees the arrays and zeroes the numbers; nothing happens on an empty reader. */
    void release();

    int32_t fileId = 0;
    int32_t irLength = 0;
    uint32_t sampleRate = 0;
    int32_t measurementCount = 0;
    int32_t* delays = nullptr;
    float* azimuth = nullptr;
    float* elevation = nullptr;
    float* distance = nullptr;
    float* ir = nullptr;

    /** Why the last load failed, in a few words ("no dimension starting with M", ...); empty after a success.
        For the command-line tool and test logs; the editor keeps its own texts. */
    std::string failureReason;
};
