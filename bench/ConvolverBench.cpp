// Engine costs per 512-sample call with 7 active speakers (the renderer's use). "x_realtime" is how many times
// faster than real time at 48 kHz one core runs; "per_sample" the cost of one output sample (both ears).
#include "renderer/FilterBankExchange.h"
#include "renderer/HrirSet.h"
#include "renderer/PartitionedConvolver.h"
#include "renderer/SpeakerRenderer.h"
#include "renderer/FrameTransform.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr int block = 512;
    constexpr double rate = 48000.0;

    std::vector<std::vector<float>> noiseFeeds()
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> d (-1.0f, 1.0f);
        std::vector<std::vector<float>> feeds (8, std::vector<float> (block));
        for (int s = 0; s < 8; ++s)
            for (auto& x : feeds[(size_t) s])
                x = s == 3 ? 0.0f : d (rng);
        return feeds;
    }

    // Eight noise inputs and two output blocks for a renderer.
    struct RendererIo
    {
        std::vector<std::vector<float>> feeds = noiseFeeds();
        std::vector<float> left = std::vector<float> (block), right = std::vector<float> (block);
        const float* in[8];
        float* out[2] = { left.data(), right.data() };

        RendererIo()
        {
            for (int s = 0; s < 8; ++s)
                in[s] = feeds[(size_t) s].data();
        }
    };

    void setCounters (benchmark::State& state)
    {
        state.counters["x_realtime"] = benchmark::Counter ((double) block / rate, benchmark::Counter::kIsIterationInvariantRate);
        state.counters["per_sample"] = benchmark::Counter ((double) block,
                                                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    std::unique_ptr<PartitionedConvolver> convolverWith (int partitions)
    {
        std::vector<float> table (2 * 8 * 512, 0.0f);
        table[0] = 1.0f;
        auto c = std::make_unique<PartitionedConvolver> (table.data(), partitions);
        std::vector<float> part (512, 0.01f);
        for (int e = 0; e < 2; ++e)
            for (int s = 0; s < 8; ++s)
                for (int p = 0; p < partitions; ++p)
                    c->stagePartition (e, s, p, part.data());
        c->commitPending (partitions);
        return c;
    }
}

static void BM_ConvolverSteady (benchmark::State& state)
{
    const int partitions = (int) state.range (0);
    auto c = convolverWith (partitions);
    auto feeds = noiseFeeds();
    const float* f[8];
    for (int s = 0; s < 8; ++s)
        f[s] = feeds[(size_t) s].data();
    std::vector<float> l (block), r (block);
    c->process (f, l.data(), r.data(), 8, block, false);   // the switch frame
    for (auto _ : state)
    {
        c->process (f, l.data(), r.data(), 8, block, false);
        benchmark::DoNotOptimize (l.data());
    }
    setCounters (state);
}
BENCHMARK (BM_ConvolverSteady)->Arg (1)->Arg (100);

// A frame that crossfades to a new 100-partition bank (adopted by pointer, as the renderer does).
static void BM_ConvolverCrossfadeFrame (benchmark::State& state)
{
    auto c = convolverWith (100);
    FilterBank bank (100);
    bank.partitionCount = 100;
    auto feeds = noiseFeeds();
    const float* f[8];
    for (int s = 0; s < 8; ++s)
        f[s] = feeds[(size_t) s].data();
    std::vector<float> l (block), r (block);
    for (auto _ : state)
    {
        c->adoptPending (bank);
        c->process (f, l.data(), r.data(), 8, block, false);
        benchmark::DoNotOptimize (l.data());
    }
    setCounters (state);
}
BENCHMARK (BM_ConvolverCrossfadeFrame);

// Head tracking: a frame in which all seven loudspeakers change pair (old and new pair over the whole history,
// crossfaded); compare with BM_ConvolverSteady at the same partition count. 1 / x_realtime is the share of the
// frame's real-time budget.
static void BM_ConvolverAllPairsChange (benchmark::State& state)
{
    const int partitions = (int) state.range (0);
    auto c = convolverWith (partitions);
    FilterBank pairs[2] { FilterBank (partitions), FilterBank (partitions) };
    auto feeds = noiseFeeds();
    const float* f[8];
    for (int s = 0; s < 8; ++s)
        f[s] = feeds[(size_t) s].data();
    std::vector<float> l (block), r (block);
    for (int i = 0; i < 2 * partitions; ++i)   // the switch frame and a full history
        c->process (f, l.data(), r.data(), 8, block, false);
    int turn = 0;
    for (auto _ : state)
    {
        const FilterBank& next = pairs[turn];
        turn ^= 1;
        for (int s = 0; s < 8; ++s)
            c->setSpeakerPair (s, next.spectrum (0, s, 0), next.spectrum (1, s, 0));
        c->process (f, l.data(), r.data(), 8, block, false);
        benchmark::DoNotOptimize (l.data());
    }
    setCounters (state);
}
BENCHMARK (BM_ConvolverAllPairsChange)->Arg (1)->Arg (100);

// Whole renderer, 8 input channels, 512-sample blocks.
static void BM_RendererBlock (benchmark::State& state)
{
    SpeakerRenderer r (0);
    r.setAngle (0.1f);
    r.setWidth (0.7f);
    r.setSpeakerLayout (1);
    r.setMasterGain (4.0f);
    r.setInputLayout (5);
    RendererIo io;
    for (auto _ : state)
    {
        r.process (io.in, io.out, 8, 2, block);
        benchmark::DoNotOptimize (io.left.data());
    }
    setCounters (state);
}
BENCHMARK (BM_RendererBlock);

// What a new engine costs before its first output: construction (memory, plans already made in this process)
// and one 512-sample block with the built-in set.
static void BM_RendererStartUp (benchmark::State& state)
{
    RendererIo io;
    for (auto _ : state)
    {
        SpeakerRenderer r (0);
        r.setInputLayout (5);
        r.selectHrirSet (0);
        r.process (io.in, io.out, 8, 2, block);
        benchmark::DoNotOptimize (io.left.data());
    }
}
BENCHMARK (BM_RendererStartUp)->Unit (benchmark::kMicrosecond);

// One 1024-point transform, forward (inverse = 0) or inverse (1), with the fastest separation step the processor runs
// or the portable one: the unit that the figures above can be read against on a busy machine.
static void BM_FrameTransform (benchmark::State& state)
{
    const bool inverse = state.range (0) != 0;
    FrameTransform transform (state.range (1) != 0 ? FrameTransform::Kernels::portable : FrameTransform::Kernels::fastest);
    std::vector<float> frame (1024, 0.0f), spectrum (FilterBank::spectrumFloats);
    for (int i = 0; i < 512; ++i)
        frame[(size_t) i] = (float) (i % 17) * 0.01f;
    transform.forward (frame.data(), spectrum.data());
    for (auto _ : state)
    {
        if (inverse)
            transform.inverse (spectrum.data(), frame.data());
        else
            transform.forward (frame.data(), spectrum.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_FrameTransform)->ArgNames ({ "inverse", "portable" })->ArgsProduct ({ { 0, 1 }, { 0, 1 } });
