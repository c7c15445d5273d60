/*
 * Picks, once per process, a function that adds the complex products of a group of input spectra
 * with two filters' partitions into two accumulators. Each group size from one to four has its own
 * instance, and bySize sends a call's count to it. The portable and AVX2 families are built the
 * same way. choose() tests the CPU only when the AVX2 variants were compiled, and kernel() keeps
 * its answer, so every later call returns the same pointer.
 */
#include "renderer/ComplexMultiplyAdd.h"

#include "renderer/CpuFeatures.h"
#include "renderer/FilterBank.h"

#include <iterator>


namespace
{
    constexpr int binStride = FilterBank::binStride;
    constexpr int spectrumFloats = FilterBank::spectrumFloats;

    template <int count>
    void portableGroup (const float* const* x, const float* h0, const float* h1, float* a0, float* a1) noexcept
    {
        for (int k = 0; k < binStride; ++k)
        {
            // The accumulators stay in locals across the whole group and are stored once, so each
            // bin's sum adds the groups in order g = 0, 1, and so on.
            float r0 = a0[k], i0 = a0[binStride + k], r1 = a1[k], i1 = a1[binStride + k];
            for (int g = 0; g < count; ++g)
            {
                const float re = x[g][k];
                const float im = x[g][binStride + k];
                // Partition g of each filter starts spectrumFloats floats after partition g - 1.
                const float* p0 = h0 + g * spectrumFloats + k;
                const float* p1 = h1 + g * spectrumFloats + k;
                // This is the complex product in split form. For x = 1 + 2i and h = 3 + 4i, the
                // real part gains 1*3 - 2*4 = -5 and the imaginary part gains 1*4 + 2*3 = 10.
                r0 += re * p0[0] - im * p0[binStride];
                i0 += re * p0[binStride] + im * p0[0];
                r1 += re * p1[0] - im * p1[binStride];
                i1 += re * p1[binStride] + im * p1[0];
            }
            a0[k] = r0;
            a0[binStride + k] = i0;
            a1[k] = r1;
            a1[binStride + k] = i1;
        }
    }

    using Group = void (*) (const float* const*, const float*, const float*, float*, float*) noexcept;

    // One function per group size, so that each inner loop is unrolled with its accumulators in registers.
    template <Group one, Group two, Group three, Group four>
    void bySize (const float* const* x, int count, const float* h0, const float* h1, float* a0, float* a1) noexcept
    {
        static constexpr Group groups[] = { one, two, three, four };
        static_assert (std::size (groups) == ComplexMultiplyAdd::maxGroup);
        // A count outside 1..maxGroup runs nothing and leaves the accumulators unchanged.
        if (count >= 1 && count <= ComplexMultiplyAdd::maxGroup)
            groups[count - 1] (x, h0, h1, a0, a1);
    }

    constexpr ComplexMultiplyAdd::Kernel portable = bySize<portableGroup<1>, portableGroup<2>, portableGroup<3>, portableGroup<4>>;

#if ORVALINTH_AVX2_KERNELS
    // Eight bins per step, the four accumulator vectors in registers across the group. Unaligned loads: as fast as
    // aligned ones on the 32-byte aligned banks, and a caller's own pair may lie anywhere.
    template <int count>
    __attribute__ ((target ("avx2,fma"))) void avx2Group (const float* const* x, const float* h0, const float* h1,
                                                         float* a0, float* a1) noexcept
    {
        const float* xs[count];
        for (int g = 0; g < count; ++g)
            xs[g] = x[g];
        // Each 256-bit register holds eight floats, so one step covers bins k to k + 7 of both
        // halves.
        for (int k = 0; k < binStride; k += 8)
        {
            __m256 r0 = _mm256_loadu_ps (a0 + k), i0 = _mm256_loadu_ps (a0 + binStride + k);
            __m256 r1 = _mm256_loadu_ps (a1 + k), i1 = _mm256_loadu_ps (a1 + binStride + k);
            for (int g = 0; g < count; ++g)
            {
                const __m256 re = _mm256_loadu_ps (xs[g] + k), im = _mm256_loadu_ps (xs[g] + binStride + k);
                const float* p0 = h0 + g * spectrumFloats + k;
                const float* p1 = h1 + g * spectrumFloats + k;
                __m256 hr = _mm256_loadu_ps (p0), hi = _mm256_loadu_ps (p0 + binStride);
                // These are the portable loop's sums with fused operations: r0 + re*hr - im*hi and
                // i0 + re*hi + im*hr, for eight bins at once.
                r0 = _mm256_fnmadd_ps (im, hi, _mm256_fmadd_ps (re, hr, r0));
                i0 = _mm256_fmadd_ps (im, hr, _mm256_fmadd_ps (re, hi, i0));
                hr = _mm256_loadu_ps (p1);
                hi = _mm256_loadu_ps (p1 + binStride);
                r1 = _mm256_fnmadd_ps (im, hi, _mm256_fmadd_ps (re, hr, r1));
                i1 = _mm256_fmadd_ps (im, hr, _mm256_fmadd_ps (re, hi, i1));
            }
            _mm256_storeu_ps (a0 + k, r0);
            _mm256_storeu_ps (a0 + binStride + k, i0);
            _mm256_storeu_ps (a1 + k, r1);
            _mm256_storeu_ps (a1 + binStride + k, i1);
        }
    }

    constexpr ComplexMultiplyAdd::Kernel avx2 = bySize<avx2Group<1>, avx2Group<2>, avx2Group<3>, avx2Group<4>>;
#endif

    ComplexMultiplyAdd::Kernel choose() noexcept
    {
#if ORVALINTH_AVX2_KERNELS
        if (cpuRunsAvx2Kernels())
            return avx2;
#endif
        return portable;
    }
}

ComplexMultiplyAdd::Kernel ComplexMultiplyAdd::kernel() noexcept
{
    // The language runs this initialisation once, even when threads reach it together, so the CPU
    // is queried only on the first call.
    static const Kernel chosen = choose();
    return chosen;
}

ComplexMultiplyAdd::Kernel ComplexMultiplyAdd::portableKernel() noexcept
{
    return portable;
}
