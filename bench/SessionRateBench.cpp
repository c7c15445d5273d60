// Resampling a SOFA set to the session's rate at load, against the load itself (reading the file through the helper
// process, picking the eight pairs, transforming them), for the largest real set in the test data (CIPIC,
// 1250 x 2 x 200 at 44.1 kHz) and a 51200-tap set (8 x 2 x 51200 at 48 kHz). Each iteration times a whole load at
// the session's rate, then the set made at the file's rate and at the session's: their difference is the
// resampling. Counters: resample_ms, load_ms (the whole load at the session's rate) and resample_fraction.
#include "renderer/FrameTransform.h"
#include "renderer/HrirSet.h"
#include "support/SofaCdl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace
{
const std::string largestSet = std::string (ORVALINTH_SOURCE_DIR) + "/tests/data/sofa/CIPIC_subject_003_hrir_final.sofa";

double millisecondsOf (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

void resamplingAtLoad (benchmark::State& state, const std::string& path, double sessionRate)
{
    HrirSet set;
    set.prepare (sessionRate);
    FrameTransform transform;
    double resample = 0.0, load = 0.0;

    for (auto _ : state)
    {
        double loadMs = 0.0, ownMs = 0.0, sessionMs = 0.0;
        loadMs = millisecondsOf ([&] {
            if (set.loadSofa (path.c_str()) != 0)
                state.SkipWithError (set.sofaFailureReason().c_str());
        });
        if (set.sofaResampledRate() == 0)
            state.SkipWithError ("the set was not resampled");

        set.sessionRate = (double) set.sofaData.sampleRate;
        ownMs = millisecondsOf ([&] { benchmark::DoNotOptimize (set.makeSofaBank (transform).get()); });
        set.sessionRate = sessionRate;
        sessionMs = millisecondsOf ([&] { benchmark::DoNotOptimize (set.makeSofaBank (transform).get()); });

        state.SetIterationTime (loadMs / 1000.0);
        resample += sessionMs - ownMs;
        load += loadMs;
    }
    const auto n = (double) state.iterations();
    state.counters["resample_ms"] = resample / n;
    state.counters["load_ms"] = load / n;
    state.counters["resample_fraction"] = resample / load;
}

void LargestRealSet (benchmark::State& state)
{
    resamplingAtLoad (state, largestSet, (double) state.range (0));
}

void Set51200Taps (benchmark::State& state)
{
    static TempDirectory directory;
    static const std::string path = SofaCdl::simple (8, 51200).make (directory, "taps51200.sofa");
    if (path.empty())
    {
        state.SkipWithError ("ncgen could not make the 51200-tap set");
        return;
    }
    resamplingAtLoad (state, path, (double) state.range (0));
}
} // namespace

// Wall time: the file is read in the helper process.
BENCHMARK (LargestRealSet)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (5);
BENCHMARK (Set51200Taps)->Arg (44100)->Arg (96000)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (5);
