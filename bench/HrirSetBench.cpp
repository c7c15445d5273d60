// Cost of preparing a SOFA-derived set of 100 partitions (1600 forward transforms), done off the audio thread.
// "block_fraction" relates it to one 512-sample block at 48 kHz (10.67 ms).
#include "renderer/HrirSet.h"
#include "renderer/FrameTransform.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

static void BM_SofaBankBuild (benchmark::State& state)
{
    HrirSet set;
    SofaReader& r = set.sofaReader;
    const int m = 8, n = 51200;
    r.azimuth = static_cast<float*> (std::malloc (sizeof (float) * m));
    r.elevation = static_cast<float*> (std::calloc (m, sizeof (float)));
    r.distance = static_cast<float*> (std::malloc (sizeof (float) * m));
    r.delays = static_cast<int32_t*> (std::calloc (2 * m, sizeof (int32_t)));
    r.ir = static_cast<float*> (std::calloc ((size_t) m * 2 * n, sizeof (float)));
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
