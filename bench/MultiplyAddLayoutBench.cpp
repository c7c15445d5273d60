// The convolver's multiply-add on the split-complex layout the engine uses, against the same work on interleaved
// complex spectra (re, im, re, im, ...), both four partitions per pass with AVX2 and FMA, on the data of one frame:
// 7 speakers, argument = partitions (4: cache-resident, 100: the longest sets, read from memory).
#include "renderer/ComplexMultiplyAdd.h"
#include "renderer/CpuFeatures.h"
#include "renderer/FilterBank.h"

#include <benchmark/benchmark.h>

#include <random>

#if ORVALINTH_AVX2_KERNELS

namespace
{
    constexpr int floats = FilterBank::spectrumFloats;
    constexpr int group = ComplexMultiplyAdd::maxGroup;
    constexpr int speakers = 7;

    // Filters [ear][speaker][partition] and history [speaker][entry] as in FilterBank, random contents.
    struct FrameData
    {
        explicit FrameData (int partitionCount) : partitions (partitionCount), bank (partitionCount)
        {
            std::mt19937 rng (1);
            std::uniform_real_distribution<float> d (-1.0f, 1.0f);
            for (int s = 0; s < speakers; ++s)
                for (int p = 0; p < partitions; ++p)
                    for (float* spectrum : { bank.spectrum (0, s, p), bank.spectrum (1, s, p), bank.history (s, p) })
                        for (int i = 0; i < floats; ++i)
                            spectrum[i] = d (rng);
            accumulators = FilterBank::allocate (2 * floats);
        }

        int partitions;
        FilterBank bank;
        FilterBank::AlignedFloats accumulators;
    };

    // a += x h with complex values interleaved: two partial sums per ear (x real parts times h, x imaginary parts
    // times h with its pairs swapped), combined once per pass.
    __attribute__ ((target ("avx2,fma"))) void interleavedGroup (const float* const* x, const float* h0, const float* h1,
                                                                float* a0, float* a1) noexcept
    {
        for (int k = 0; k < floats; k += 8)
        {
            __m256 p0 = _mm256_setzero_ps(), q0 = p0, p1 = p0, q1 = p0;
            for (int g = 0; g < group; ++g)
            {
                const __m256 xv = _mm256_load_ps (x[g] + k);
                const __m256 re = _mm256_moveldup_ps (xv), im = _mm256_movehdup_ps (xv);
                const __m256 u = _mm256_load_ps (h0 + g * floats + k), v = _mm256_load_ps (h1 + g * floats + k);
                p0 = _mm256_fmadd_ps (re, u, p0);
                q0 = _mm256_fmadd_ps (im, _mm256_permute_ps (u, 0xb1), q0);
                p1 = _mm256_fmadd_ps (re, v, p1);
                q1 = _mm256_fmadd_ps (im, _mm256_permute_ps (v, 0xb1), q1);
            }
            _mm256_store_ps (a0 + k, _mm256_add_ps (_mm256_load_ps (a0 + k), _mm256_addsub_ps (p0, q0)));
            _mm256_store_ps (a1 + k, _mm256_add_ps (_mm256_load_ps (a1 + k), _mm256_addsub_ps (p1, q1)));
        }
    }

    template <typename Pass>
    void runFrames (benchmark::State& state, Pass&& pass)
    {
        FrameData data ((int) state.range (0));
        float* a0 = data.accumulators.get();
        float* a1 = a0 + floats;
        for (auto _ : state)
        {
            for (int s = 0; s < speakers; ++s)
                for (int d = 0; d < data.partitions; d += group)
                {
                    const float* x[group];
                    for (int g = 0; g < group; ++g)
                        x[g] = data.bank.history (s, d + g);
                    pass (x, data.bank.spectrum (0, s, d), data.bank.spectrum (1, s, d), a0, a1);
                }
            benchmark::DoNotOptimize (a0);
        }
        state.counters["bytes_per_frame"] = (double) speakers * 3 * data.partitions * floats * sizeof (float);
    }
}

static void BM_MultiplyAddSplit (benchmark::State& state)
{
    const auto kernel = ComplexMultiplyAdd::kernel();
    runFrames (state, [kernel] (const float* const* x, const float* h0, const float* h1, float* a0, float* a1) {
        kernel (x, group, h0, h1, a0, a1);
    });
}
BENCHMARK (BM_MultiplyAddSplit)->Arg (4)->Arg (100);

static void BM_MultiplyAddInterleaved (benchmark::State& state)
{
    if (! cpuRunsAvx2Kernels())
    {
        state.SkipWithError ("needs AVX2 and FMA");
        return;
    }
    runFrames (state, interleavedGroup);
}
BENCHMARK (BM_MultiplyAddInterleaved)->Arg (4)->Arg (100);
#endif
