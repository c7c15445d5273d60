// Time of SofaReader::load for the largest real set in the test data (CIPIC, 1250 x 2 x 200, 3.5 MB),
// through the helper process (what the plug-in does) and in this process (the fallback).
#include "renderer/SofaReader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
const std::string largestSet = std::string (ORVALINTH_SOURCE_DIR) + "/tests/data/sofa/CIPIC_subject_003_hrir_final.sofa";

/** Samples per second of wall time, so that runs on other sets compare per sample. */
void reportSize (benchmark::State& state, const SofaReader& reader)
{
    const double samples = 2.0 * reader.measurementCount * reader.irLength;
    state.counters["samples"] = samples;
    state.counters["samples_per_s"] = benchmark::Counter (samples * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}

void SofaLoadThroughHelper (benchmark::State& state)
{
    SofaReader reader;
    for (auto _ : state)
        if (reader.load (largestSet.c_str()) != 0 || ! reader.readByHelper)
            state.SkipWithError ((reader.failureReason + " (helper not used?)").c_str());
    reportSize (state, reader);
}

void SofaLoadInProcess (benchmark::State& state)
{
    SofaReader reader;
    for (auto _ : state)
        if (reader.loadInProcess (largestSet.c_str()) != 0)
            state.SkipWithError (reader.failureReason.c_str());
    reportSize (state, reader);
}
} // namespace

// Wall time: the helper's work happens in another process.
BENCHMARK (SofaLoadThroughHelper)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (SofaLoadInProcess)->Unit (benchmark::kMillisecond)->UseRealTime();
