/*
 * Computes the 1024-point real FFT as a 512-point complex FFTW transform followed by a separation
 * step, and its inverse as the reverse step followed by a backward transform. A process-wide
 * Shared object, built once under the planner lock, holds both plans, the twiddles and the chosen
 * kernel pair. Each FrameTransform copies those handles and owns only its scratch and halfBins
 * buffers. forward runs the plan into halfBins and then separate into the split spectrum; inverse
 * runs combine into halfBins and then the backward plan.
 */
#include "renderer/FrameTransform.h"

#include "renderer/CpuFeatures.h"
#include "renderer/FilterBank.h"
#include "renderer/RealFft.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

namespace
{
    constexpr int numBins = FilterBank::numBins;
    constexpr int binStride = FilterBank::binStride;
    constexpr int half = FrameTransform::fftSize / 2;   // points of the complex transform
    static_assert (numBins == half + 1, "FilterBank holds the bins of one frame transform");

    // The frame x read as z[n] = x[2n] + i x[2n+1] has the 512-point spectrum Z. With W = exp(-2 pi i / 1024), the
    // even samples' spectrum E[k] = (Z[k] + conj Z[512-k]) / 2 and the odd samples' O[k] = (Z[k] - conj Z[512-k]) / 2i
    // give X[k] = E[k] + W^k O[k] and X[512-k] = conj (E[k] - W^k O[k]); the inverse undoes this. Bins k and 512-k are
    // worked on together, k = 1..256 (256 meets itself; both writes give its value), bins 0 and 512 from Z[0].
    // The twiddles W^k, k = 1..256: 256 real parts, then 256 imaginary parts.
    constexpr int pairs = half / 2;

    // Holds W^k for k = 1..256 in the layout the kernels read: the real part at values[k-1], the
    // imaginary part at values[256+k-1].
    struct Twiddles
    {
        alignas (64) float values[2 * pairs];

        Twiddles()
        {
            // cos and sin of angles up to pi/4 only, by symmetry, so that W^256 is exactly -i.
            const double step = 2.0 * M_PI / (double) FrameTransform::fftSize;
            for (int k = 1; k <= pairs; ++k)
            {
                // Up to k = 128 the angle is 2 pi k / 1024 and cos and -sin are used directly.
                // Above it, cos of that angle equals sin(step (256 - k)), because step 256 is
                // pi/2. Example: k = 256 gives angle 0, so the stored values are sin 0 = 0 and
                // -cos 0 = -1 exactly.
                const bool low = k <= pairs / 2;
                const double angle = step * (double) (low ? k : pairs - k);
                values[k - 1] = (float) (low ? std::cos (angle) : std::sin (angle));
                values[pairs + k - 1] = (float) -(low ? std::sin (angle) : std::cos (angle));
            }
        }
    };

    // halfBins: the 512 interleaved bins of Z; spectrum: split X.
#define ORVALINTH_SEPARATE_PAIR(k)                                                                             \
    {                                                                                                          \
        const float ar = halfBins[2 * (k)], ai = halfBins[2 * (k) + 1];                                        \
        const float br = halfBins[2 * (half - (k))], bi = halfBins[2 * (half - (k)) + 1];                      \
        const float wr = twiddles[(k) - 1], wi = twiddles[pairs + (k) - 1];                                    \
        const float sr = 0.5f * (ar + br), si = 0.5f * (ai - bi);                                              \
        const float dr = 0.5f * (ai + bi), di = 0.5f * (br - ar);                                              \
        const float tr = wr * dr - wi * di, ti = wr * di + wi * dr;                                            \
        re[k] = sr + tr;                                                                                       \
        im[k] = si + ti;                                                                                       \
        re[half - (k)] = sr - tr;                                                                              \
        im[half - (k)] = ti - si;                                                                              \
    }

