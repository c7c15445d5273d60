#pragma once

#include <string>

class SofaReader;

/**
    Runs one SOFA parse in the helper program, so that a file that crashes, hangs or exhausts netCDF/HDF5 takes
    down only the helper. The helper is started with posix_spawn (safe in multi-threaded hosts), with an empty
    environment, /dev/null as stdin and stderr and a pipe as stdout; it is killed when the time limit passes.

    Threads: [any non-audio thread]; runs may overlap (each has its own process and pipe). The settings are
    guarded by a mutex.
*/
struct SofaHelperClient
{
    static constexpr int defaultTimeoutMs = 10000;

    static void setPath (const std::string& path);
    static void setTimeout (int milliseconds);

    /** The helper to start, or empty when none is executable: the path set with setPath, or else
        SofaReader::helperFileName next to the binary (shared library or executable) that holds this code. */
    static std::string locate();

    /** Parses path in the helper into an empty reader: 0 loaded, -1 with reason (reader empty). */
    static int run (const std::string& helper, const char* path, SofaReader& out, std::string& reason);
};
