#pragma once

#include <fftw3.h>

/**
    The 1024-point real FFT and its inverse (FFTW single precision, both unnormalised) between 1024 real samples and
    a split spectrum of 513 bins (FilterBank layout: real parts, then imaginary parts at binStride; the padding bins
    up to binStride are written as zero).

    The two FFTW plans are made once per process, by the first constructor, under RealFft::plannerLock() (FFTW's
    planner is not thread-safe), with FFTW_ESTIMATE: no trial runs, so the first engine in a process pays a few milliseconds
    of planning and later ones nothing, and every process picks the same plan, so the output does not vary from run
    to run. Executing a plan is thread-safe and neither allocates nor locks.

    Owns a small aligned scratch area; allocates only in the constructor. Not shared between threads: the audio
    thread and each builder thread use their own instance. Any pointer alignment is accepted; 16-byte aligned
    arrays skip a copy.
*/
class FrameTransform
{
public:
    static constexpr int fftSize = 1024;

    /** [non-audio thread] Plans (first instance in the process only) and allocates the scratch area. */
    FrameTransform();
    ~FrameTransform();

    FrameTransform (const FrameTransform&) = delete;
    FrameTransform& operator= (const FrameTransform&) = delete;

    /** [any thread] 1024 real samples -> split spectrum (FilterBank::spectrumFloats floats). */
    void forward (const float* samples, float* spectrum) noexcept;

    /** [any thread] Split spectrum -> 1024 real samples, unscaled (the caller multiplies by 1/1024). */
    void inverse (const float* spectrum, float* samples) noexcept;

private:
    fftwf_plan forwardPlan;
    fftwf_plan inversePlan;
    float* scratch = nullptr;         // fftSize real samples, for arrays FFTW cannot take as they are
    fftwf_complex* bins = nullptr;    // 513 interleaved bins
};
