#pragma once

#include <fftw3.h>

#include <complex>
#include <mutex>
#include <vector>

/**
    A real FFT pair of any even size for work off the audio thread (HRIR analysis and equalisation, tests): FFTW
    single-precision plans made with FFTW_ESTIMATE on the object's own arrays, both directions unnormalised.

    plannerLock() is the lock around FFTW's planner, which is not thread-safe and is shared by everything in the
    process that uses FFTW: every plan the engine makes or destroys (FrameTransform's too) is made under it. It is
    private to the library it is linked into, so its first use also turns on FFTW's own planner lock
    (fftwf_make_planner_thread_safe), which serialises planning across our plug-in formats and other plug-ins
    that share the system FFTW in one host. Executing a plan needs no lock.

    [non-audio thread] All of it: the constructor plans and allocates. One thread at a time per object.
*/
class RealFft
{
public:
    /** size: even, at least 2. */
    explicit RealFft (int size);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    /** size samples -> bins. */
    void forward (const float* samples) noexcept;

    /** bins -> size samples, unscaled (multiply by 1 / size); bins keep their values. */
    void inverse (float* samples) noexcept;

    static std::mutex& plannerLock() noexcept;

    const int size;
    std::vector<std::complex<float>> bins;   // size / 2 + 1

private:
    std::vector<float> buffer;                   // size samples
    std::vector<std::complex<float>> workBins;   // c2r overwrites its input: it runs on a copy of bins
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};
