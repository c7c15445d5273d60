#include "renderer/FrameTransform.h"

#include "renderer/FilterBank.h"
#include "renderer/RealFft.h"

#include <cstring>
#include <mutex>
#if defined(__SSE2__)
    #include <emmintrin.h>
#endif
#include <new>
#include <stdexcept>

namespace
{
    constexpr int numBins = FilterBank::numBins;
    constexpr int binStride = FilterBank::binStride;
    static_assert (numBins == FrameTransform::fftSize / 2 + 1, "FilterBank holds the bins of one frame transform");

    // The process's two plans. Made on first use and destroyed when the process (or the plug-in library) ends,
    // both under the planner lock.
    struct Plans
    {
        fftwf_plan forward = nullptr;
        fftwf_plan inverse = nullptr;

        Plans()
        {
            // Plans are made on arrays of FFTW's own alignment; executing on others is checked per call.
            float* samples = fftwf_alloc_real (FrameTransform::fftSize);
            fftwf_complex* spectrum = fftwf_alloc_complex (numBins);
            if (samples != nullptr && spectrum != nullptr)
            {
                forward = fftwf_plan_dft_r2c_1d (FrameTransform::fftSize, samples, spectrum, FFTW_ESTIMATE);
                inverse = fftwf_plan_dft_c2r_1d (FrameTransform::fftSize, spectrum, samples, FFTW_ESTIMATE);
            }
            fftwf_free (samples);
            fftwf_free (spectrum);
            if (forward == nullptr || inverse == nullptr)
            {
                destroy();   // the caller holds the planner lock
                throw std::runtime_error ("FFTW could not plan the frame transform");
            }
        }

        ~Plans()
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
            forward = inverse = nullptr;
        }
    };

    const Plans& processPlans()
    {
        std::lock_guard<std::mutex> lock (RealFft::plannerLock());
        static const Plans plans;
        return plans;
    }

    bool fftwAligned (const void* p) noexcept
    {
        return fftwf_alignment_of (static_cast<float*> (const_cast<void*> (p))) == 0;
    }
}

FrameTransform::FrameTransform()
{
    const Plans& plans = processPlans();
    forwardPlan = plans.forward;
    inversePlan = plans.inverse;

    scratch = fftwf_alloc_real (fftSize);
    bins = fftwf_alloc_complex (numBins);
    if (scratch == nullptr || bins == nullptr)
    {
        fftwf_free (scratch);
        fftwf_free (bins);
        throw std::bad_alloc();
    }
}

FrameTransform::~FrameTransform()
{
    fftwf_free (scratch);
    fftwf_free (bins);
}

void FrameTransform::forward (const float* samples, float* spectrum) noexcept
{
    float* input = const_cast<float*> (samples);   // an out-of-place r2c plan does not write its input
    if (! fftwAligned (samples))
    {
        std::memcpy (scratch, samples, fftSize * sizeof (float));
        input = scratch;
    }
    fftwf_execute_dft_r2c (forwardPlan, input, bins);

    float* re = spectrum;
    float* im = spectrum + binStride;
    const float* interleaved = bins[0];
    int k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= numBins; k += 4)   // four bins a step; the compiler does not vectorise the stride-2 copy
    {
        const __m128 low = _mm_load_ps (interleaved + 2 * k);
        const __m128 high = _mm_load_ps (interleaved + 2 * k + 4);
        _mm_storeu_ps (re + k, _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (im + k, _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1)));
    }
#endif
    for (; k < numBins; ++k)
    {
        re[k] = interleaved[2 * k];
        im[k] = interleaved[2 * k + 1];
    }
    std::memset (re + numBins, 0, (binStride - numBins) * sizeof (float));
    std::memset (im + numBins, 0, (binStride - numBins) * sizeof (float));
}

void FrameTransform::inverse (const float* spectrum, float* samples) noexcept
{
    const float* re = spectrum;
    const float* im = spectrum + binStride;
    float* interleaved = bins[0];
    int k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= numBins; k += 4)
    {
        const __m128 real = _mm_loadu_ps (re + k);
        const __m128 imag = _mm_loadu_ps (im + k);
        _mm_store_ps (interleaved + 2 * k, _mm_unpacklo_ps (real, imag));
        _mm_store_ps (interleaved + 2 * k + 4, _mm_unpackhi_ps (real, imag));
    }
#endif
    for (; k < numBins; ++k)
    {
        interleaved[2 * k] = re[k];
        interleaved[2 * k + 1] = im[k];
    }

    // c2r overwrites its input: it runs on the interleaved copy, never on the caller's spectrum.
    if (fftwAligned (samples))
    {
        fftwf_execute_dft_c2r (inversePlan, bins, samples);
    }
    else
    {
        fftwf_execute_dft_c2r (inversePlan, bins, scratch);
        std::memcpy (samples, scratch, fftSize * sizeof (float));
    }
}
