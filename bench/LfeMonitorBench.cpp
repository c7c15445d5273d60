// Cost of the LFE monitor path per 512-sample call at 48 kHz: the low-pass and delay (a full LFE signal, the built-in
// set's alignment in place) and while it crossfades to another set's alignment.
#include "renderer/LfeMonitor.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
    constexpr int block = 512;
    constexpr double rate = 48000.0;
}

static void BM_LfeMonitor (benchmark::State& state)
{
    const bool crossfading = state.range (0) != 0;
    const LfeMonitor::CentreAnalysis centre { 24, 1.0f };   // about the built-in set's
    LfeMonitor monitor;
    monitor.setMode (LfeMonitor::monitor);
    monitor.prepare (rate);
    monitor.setFilter (centre, 0.5f);

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> source (block), lfe (block);
    for (auto& x : source)
        x = d (rng);

    for (auto _ : state)
    {
        if (crossfading && ! monitor.isFading)
            monitor.setFilter (centre, 0.5f);
        lfe = source;
        benchmark::DoNotOptimize (monitor.process (lfe.data(), block));
    }
    state.counters["x_realtime"] = benchmark::Counter ((double) block / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["per_sample"] = benchmark::Counter ((double) block, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_LfeMonitor)->Arg (0)->Arg (1);