    // The inverse of the above, scaled by 2 so that the 512-point inverse gives the 1024-point one's scale.
#define ORVALINTH_COMBINE_PAIR(k)                                                                              \
    {                                                                                                          \
        const float xr = re[k], xi = im[k];                                                                    \
        const float yr = re[half - (k)], yi = im[half - (k)];                                                  \
        const float wr = twiddles[(k) - 1], wi = twiddles[pairs + (k) - 1];                                    \
        const float sr = xr + yr, si = xi - yi;                                                                \
        const float dr = xr - yr, di = xi + yi;                                                                \
        const float pr = wi * dr - wr * di, pi = wr * dr + wi * di;                                            \
        halfBins[2 * (k)] = sr + pr;                                                                           \
        halfBins[2 * (k) + 1] = si + pi;                                                                       \
        halfBins[2 * (half - (k))] = sr - pr;                                                                  \
        halfBins[2 * (half - (k)) + 1] = pi - si;                                                              \
    }

    // With Z[0] = (sum of even samples) + i (sum of odd samples), X[0] = Z0r + Z0i and X[512] =
    // Z0r - Z0i, both real. The padding bins 513..519 of both halves are zeroed here, which keeps
    // the layout's rule that they stay zero.
    void separateEnds (const float* halfBins, float* re, float* im) noexcept
    {
        re[0] = halfBins[0] + halfBins[1];
        im[0] = 0.0f;
        re[half] = halfBins[0] - halfBins[1];
        im[half] = 0.0f;
        std::memset (re + numBins, 0, (binStride - numBins) * sizeof (float));
        std::memset (im + numBins, 0, (binStride - numBins) * sizeof (float));
    }

    // Undoes separateEnds, doubled like the pairs: re[0] + re[512] = 2 Z0r and re[0] - re[512] = 2
    // Z0i. The imaginary parts at bins 0 and 512 are not read.
    void combineEnds (const float* re, float* halfBins) noexcept
    {
        halfBins[0] = re[0] + re[half];
        halfBins[1] = re[0] - re[half];
    }

    // Works through one pair of bins per iteration using the same formulas as separateAvx2, then
    // handles the end bins and the padding.
    void separatePortable (const float* halfBins, const float* twiddles, float* spectrum) noexcept
    {
        float* re = spectrum;
        float* im = spectrum + binStride;
        for (int k = 1; k <= pairs; ++k)
            ORVALINTH_SEPARATE_PAIR (k)
        separateEnds (halfBins, re, im);
    }

    void combinePortable (const float* spectrum, const float* twiddles, float* halfBins) noexcept
    {
        const float* re = spectrum;
        const float* im = spectrum + binStride;
        for (int k = 1; k <= pairs; ++k)
            ORVALINTH_COMBINE_PAIR (k)
        combineEnds (re, halfBins);
    }
#undef ORVALINTH_SEPARATE_PAIR
#undef ORVALINTH_COMBINE_PAIR

#if ORVALINTH_AVX2_KERNELS
    // Eight pairs a step: bins k..k+7 and, reversed, 512-k-7..512-k. The compiler does not vectorise the reversed,
    // interleaved reads of the portable loop.
    #define ORVALINTH_AVX2 __attribute__ ((target ("avx2,fma")))

    // Reverses the eight lanes, so that bins m..m+7 become m+7..m and the mirrored bins line up
    // lane by lane with k..k+7.
    ORVALINTH_AVX2 inline __m256 reversed (__m256 v) noexcept
    {
        return _mm256_permutevar8x32_ps (v, _mm256_setr_epi32 (7, 6, 5, 4, 3, 2, 1, 0));
    }

