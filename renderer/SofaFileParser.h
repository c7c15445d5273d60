#pragma once

#include <string>

struct SofaData;

/**
    Reads a SOFA file in this process: the pre-checks of SofaFileCheck, then every netCDF call behind the
    process-wide netCDF lock, with the shape of each variable checked before it is read and every size checked
    before anything is allocated. The helper program runs it; SofaLoader runs it itself only where no helper exists.

    What it delivers: Data.IR peak-limited to 1.0, negative delays clamped to 0, azimuths below 0 raised by 360 once,
    the first value of Data.SamplingRate.

    Threads: [any non-audio thread]; blocks other netCDF users while it reads.
*/
struct SofaFileParser
{
    /** Fills out and returns 0, or returns -1 with reason set and out empty. */
    static int read (const char* path, SofaData& out, std::string& reason);
};
