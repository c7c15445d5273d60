#pragma once

#include <string>

/**
    The checks a path passes before netCDF sees it: a regular local file (a FIFO would block nc_open forever, a
    device or directory is never a SOFA file), not a URL (netCDF would send a request for one), at most 256 MiB,
    and the HDF5 signature at offset 0 (netCDF-3 headers can make the library crash or ask for tens of GiB).

    Holds the checked file open until destruction, so that netCDF reads the very file that was checked:
    netcdfPath names the open descriptor (/proc/self/fd/N) where the system offers that.

    Threads: [any non-audio thread]; each object is used by one thread.
*/
class SofaFileCheck
{
public:
    SofaFileCheck() = default;
    ~SofaFileCheck();

    SofaFileCheck (const SofaFileCheck&) = delete;
    SofaFileCheck& operator= (const SofaFileCheck&) = delete;

    /** 0 when the file passed every check (it stays open), -1 with failureReason set otherwise. */
    int open (const char* path);

    /** True for "scheme://..." and for netCDF's "[key=value]..." prefix. */
    static bool looksLikeUrl (const char* path) noexcept;

    std::string netcdfPath;
    std::string failureReason;

private:
    int fd = -1;
};
