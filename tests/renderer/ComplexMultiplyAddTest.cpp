#include "renderer/FilterBank.h"
#include "renderer/ComplexMultiplyAdd.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Both variants (this processor runs only one of them in the engine) against double precision, for every group
// size, with input spectra at scattered and unaligned addresses: every product lands in its own bin and ear with the
// right sign, the accumulators' earlier contents are kept, and nothing beyond them is written.
TEST (ComplexMultiplyAdd, BothVariantsMatchDoublePrecisionForEveryGroupSize)
{
    constexpr int stride = FilterBank::binStride;
    constexpr int floats = FilterBank::spectrumFloats;
    constexpr int guard = 16;
    const struct
    {
        const char* name;
        ComplexMultiplyAdd::Kernel kernel;
    } variants[] = { { "portable", ComplexMultiplyAdd::portableKernel() }, { "chosen", ComplexMultiplyAdd::kernel() } };

    for (const auto& variant : variants)
        for (int count = 1; count <= ComplexMultiplyAdd::maxGroup; ++count)
        {
            SCOPED_TRACE (std::string (variant.name) + ", " + std::to_string (count) + " partitions");
            const unsigned seed = 10u * (unsigned) count;
            // Inputs one float past a 32-byte boundary, in reverse order in memory.
            const auto inputs = randomSignal ((size_t) (count * floats + 1), seed);
            const float* x[ComplexMultiplyAdd::maxGroup];
            for (int g = 0; g < count; ++g)
                x[g] = inputs.data() + 1 + (count - 1 - g) * floats;
            const auto h0 = randomSignal ((size_t) (count * floats), seed + 1);
            const auto h1 = randomSignal ((size_t) (count * floats), seed + 2);
            auto a = randomSignal ((size_t) (2 * floats + guard), seed + 3);
            const auto before = a;

            variant.kernel (x, count, h0.data(), h1.data(), a.data(), a.data() + floats);

            double worst = 0.0;
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto& h = ear == 0 ? h0 : h1;
                for (int k = 0; k < stride; ++k)
                {
                    double re = before[(size_t) (ear * floats + k)], im = before[(size_t) (ear * floats + stride + k)];
                    for (int g = 0; g < count; ++g)
                    {
                        const double xr = x[g][k], xi = x[g][stride + k];
                        const double hr = h[(size_t) (g * floats + k)], hi = h[(size_t) (g * floats + stride + k)];
                        re += xr * hr - xi * hi;
                        im += xr * hi + xi * hr;
                    }
                    worst = std::max ({ worst, std::fabs (re - a[(size_t) (ear * floats + k)]),
                                        std::fabs (im - a[(size_t) (ear * floats + stride + k)]) });
                }
            }
            EXPECT_LT (worst, 1.0e-5);
            for (int i = 2 * floats; i < 2 * floats + guard; ++i)
                EXPECT_EQ (before[(size_t) i], a[(size_t) i]) << i;
        }
}
