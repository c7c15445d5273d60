#pragma once

#include "renderer/SofaReader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

/** Stops the fuzzer when a reader breaks its contract: loaded with every invariant, or empty with a reason. */
inline void checkSofaReader (const SofaReader& reader, bool loaded)
{
    const auto fail = [] (const char* what) {
        std::fprintf (stderr, "SOFA fuzz check failed: %s\n", what);
        std::abort();
    };
    if (! loaded)
    {
        if (reader.fileId != 0 || reader.ir != nullptr || reader.delays != nullptr || reader.azimuth != nullptr
            || reader.elevation != nullptr || reader.distance != nullptr || reader.measurementCount != 0 || reader.irLength != 0)
            fail ("a failed load left data behind");
        if (reader.failureReason.empty())
            fail ("a failed load gave no reason");
        return;
    }
    if (reader.fileId == 0 || reader.measurementCount <= 0 || reader.irLength <= 0 || reader.ir == nullptr
        || reader.delays == nullptr || reader.azimuth == nullptr || reader.elevation == nullptr || reader.distance == nullptr)
        fail ("a loaded reader is incomplete");
    const auto m = static_cast<size_t> (reader.measurementCount);
    for (size_t i = 0; i < 2 * m; ++i)
        if (reader.delays[i] < 0)
            fail ("negative delay");
    const size_t samples = m * 2 * static_cast<size_t> (reader.irLength);
    for (size_t i = 0; i < samples; ++i)
        if (! (std::fabs (reader.ir[i]) <= 1.0f))
            fail ("sample beyond the peak limit");
}
