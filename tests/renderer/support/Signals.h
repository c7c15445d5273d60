/*
 * Builds a vector of uniform noise in [-amplitude, amplitude) from a Mersenne Twister seeded with
 * `seed`, so a seed repeats its samples.
 */
#pragma once

#include <random>
#include <vector>

/** Deterministic test signals. */
inline std::vector<float> randomSignal (size_t length, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v (length);
    for (auto& x : v)
        x = dist (rng);
    return v;
}
