#include "renderer/FrameTransform.h"

#include "renderer/FilterBank.h"

#include <cstdlib>
#include <new>

FrameTransform::FrameTransform()
{
    forwardConfig = kiss_fftr_alloc (fftSize, 0, nullptr, nullptr);
    inverseConfig = kiss_fftr_alloc (fftSize, 1, nullptr, nullptr);
    bins = static_cast<kiss_fft_cpx*> (std::calloc (fftSize / 2 + 1, sizeof (kiss_fft_cpx)));
    if (forwardConfig == nullptr || inverseConfig == nullptr || bins == nullptr)
    {
        kiss_fftr_free (forwardConfig);
        kiss_fftr_free (inverseConfig);
        std::free (bins);
        throw std::bad_alloc();
    }
}

FrameTransform::~FrameTransform()
{
    kiss_fftr_free (forwardConfig);
    kiss_fftr_free (inverseConfig);
    std::free (bins);
    forwardConfig = inverseConfig = nullptr;
    bins = nullptr;
}

void FrameTransform::forward (const float* samples, float* spectrum) noexcept
{
    kiss_fftr (forwardConfig, samples, bins);
    float* re = spectrum;
    float* im = spectrum + FilterBank::binStride;
    for (int k = 0; k < FilterBank::numBins; ++k)
    {
        re[k] = bins[k].r;
        im[k] = bins[k].i;
    }
}

void FrameTransform::inverse (const float* spectrum, float* samples) noexcept
{
    const float* re = spectrum;
    const float* im = spectrum + FilterBank::binStride;
    for (int k = 0; k < FilterBank::numBins; ++k)
    {
        bins[k].r = re[k];
        bins[k].i = im[k];
    }
    kiss_fftri (inverseConfig, bins, samples);
}
