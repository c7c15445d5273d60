#include "renderer/FilterBank.h"
#include "renderer/FrameTransform.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace
{
    constexpr int n = FrameTransform::fftSize;
    constexpr int stride = FilterBank::binStride;

    struct Frame
    {
        const char* name;
        std::vector<float> samples;
    };

    std::vector<Frame> frames()
    {
        std::vector<float> impulse (n, 0.0f), late (n, 0.0f), dc (n, 1.0f), nyquist (n), tone (n);
        impulse[0] = 1.0f;
        late[777] = -0.5f;
        for (int t = 0; t < n; ++t)
        {
            nyquist[(size_t) t] = t % 2 == 0 ? 1.0f : -1.0f;
            tone[(size_t) t] = (float) std::cos (2.0 * M_PI * 256.0 * t / n + 0.3);   // the bin that meets itself
        }
        return { { "impulse", impulse }, { "late impulse", late }, { "DC", dc }, { "Nyquist", nyquist },
                 { "bin 256", tone }, { "noise", randomSignal (n, 21u) } };
    }
}

// Against a double-precision DFT, for both forms of the separation step, several frames whose energy sits in the
// bins the step treats apart (0, 256, 512) or everywhere, and every pointer alignment the callers may hand over
// (FFTW runs on 16-byte aligned arrays directly and on others through a copy): the same bits at every alignment, zero
// padding bins, and the inverse returns the frame scaled by 1024 without touching the spectrum it reads and without
// reading the padding bins or the imaginary parts of bins 0 and 512.
TEST (FrameTransform, MatchesDirectTransformAtAnyAlignment)
{
    for (const auto kernels : { FrameTransform::Kernels::fastest, FrameTransform::Kernels::portable })
    {
        SCOPED_TRACE (kernels == FrameTransform::Kernels::fastest ? "fastest" : "portable");
        FrameTransform transform (kernels);
        for (const Frame& frame : frames())
        {
            SCOPED_TRACE (frame.name);
            const std::vector<float>& x = frame.samples;
            std::vector<double> re (n / 2 + 1, 0.0), im (n / 2 + 1, 0.0);
            for (int k = 0; k <= n / 2; ++k)
                for (int t = 0; t < n; ++t)
                {
                    const double phase = -2.0 * M_PI * (double) ((k * t) % n) / (double) n;
                    re[(size_t) k] += x[(size_t) t] * std::cos (phase);
                    im[(size_t) k] += x[(size_t) t] * std::sin (phase);
                }
            // Rounding grows with the frame's level: |X| is at most the sum of |x|.
            const double sumOfMagnitudes = std::accumulate (x.begin(), x.end(), 0.0,
                                                            [] (double a, float b) { return a + std::fabs (b); });
            const double tolerance = 5e-7 * sumOfMagnitudes;

            std::vector<float> firstSpectrum, firstBack;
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
                EXPECT_LT (worst, tolerance);
                EXPECT_EQ (0.0f, s[stride]);
                EXPECT_EQ (0.0f, s[stride + n / 2]);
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
                if (offset == 0)
                    firstBack.assign (back, back + n);
                EXPECT_EQ (0, std::memcmp (firstBack.data(), back + offset, n * sizeof (float)));

                std::vector<float> noisy (spectrumBefore);
                noisy[stride] = noisy[stride + n / 2] = 3.0f;
                for (int k = n / 2 + 1; k < stride; ++k)
                    noisy[(size_t) k] = noisy[(size_t) (stride + k)] = -5.0f;
                std::vector<float> noisyBack (n);
                transform.inverse (noisy.data(), noisyBack.data());
                EXPECT_EQ (0, std::memcmp (firstBack.data(), noisyBack.data(), n * sizeof (float)));
            }
        }
    }
}
