// Cost of preparing a SOFA-derived set of 100 partitions (1600 forward transforms), done off the audio thread.
// "block_fraction" relates it to one 512-sample block at 48 kHz (10.67 ms).
#include "renderer/HrirSet.h"
#include "renderer/FrameTransform.h"

#include <benchmark/benchmark.h>


static void BM_SofaBankBuild (benchmark::State& state)
{
    HrirSet set;
    SofaData& r = set.sofaData;
    const int m = 8, n = 51200;
    r.azimuth.resize (m);
    r.elevation.assign (m, 0.0f);
    r.distance.resize (m);
    r.delays.assign (2 * m, 0);
    r.ir.assign ((size_t) m * 2 * n, 0.0f);
    for (int i = 0; i < m; ++i)
    {
        r.azimuth[i] = (float) HrirSet::speakerAzimuths[i];
        r.distance[i] = 1.0f;
        r.ir[(size_t) i * 2 * n] = 1.0f;
    }
    r.fileId = 1;
    r.irLength = n;
    r.sampleRate = 48000;
    r.measurementCount = m;

    FrameTransform transform;
    for (auto _ : state)
    {
        auto bank = set.makeSofaBank (transform);
        benchmark::DoNotOptimize (bank.get());
    }
    state.counters["block_fraction"] = benchmark::Counter (512.0 / 48000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SofaBankBuild)->Unit (benchmark::kMillisecond);
