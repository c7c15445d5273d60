/*
 * Makes and checks test signals stored as one float vector per channel: silence builds the zeroed
 * grid, and noise fills that grid from a Mersenne Twister seeded by the caller, so each seed gives
 * the same samples. The two checks compare or scan signals of any shape.
 */
#include "Signals.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>

namespace TestSignals
{
    Channels silence (int channels, int samples)
    {
        return Channels (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (samples), 0.0f));
    }

    Channels noise (int channels, int samples, unsigned seed, float amplitude)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
        auto result = silence (channels, samples);

        for (auto& channel : result)
            for (auto& sample : channel)
                sample = distribution (generator);

        return result;
    }

    float maxDifference (const Channels& a, const Channels& b, int channels)
    {
        float largest = 0.0f;

        // Stops at the smallest of the requested count and both signals, so unequal shapes compare
        // only their overlap; with nothing to compare, the result stays 0.
        for (size_t c = 0; c < static_cast<size_t> (channels) && c < a.size() && c < b.size(); ++c)
            for (size_t i = 0; i < a[c].size() && i < b[c].size(); ++i)
                largest = std::max (largest, std::abs (a[c][i] - b[c][i]));

        return largest;
    }

    long firstUnclean (const Channels& signal)
    {
        for (const auto& channel : signal)
            for (size_t i = 0; i < channel.size(); ++i)
                if (! std::isfinite (channel[i]) || (channel[i] != 0.0f && std::abs (channel[i]) < FLT_MIN))
                    return static_cast<long> (i);

        return -1;
    }
}