    // Eight interleaved bins -> real and imaginary parts, in order.
    ORVALINTH_AVX2 inline void deinterleave (const float* bins, __m256& real, __m256& imag) noexcept
    {
        // The 0x88 shuffle takes the even floats (real parts) from each 128-bit lane of low and
        // high, and 0xdd takes the odd ones (imaginary parts).
        const __m256 low = _mm256_loadu_ps (bins);
        const __m256 high = _mm256_loadu_ps (bins + 8);
        // The shuffles leave the bins in the order 0 1 4 5 2 3 6 7; swapping the middle 64-bit pairs restores it.
        real = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (low, high, 0x88)), 0xd8));
        imag = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (low, high, 0xdd)), 0xd8));
    }

    // As deinterleave, with the eight bins in reverse order.
    ORVALINTH_AVX2 inline void deinterleaveReversed (const float* bins, __m256& real, __m256& imag) noexcept
    {
        const __m256 low = _mm256_loadu_ps (bins);
        const __m256 high = _mm256_loadu_ps (bins + 8);
        // A single permute both repairs the 0 1 4 5 2 3 6 7 order left by the shuffles and
        // reverses it: output lane 0 takes position 7 (bin 7), lane 2 takes position 3 (bin 5),
        // and so on down to bin 0.
        const __m256i order = _mm256_setr_epi32 (7, 6, 3, 2, 5, 4, 1, 0);
        real = _mm256_permutevar8x32_ps (_mm256_shuffle_ps (low, high, 0x88), order);
        imag = _mm256_permutevar8x32_ps (_mm256_shuffle_ps (low, high, 0xdd), order);
    }

    ORVALINTH_AVX2 inline void interleave (__m256 real, __m256 imag, float* bins) noexcept
    {
        // unpacklo and unpackhi interleave within each 128-bit lane, giving bins 0 1 | 4 5 and 2 3
        // | 6 7. The two permute2f128 stores regroup these into bins 0..3 and 4..7.
        const __m256 low = _mm256_unpacklo_ps (real, imag);
        const __m256 high = _mm256_unpackhi_ps (real, imag);
        _mm256_storeu_ps (bins, _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (bins + 8, _mm256_permute2f128_ps (low, high, 0x31));
    }

    ORVALINTH_AVX2 void separateAvx2 (const float* halfBins, const float* twiddles, float* spectrum) noexcept
    {
        float* re = spectrum;
        float* im = spectrum + binStride;
        const __m256 oneHalf = _mm256_set1_ps (0.5f);
        // k runs 1, 9, ..., 249: 32 steps cover k = 1..256 exactly, because 256 is a multiple of
        // 8.
        for (int k = 1; k <= pairs; k += 8)
        {
            // Example: k = 1 gives mirror 504, bins 504..511, which reversed are bins 512-1 down
            // to 512-8. k = 249 gives mirror 256, so bin 256 falls in both halves of the last
            // step.
            const int mirror = half - k - 7;
            __m256 ar, ai, br, bi;
            deinterleave (halfBins + 2 * k, ar, ai);
            deinterleaveReversed (halfBins + 2 * mirror, br, bi);
            const __m256 wr = _mm256_loadu_ps (twiddles + k - 1);
            const __m256 wi = _mm256_loadu_ps (twiddles + pairs + k - 1);
            const __m256 sr = _mm256_mul_ps (oneHalf, _mm256_add_ps (ar, br));
            const __m256 si = _mm256_mul_ps (oneHalf, _mm256_sub_ps (ai, bi));
            const __m256 dr = _mm256_mul_ps (oneHalf, _mm256_add_ps (ai, bi));
            const __m256 di = _mm256_mul_ps (oneHalf, _mm256_sub_ps (br, ar));
            const __m256 tr = _mm256_fmsub_ps (wr, dr, _mm256_mul_ps (wi, di));
            const __m256 ti = _mm256_fmadd_ps (wr, di, _mm256_mul_ps (wi, dr));
            _mm256_storeu_ps (re + k, _mm256_add_ps (sr, tr));
            _mm256_storeu_ps (im + k, _mm256_add_ps (si, ti));
            // The mirrored stores come after the forward ones, so at bin 256 the second write
            // stands, with the same value.
            _mm256_storeu_ps (re + mirror, reversed (_mm256_sub_ps (sr, tr)));
            _mm256_storeu_ps (im + mirror, reversed (_mm256_sub_ps (ti, si)));
        }
        separateEnds (halfBins, re, im);
    }

    ORVALINTH_AVX2 void combineAvx2 (const float* spectrum, const float* twiddles, float* halfBins) noexcept
    {
        const float* re = spectrum;
        const float* im = spectrum + binStride;
        for (int k = 1; k <= pairs; k += 8)
        {
            const int mirror = half - k - 7;
            const __m256 xr = _mm256_loadu_ps (re + k);
            const __m256 xi = _mm256_loadu_ps (im + k);
            const __m256 yr = reversed (_mm256_loadu_ps (re + mirror));
            const __m256 yi = reversed (_mm256_loadu_ps (im + mirror));
            const __m256 wr = _mm256_loadu_ps (twiddles + k - 1);
            const __m256 wi = _mm256_loadu_ps (twiddles + pairs + k - 1);
            const __m256 sr = _mm256_add_ps (xr, yr);
            const __m256 si = _mm256_sub_ps (xi, yi);
            const __m256 dr = _mm256_sub_ps (xr, yr);
            const __m256 di = _mm256_add_ps (xi, yi);
            // p is i conj(W^k) d, which is 2 i O[k], so twice Z[k] is s + p and twice Z[512-k] is
            // conj(s - p).
            const __m256 pr = _mm256_fmsub_ps (wi, dr, _mm256_mul_ps (wr, di));
            const __m256 pi = _mm256_fmadd_ps (wr, dr, _mm256_mul_ps (wi, di));
            interleave (_mm256_add_ps (sr, pr), _mm256_add_ps (si, pi), halfBins + 2 * k);
            interleave (reversed (_mm256_sub_ps (sr, pr)), reversed (_mm256_sub_ps (pi, si)), halfBins + 2 * mirror);
        }
        combineEnds (re, halfBins);
    }
    #undef ORVALINTH_AVX2
#endif

    // Starts as the portable pair; chooseKernels replaces both members or neither, so separate and
    // combine come from the same form.
    struct KernelPair
    {
        FrameTransform::Separate separate = separatePortable;
        FrameTransform::Combine combine = combinePortable;
    };

    KernelPair chooseKernels() noexcept
    {
        KernelPair chosen;
#if ORVALINTH_AVX2_KERNELS
        // The AVX2 pair is chosen only when the build includes those kernels and
        // cpuRunsAvx2Kernels reports true.
        if (cpuRunsAvx2Kernels())
        {
            chosen.separate = separateAvx2;
            chosen.combine = combineAvx2;
        }
#endif
        return chosen;
    }

    // What every instance shares: the two plans, made on first use and destroyed when the process (or the plug-in
    // library) ends, both under the planner lock; the twiddles; the kernels this processor runs.
    struct Shared
    {
        fftwf_plan forward = nullptr;
        fftwf_plan inverse = nullptr;
        Twiddles twiddles;
        KernelPair fastest = chooseKernels();

        Shared()
        {
            // Plans are made on arrays of FFTW's own alignment; executing on others is checked per call.
            fftwf_complex* samples = fftwf_alloc_complex (half);
            fftwf_complex* bins = fftwf_alloc_complex (half);
            if (samples != nullptr && bins != nullptr)
            {
                forward = fftwf_plan_dft_1d (half, samples, bins, FFTW_FORWARD, FFTW_ESTIMATE);
                inverse = fftwf_plan_dft_1d (half, bins, samples, FFTW_BACKWARD, FFTW_ESTIMATE);
            }
            // The arrays are freed even on success, because the plans are later run only through
            // fftwf_execute_dft on other arrays.
            fftwf_free (samples);
            fftwf_free (bins);
            // A failed allocation also ends here, since the plans then stay null; destroy releases
            // whichever plan was made before the exception.
            if (forward == nullptr || inverse == nullptr)
            {
                destroy();   // the caller holds the planner lock
                throw std::runtime_error ("FFTW could not plan the frame transform");
            }
        }

        // This runs at static destruction, where no shared() call holds the planner lock, so it
        // takes the lock itself.
        ~Shared()
        {
            std::lock_guard<std::mutex> lock (RealFft::plannerLock());
            destroy();
        }

        void destroy() noexcept
        {
            if (forward != nullptr)
                fftwf_destroy_plan (forward);
            if (inverse != nullptr)
                fftwf_destroy_plan (inverse);
            // Nulling the handles makes a repeated destroy do nothing.
            forward = inverse = nullptr;
        }
    };

    const Shared& shared()
    {
        // The lock covers the first construction, which does the planning. If that constructor
        // throws, instance stays uninitialised and the next call retries under the same lock.
        std::lock_guard<std::mutex> lock (RealFft::plannerLock());
        static const Shared instance;
        return instance;
    }

    // Returns true when the pointer has the same alignment as the arrays the plans were made on,
    // which fftwf_execute_dft needs for a new array.
    bool fftwAligned (const void* p) noexcept
    {
        return fftwf_alignment_of (static_cast<float*> (const_cast<void*> (p))) == 0;
    }

    fftwf_complex* asComplex (float* p) noexcept
    {
        return reinterpret_cast<fftwf_complex*> (p);   // pairs of floats, the layout FFTW documents
    }
}

