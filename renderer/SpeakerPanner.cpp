/*
 * Pans one source onto the virtual speakers. computeWeights finds the two ring entries around a
 * bearing and splits unity linearly between them. pan() then glides each speaker's stored gain
 * toward weight x gain, sample by sample, and adds the scaled source into that speaker's feed.
 * Gain states persist per pan index across calls, so the near and far part of each source keep
 * separate glides.
 */
#include "renderer/SpeakerPanner.h"

#include <cmath>

namespace
{
    constexpr double settleThreshold = 1.0e-6;
}

void SpeakerPanner::setRing (const float* bearings, const int* speakers, int size) noexcept
{
    ringSize = size < 0 ? 0 : (size > maxRing ? maxRing : size);
    for (int i = 0; i < ringSize; ++i)
    {
        ringBearings[i] = bearings[i];
        // The mask keeps every speaker index within 0..7 whatever the caller passes.
        ringSpeakers[i] = speakers[i] & (numSpeakers - 1);
    }
}

void SpeakerPanner::computeWeights (float bearing) noexcept
{
    // NaN and infinities pan as 0 degrees.
    float theta = std::isfinite (bearing) ? bearing : 0.0f;
    if (std::fabs (theta) > 720.0f)
        theta = std::fmod (theta, 360.0f);   // keeps the wrap loops short for absurd inputs
    while (theta < 0.0f)
        theta += 360.0f;
    while (theta >= 360.0f)
        theta -= 360.0f;

    for (float& w : speakerWeights)
        w = 0.0f;

    const int n = ringSize;
    if (n <= 0)
        return;

    const float* b = ringBearings;
    int first, second;
    float f;
    // The segment that crosses 0. On the standard ring the last entry is 330 and the first is 0,
    // so span = 30; a bearing of 345 gives f = 15/30 = 0.5, and a bearing of exactly 0 gives f =
    // 30/30 = 1, all on the entry at 0.
    if (theta >= b[n - 1] || theta <= b[0])
    {
        first = n - 1;
        second = 0;
        const float span = b[0] - b[n - 1] + 360.0f;
        f = theta >= b[n - 1] ? (theta - b[n - 1]) / span : (theta - b[n - 1] + 360.0f) / span;
    }
    else
    {
        // Here theta lies strictly between b[0] and b[n - 1], so j stops at the first entry not
        // below it. For example, 100 on the standard ring stops at j = 3 (120) with f = 10/30,
        // giving 0.667 to the entry at 90 and 0.333 to the one at 120.
        int j = 1;
        while (j < n - 1 && b[j] < theta)
            ++j;
        first = j - 1;
        second = j;
        f = (theta - b[j - 1]) / (b[j] - b[j - 1]);
    }

    speakerWeights[ringSpeakers[first]] = 1.0f - f;
    speakerWeights[ringSpeakers[second]] = f;
}

void SpeakerPanner::pan (const float* source, float* const* feeds, int numSamples, int panIndex, float bearing,
                         float gain) noexcept
{
    computeWeights (bearing);

    float* states = gainStates[panIndex & (numPanIndices - 1)];
    for (int s = 0; s < numSpeakers; ++s)
    {
        const float target = speakerWeights[s] * gain;
        float state = states[s];
        const double distance = std::fabs (state - target);

        // A silent speaker whose state has reached zero is skipped, so its feed is left untouched.
        if (target <= settleThreshold && distance <= settleThreshold)
            continue;

        float* feed = feeds[s];
        int m = 0;
        // At 0.995 per sample, a full step from 0 to 1 settles within 1e-6 after about 2756
        // samples; the samples after that use the constant state in the plain loop.
        if (distance > settleThreshold)
        {
            // Decided per sample, so that the output does not depend on where blocks begin. Float rounding can stall
            // the glide a few ulps short of the target; it then takes the target, as a settled gain would.
            const double t = 0.005 * (double) target;
            for (; m < numSamples && std::fabs (state - target) > settleThreshold; ++m)
            {
                float next = (float) (0.995 * (double) state + t);
                if (next == state)
                    next = target;
                if ((double) next < settleThreshold)
                    next = 0.0f;
                state = next;
                feed[m] += state * source[m];
            }
        }
        for (; m < numSamples; ++m)
            feed[m] += state * source[m];
        states[s] = state;
    }
}
