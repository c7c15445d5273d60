// What HRIR EQ "Diffuse-field" adds to a SOFA load: the filter bank of a loaded set made with EQ off (the eight
// pairs transformed) and with diffuse-field EQ (the average over the whole file, then eight equalised pairs), for
// the largest real set in the test data (CIPIC, 1250 x 2 x 200) and for a 51200-tap set (72 directions).
// Compare with SofaLoadInProcess / SofaLoadThroughHelper for the load itself.
#include "renderer/FrameTransform.h"
#include "renderer/HrirSet.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace
{
const std::string largestSet = std::string (ORVALINTH_SOURCE_DIR) + "/tests/data/sofa/CIPIC_subject_003_hrir_final.sofa";

/** 72 directions on the horizon, each ear a decaying noise of 51200 samples at 48 kHz. */
bool fillLongSet (SofaReader& reader)
{
    constexpr int m = 72, n = 51200;
    reader.release();
    reader.azimuth = static_cast<float*> (std::malloc (sizeof (float) * m));
    reader.elevation = static_cast<float*> (std::calloc (m, sizeof (float)));
    reader.distance = static_cast<float*> (std::malloc (sizeof (float) * m));
    reader.delays = static_cast<int32_t*> (std::calloc (2 * m, sizeof (int32_t)));
    reader.ir = static_cast<float*> (std::malloc (sizeof (float) * m * 2 * n));
    if (reader.azimuth == nullptr || reader.elevation == nullptr || reader.distance == nullptr
        || reader.delays == nullptr || reader.ir == nullptr)
        return false;
    std::mt19937 rng (1);
    std::normal_distribution<float> noise;
    for (int i = 0; i < m; ++i)
    {
        reader.azimuth[i] = 5.0f * static_cast<float> (i);
        reader.distance[i] = 1.0f;
    }
    for (size_t i = 0; i < static_cast<size_t> (m) * 2 * n; ++i)
        reader.ir[i] = 0.1f * noise (rng) * std::exp (-static_cast<float> (i % n) / 4800.0f);
    reader.fileId = 1;
    reader.irLength = n;
    reader.measurementCount = m;
    reader.sampleRate = 48000;
    return true;
}

void makeBank (benchmark::State& state, bool longSet, int eq)
{
    HrirSet set;
    set.setSofaEq (eq); // nothing loaded yet: only the choice
    const bool loaded = longSet ? fillLongSet (set.sofaReader) : set.sofaReader.loadInProcess (largestSet.c_str()) == 0;
    if (! loaded)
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
