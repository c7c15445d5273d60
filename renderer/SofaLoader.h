#pragma once

#include "renderer/SofaData.h"

#include <string>

/** What one load gives: the file's data, or why there is none. */
struct SofaLoadResult
{
    /** Loaded (see SofaData) on success; empty on failure. */
    SofaData data;

    /** Why the load failed, in a few words ("no dimension starting with M", ...); empty after a success.
        For the command-line tool and test logs; the editor keeps its own texts. */
    std::string failureReason;

    /** How the load ran: true through the helper program, false in this process. */
    bool readByHelper = false;

    bool loaded() const noexcept { return data.fileId != 0; }
};

/**
    Reads a whole "SimpleFreeFieldHRIR" SOFA file (netCDF-4) into memory.

    Where the netCDF work runs: load() checks the path (regular local file, not a URL, at most 256 MiB, HDF5
    signature), then starts the helper program (SofaHelperClient::fileName, found next to the binary that holds
    this code: the plug-in's shared library or the executable), which parses the file under a 2 GiB memory limit
    and streams the arrays back; a crash, hang (30 s), limit or malformed reply of the helper is a failure with a
    reason, never a crash of this process. Without a helper, load() reads in this process behind the process-wide
    netCDF lock (netCDF and HDF5 are not thread-safe) and the failure reason says so.

    Threads: [any non-audio thread]; loads may overlap. Never call them on the audio thread: they allocate, read
    files and start processes.
*/
struct SofaLoader
{
    /** The file at path, or why not. An empty path fails. */
    static SofaLoadResult load (const char* path);

    /** As load(), but always in this process behind the netCDF lock: the fallback when no helper exists, and what
        the helper program itself runs. */
    static SofaLoadResult loadInProcess (const char* path);

    /** The helper load() uses: empty (the default) finds SofaHelperClient::fileName next to the binary that holds
        this code; any other path is used as it is, and a path that names no executable file makes loads run
        in-process. */
    static void setHelperPath (const std::string& path);

    /** Time a helper run may take before it is killed and the load fails (10000 ms). */
    static void setHelperTimeout (int milliseconds);
};
