#pragma once

#include <string>

struct SofaData;

/**
    Runs one SOFA parse in the helper program, so that a file that crashes, hangs or exhausts netCDF/HDF5 takes
    down only the helper. The helper is started with posix_spawn (safe in multi-threaded hosts), with an empty
    environment, /dev/null as stdin and stderr and a pipe as stdout; it is killed when the time limit passes.

    Threads: [any non-audio thread]; runs may overlap (each has its own process and pipe). The settings are
    guarded by a mutex.
*/
struct SofaHelperClient
{
    static constexpr int defaultTimeoutMs = 30000; // large measured sets take seconds to parse on a busy machine

    /** The helper program's file name; bundles and the command-line tool ship it next to their binary. */
    static constexpr const char* fileName = "orvalinth-sofa-helper";

    static void setPath (const std::string& path);
    static void setTimeout (int milliseconds);

    /** The helper to start, or empty when none is executable: the path set with setPath, or else
        fileName next to the binary (shared library or executable) that holds this code. */
    static std::string locate();

    /** Parses path in the helper into out: 0 loaded, -1 with reason (out empty). */
    static int run (const std::string& helper, const char* path, SofaData& out, std::string& reason);
};
