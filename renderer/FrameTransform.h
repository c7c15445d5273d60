#pragma once

#include <fftw3.h>

/**
    The 1024-point real FFT and its inverse (both unnormalised) between 1024 real samples and a split spectrum of
    513 bins (FilterBank layout: real parts, then imaginary parts at binStride; the padding bins up to binStride
    are written as zero).

    Runs as a 512-point complex FFT (FFTW single precision) of the frame read as pairs (even samples real, odd
    samples imaginary) and a separation step that turns its 512 bins into the 513 of the real frame, writing the
    split layout directly; the inverse runs the same steps backwards. FFTW's own real transform plus a
    (de)interleave costs more than twice as much at this size with the planning flag below.

    The two FFTW plans are made once per process, by the first constructor, under RealFft::plannerLock() (FFTW's
    planner is not thread-safe), with FFTW_ESTIMATE: no trial runs, so the first engine in a process pays a few
    milliseconds of planning and later ones nothing, and every process picks the same plan, so the output does not
    vary from run to run. The separation step's twiddle factors are computed once per process (in double). Its
    AVX2 + FMA form is chosen once per process when the processor has both, the portable form otherwise; either
    stays the same for the life of the process, so the output does not depend on block sizes or call order.
    Executing a plan is thread-safe and neither allocates nor locks.

    Owns a small aligned scratch area; allocates only in the constructor. Not shared between threads: the audio
    thread and each builder thread use their own instance. Any pointer alignment is accepted; 16-byte aligned
    arrays skip a copy.
*/
class FrameTransform
{
public:
    static constexpr int fftSize = 1024;

    /** Which form of the separation step an instance runs: the fastest the processor supports, or the portable
        one (for tests that check it on processors where it would not be chosen). */
    enum class Kernels
    {
        fastest,
        portable
    };

    /** [non-audio thread] Plans (first instance in the process only) and allocates the scratch area. */
    explicit FrameTransform (Kernels kernels = Kernels::fastest);
    ~FrameTransform();

    FrameTransform (const FrameTransform&) = delete;
    FrameTransform& operator= (const FrameTransform&) = delete;

    /** [any thread] 1024 real samples -> split spectrum (FilterBank::spectrumFloats floats). */
    void forward (const float* samples, float* spectrum) noexcept;

    /** [any thread] Split spectrum -> 1024 real samples, unscaled (the caller multiplies by 1/1024). The
        imaginary parts of bins 0 and 512 are ignored, as a real frame has none. */
    void inverse (const float* spectrum, float* samples) noexcept;

    using Separate = void (*) (const float* halfBins, const float* twiddles, float* spectrum) noexcept;
    using Combine = void (*) (const float* spectrum, const float* twiddles, float* halfBins) noexcept;

private:
    fftwf_plan forwardPlan;
    fftwf_plan inversePlan;
    const float* twiddles;
    Separate separate;
    Combine combine;
    float* scratch = nullptr;         // fftSize real samples, for arrays FFTW cannot take as they are
    float* halfBins = nullptr;        // the 512 interleaved bins of the complex transform
};