// Copies the process-wide plans, twiddles and kernels as handles; the plans stay owned by Shared,
// so the destructor frees only this instance's two buffers.
FrameTransform::FrameTransform (Kernels kernels)
{
    const Shared& s = shared();
    forwardPlan = s.forward;
    inversePlan = s.inverse;
    twiddles = s.twiddles.values;
    separate = kernels == Kernels::fastest ? s.fastest.separate : separatePortable;
    combine = kernels == Kernels::fastest ? s.fastest.combine : combinePortable;

    // Each buffer holds fftSize floats: scratch holds one real frame, halfBins the 512 complex
    // bins of Z.
    scratch = fftwf_alloc_real (fftSize);
    halfBins = fftwf_alloc_real (fftSize);
    if (scratch == nullptr || halfBins == nullptr)
    {
        fftwf_free (scratch);
        fftwf_free (halfBins);
        throw std::bad_alloc();
    }
}

FrameTransform::~FrameTransform()
{
    fftwf_free (scratch);
    fftwf_free (halfBins);
}

// Reads the 1024 samples as 512 complex pairs, runs the 512-point plan into halfBins, then
// separates those into the 513 split bins. An input that fails the alignment check is first copied
// to scratch.
void FrameTransform::forward (const float* samples, float* spectrum) noexcept
{
    float* input = const_cast<float*> (samples);   // an out-of-place complex plan does not write its input
    if (! fftwAligned (samples))
    {
        std::memcpy (scratch, samples, fftSize * sizeof (float));
        input = scratch;
    }
    fftwf_execute_dft (forwardPlan, asComplex (input), asComplex (halfBins));
    separate (halfBins, twiddles, spectrum);
}

// Rebuilds twice Z from the split spectrum, then runs the backward 512-point plan; read as 1024
// reals, its output is the unscaled 1024-point inverse. A misaligned destination receives the
// result through scratch and a copy.
void FrameTransform::inverse (const float* spectrum, float* samples) noexcept
{
    combine (spectrum, twiddles, halfBins);
    if (fftwAligned (samples))
    {
        fftwf_execute_dft (inversePlan, asComplex (halfBins), asComplex (samples));
    }
    else
    {
        fftwf_execute_dft (inversePlan, asComplex (halfBins), asComplex (scratch));
        std::memcpy (samples, scratch, fftSize * sizeof (float));
    }
}
