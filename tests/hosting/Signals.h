#pragma once

#include <vector>

/**
    Test signals and their comparison, shared by every test that runs audio through the processor or a built
    plug-in. Plain C++: the entry-point tests, which load the binaries without any framework, use it too.

    Layout: one vector per channel, [channel][sample].
*/
namespace TestSignals
{
    using Channels = std::vector<std::vector<float>>;

    Channels silence (int channels, int samples);

    /** Uniform noise in [-amplitude, amplitude], reproducible from seed. */
    Channels noise (int channels, int samples, unsigned seed, float amplitude = 0.5f);

    /** Largest absolute difference over the first channels channels, as far as both signals reach. */
    float maxDifference (const Channels& a, const Channels& b, int channels);

    /** Index of the first sample that is NaN, infinite or subnormal, or -1 when all are clean. */
    long firstUnclean (const Channels& signal);
}
