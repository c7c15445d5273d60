// Time of SofaLoader::load for the largest real set in the test data (CIPIC, 1250 x 2 x 200, 3.5 MB),
// through the helper process (what the plug-in does) and in this process (the fallback).
#include "renderer/SofaLoader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
const std::string largestSet = std::string (ORVALINTH_SOURCE_DIR) + "/tests/data/sofa/CIPIC_subject_003_hrir_final.sofa";

/** Samples per second of wall time, so that runs on other sets compare per sample. */
void reportSize (benchmark::State& state, const SofaData& data)
{
    const double samples = 2.0 * data.measurementCount * data.irLength;
    state.counters["samples"] = samples;
    state.counters["samples_per_s"] = benchmark::Counter (samples * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}

void SofaLoadThroughHelper (benchmark::State& state)
{
    SofaLoadResult result;
    for (auto _ : state)
    {
        result = SofaLoader::load (largestSet.c_str());
        if (! result.loaded() || ! result.readByHelper)
            state.SkipWithError ((result.failureReason + " (helper not used?)").c_str());
    }
    reportSize (state, result.data);
}

void SofaLoadInProcess (benchmark::State& state)
{
    SofaLoadResult result;
    for (auto _ : state)
    {
        result = SofaLoader::loadInProcess (largestSet.c_str());
        if (! result.loaded())
            state.SkipWithError (result.failureReason.c_str());
    }
    reportSize (state, result.data);
}
} // namespace

// Wall time: the helper's work happens in another process.
BENCHMARK (SofaLoadThroughHelper)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (SofaLoadInProcess)->Unit (benchmark::kMillisecond)->UseRealTime();
