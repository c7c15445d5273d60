/*
 * Checks one SOFA load outcome: a failed load must leave all data fields zero or empty and give a
 * reason, while a loaded set needs positive counts, arrays sized to those counts, no negative
 * delay and samples within ±1.
 */
#pragma once

#include "renderer/SofaLoader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

/** Stops the fuzzer when a load breaks its contract: loaded with every invariant, or empty with a reason. */
inline void checkSofaLoad (const SofaLoadResult& result, bool loaded)
{
    const auto fail = [] (const char* what) {
        std::fprintf (stderr, "SOFA fuzz check failed: %s\n", what);
        /* Aborting is how libFuzzer records the input as a finding. */
        std::abort();
    };
    const SofaData& data = result.data;
    if (! loaded)
    {
        if (data.fileId != 0 || ! data.ir.empty() || ! data.delays.empty() || ! data.azimuth.empty()
            || ! data.elevation.empty() || ! data.distance.empty() || data.measurementCount != 0 || data.irLength != 0)
            fail ("a failed load left data behind");
        if (result.failureReason.empty())
            fail ("a failed load gave no reason");
        return;
    }
    if (data.fileId == 0 || data.measurementCount <= 0 || data.irLength <= 0)
        fail ("a loaded set is incomplete");
    /* measurementCount was checked positive above, so this cast cannot wrap. */
    const auto m = static_cast<size_t> (data.measurementCount);
    /* Two entries per measurement: for example, 3 measurements of 256 samples need 3 * 2 * 256 =
       1536 floats. */
    const size_t samples = m * 2 * static_cast<size_t> (data.irLength);
    if (data.delays.size() != 2 * m || data.azimuth.size() != m || data.elevation.size() != m
        || data.distance.size() != m || data.ir.size() != samples)
        fail ("a loaded set's arrays do not match its counts");
    for (size_t i = 0; i < 2 * m; ++i)
        if (data.delays[i] < 0)
            fail ("negative delay");
    /* The negated <= makes a NaN sample fail too, as well as one above 1 in magnitude. */
    for (size_t i = 0; i < samples; ++i)
        if (! (std::fabs (data.ir[i]) <= 1.0f))
            fail ("sample beyond the peak limit");
}
