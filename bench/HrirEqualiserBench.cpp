// What HRIR EQ "Diffuse-field" adds to a SOFA load: the filter bank of a loaded set made with EQ off (the eight
// pairs transformed) and with diffuse-field EQ (the average over the whole file, then eight equalised pairs), for
// the largest real set in the test data (CIPIC, 1250 x 2 x 200) and for a 51200-tap set (72 directions).
// Compare with SofaLoadInProcess / SofaLoadThroughHelper for the load itself.
#include "renderer/FrameTransform.h"
#include "renderer/HrirSet.h"
#include "renderer/SofaLoader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

namespace
{
const std::string largestSet = std::string (ORVALINTH_SOURCE_DIR) + "/tests/data/sofa/CIPIC_subject_003_hrir_final.sofa";

/** 72 directions on the horizon, each ear a decaying noise of 51200 samples at 48 kHz. */
void fillLongSet (SofaData& data)
{
    constexpr int m = 72, n = 51200;
    data = SofaData {};
    data.azimuth.resize (m);
    data.elevation.assign (m, 0.0f);
    data.distance.resize (m);
    data.delays.assign (2 * m, 0);
    data.ir.resize ((size_t) m * 2 * n);
    std::mt19937 rng (1);
    std::normal_distribution<float> noise;
    for (int i = 0; i < m; ++i)
    {
        data.azimuth[i] = 5.0f * static_cast<float> (i);
        data.distance[i] = 1.0f;
    }
    for (size_t i = 0; i < static_cast<size_t> (m) * 2 * n; ++i)
        data.ir[i] = 0.1f * noise (rng) * std::exp (-static_cast<float> (i % n) / 4800.0f);
    data.fileId = 1;
    data.irLength = n;
    data.measurementCount = m;
    data.sampleRate = 48000;
}

void makeBank (benchmark::State& state, bool longSet, int eq)
{
    HrirSet set;
    set.setSofaEq (eq); // nothing loaded yet: only the choice
    if (longSet)
        fillLongSet (set.sofaData);
    else
        set.sofaData = SofaLoader::loadInProcess (largestSet.c_str()).data;
    if (set.sofaData.fileId == 0)
    {
        state.SkipWithError ("set not loaded");
        return;
    }
    FrameTransform transform;
    std::lock_guard<std::mutex> lock (set.loadMutex);
    for (auto _ : state)
        benchmark::DoNotOptimize (set.makeSofaBank (transform));
}

void SofaBankCipicEqOff (benchmark::State& state) { makeBank (state, false, HrirSet::eqOff); }
void SofaBankCipicDiffuseField (benchmark::State& state) { makeBank (state, false, HrirSet::eqDiffuseField); }
void SofaBank51200TapsEqOff (benchmark::State& state) { makeBank (state, true, HrirSet::eqOff); }
void SofaBank51200TapsDiffuseField (benchmark::State& state) { makeBank (state, true, HrirSet::eqDiffuseField); }
} // namespace

BENCHMARK (SofaBankCipicEqOff)->Unit (benchmark::kMillisecond);
BENCHMARK (SofaBankCipicDiffuseField)->Unit (benchmark::kMillisecond);
BENCHMARK (SofaBank51200TapsEqOff)->Unit (benchmark::kMillisecond);
BENCHMARK (SofaBank51200TapsDiffuseField)->Unit (benchmark::kMillisecond);
