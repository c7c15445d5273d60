#include "renderer/FilterBank.h"
#include "renderer/FrameTransform.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    constexpr int n = FrameTransform::fftSize;
    constexpr int stride = FilterBank::binStride;
}

// Against a double-precision DFT, for every pointer alignment the callers may hand over (FFTW runs on 16-byte aligned
// arrays directly and on others through a copy): the same bits either way, zero padding bins, and the inverse
// returns the frame scaled by 1024 without touching the spectrum it reads.
TEST (FrameTransform, MatchesDirectTransformAtAnyAlignment)
{
    const auto x = randomSignal (n, 21u);
    std::vector<double> re (n / 2 + 1, 0.0), im (n / 2 + 1, 0.0);
    for (int k = 0; k <= n / 2; ++k)
        for (int t = 0; t < n; ++t)
        {
            const double phase = -2.0 * M_PI * (double) ((k * t) % n) / (double) n;
            re[(size_t) k] += x[(size_t) t] * std::cos (phase);
            im[(size_t) k] += x[(size_t) t] * std::sin (phase);
        }

    FrameTransform transform;
    std::vector<float> firstSpectrum;
    for (int offset : { 0, 1, 2, 3, 4 })   // floats past a 64-byte boundary
    {
        SCOPED_TRACE (offset);
        alignas (64) static float samples[n + 8], spectrum[2 * stride + 8], back[n + 8];
        std::memcpy (samples + offset, x.data(), n * sizeof (float));
        std::fill (std::begin (spectrum), std::end (spectrum), 7.0f);
        transform.forward (samples + offset, spectrum + offset);

        const float* s = spectrum + offset;
        double worst = 0.0;
        for (int k = 0; k <= n / 2; ++k)
            worst = std::max ({ worst, std::fabs (s[k] - re[(size_t) k]), std::fabs (s[stride + k] - im[(size_t) k]) });
        EXPECT_LT (worst, 2e-4);   // |X| reaches about 40 for this frame
        for (int k = n / 2 + 1; k < stride; ++k)
        {
            ASSERT_EQ (0.0f, s[k]) << k;
            ASSERT_EQ (0.0f, s[stride + k]) << k;
        }
        if (offset == 0)
            firstSpectrum.assign (s, s + 2 * stride);
        EXPECT_EQ (0, std::memcmp (firstSpectrum.data(), s, 2 * stride * sizeof (float)));

        const std::vector<float> spectrumBefore (s, s + 2 * stride);
        transform.inverse (s, back + offset);
        EXPECT_EQ (0, std::memcmp (spectrumBefore.data(), s, 2 * stride * sizeof (float)));
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR (x[(size_t) t], back[offset + t] / (float) n, 1e-6f) << t;
    }
}
