#pragma once

#include <cstdint>
#include <string>

/**
    Reads a whole "SimpleFreeFieldHRIR" SOFA file (netCDF-4) into memory.

    Owns five arrays allocated with the C allocator; they stay until the next load, release() or destruction.
    Empty: fileId 0, every number 0, every array null. Loaded: fileId non-zero and every array present.
    A reader is never half-loaded.

    Threads: load() and release() run on a non-audio thread (message thread or the host's state thread). Never call
    them on the audio thread.

    Where the netCDF work runs: load() checks the path (regular local file, not a URL, at most 256 MiB, HDF5
    signature), then starts the helper program helperFileName found next to the binary that holds this code (the
    plug-in's shared library or the executable), which parses the file under a 2 GiB memory limit and streams the
    arrays back; a crash, hang (10 s), limit or malformed reply of the helper is a failure with a reason, never a
    crash of this process. Without a helper, load() reads in this process behind the process-wide netCDF lock
    (netCDF and HDF5 are not thread-safe) and failureReason says so.

    Array layouts:
      delays     [measurement][ear]          2 * M ints (samples, >= 0: negative delays are clamped to 0)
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

    /** [non-audio thread] As load(), but always in this process behind the netCDF lock: the fallback when no
        helper exists, and what the helper program itself runs. */
    int loadInProcess (const char* path);

    /** [non-audio thread] Frees the arrays and zeroes the numbers; nothing happens on an empty reader. */
    void release();

    /** The helper program's file name; bundles and the command-line tool ship it next to their binary. */
    static constexpr const char* helperFileName = "orvalinth-sofa-helper";

    /** [any non-audio thread] The helper load() uses: empty (the default) finds helperFileName next to the
        binary that holds this code; any other path is used as it is, and a path that names no executable file
        makes loads run in-process. */
    static void setHelperPath (const std::string& path);

    /** [any non-audio thread] Time a helper run may take before it is killed and the load fails (10000 ms). */
    static void setHelperTimeout (int milliseconds);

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

    /** How the last load ran: true through the helper program, false in this process. */
    bool readByHelper = false;

private:
    /** Moves every field of a filled reader into this empty one and leaves the other empty. */
    void takeOver (SofaReader& other) noexcept;
};
