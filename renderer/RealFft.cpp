#include "renderer/RealFft.h"

#include <algorithm>
#include <stdexcept>

namespace
{
    fftwf_complex* asFftw (std::vector<std::complex<float>>& v) noexcept
    {
        return reinterpret_cast<fftwf_complex*> (v.data());   // the layout FFTW documents for std::complex
    }
}

std::mutex& RealFft::plannerLock() noexcept
{
    static std::mutex lock;
    // Our lock covers this library only. The plug-in formats are separate libraries, each with its own copy of it,
    // sharing one system FFTW with each other and with other plug-ins in the host: FFTW's own planner lock covers
    // every planner call in the process, whoever makes it. Set once, before our first plan.
    static const bool fftwLocksItsPlanner = (fftwf_make_planner_thread_safe(), true);
    (void) fftwLocksItsPlanner;
    return lock;
}

RealFft::RealFft (int sizeToUse)
    : size (sizeToUse),
      bins ((size_t) (sizeToUse / 2 + 1)),
      buffer ((size_t) sizeToUse),
      workBins ((size_t) (sizeToUse / 2 + 1))
{
    if (size < 2 || size % 2 != 0)
        throw std::invalid_argument ("RealFft: the size must be even and at least 2");

    std::lock_guard<std::mutex> lock (plannerLock());
    forwardPlan = fftwf_plan_dft_r2c_1d (size, buffer.data(), asFftw (bins), FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d (size, asFftw (workBins), buffer.data(), FFTW_ESTIMATE);
    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        if (forwardPlan != nullptr)
            fftwf_destroy_plan (forwardPlan);
        if (inversePlan != nullptr)
            fftwf_destroy_plan (inversePlan);
        throw std::runtime_error ("FFTW could not plan a real transform");
    }
}

RealFft::~RealFft()
{
    std::lock_guard<std::mutex> lock (plannerLock());
    fftwf_destroy_plan (forwardPlan);
    fftwf_destroy_plan (inversePlan);
}

void RealFft::forward (const float* samples) noexcept
{
    std::copy (samples, samples + size, buffer.begin());
    fftwf_execute (forwardPlan);
}

void RealFft::inverse (float* samples) noexcept
{
    std::copy (bins.begin(), bins.end(), workBins.begin());
    fftwf_execute (inversePlan);
    std::copy (buffer.begin(), buffer.end(), samples);
}
