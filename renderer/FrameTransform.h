#pragma once

#include <kissfft/kiss_fftr.h>

/**
    The 1024-point real FFT and its inverse (kissfft, both unnormalised) between 1024 real samples and a split
    spectrum of 513 bins (FilterBank layout: real parts, then imaginary parts at binStride).

    Owns its configurations and a scratch buffer; allocates only in the constructor. Not shared between threads:
    the audio thread and each builder thread use their own instance.
*/
class FrameTransform
{
public:
    static constexpr int fftSize = 1024;

    FrameTransform();
    ~FrameTransform();

    FrameTransform (const FrameTransform&) = delete;
    FrameTransform& operator= (const FrameTransform&) = delete;

    /** 1024 real samples -> split spectrum (FilterBank::spectrumFloats floats). */
    void forward (const float* samples, float* spectrum) noexcept;

    /** Split spectrum -> 1024 real samples, unscaled (the caller multiplies by 1/1024). */
    void inverse (const float* spectrum, float* samples) noexcept;

private:
    kiss_fftr_cfg forwardConfig = nullptr;
    kiss_fftr_cfg inverseConfig = nullptr;
    kiss_fft_cpx* bins = nullptr;   // 513 interleaved bins
};
