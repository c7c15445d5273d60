/*
 * Turns the focus bearing and width into a near and a far bearing and weight for each source,
 * recomputed by each setter, and mix() pans every source twice through the shared panner, once per
 * arc.
 */
#include "renderer/SourcePlacement.h"

#include "renderer/SpeakerPanner.h"

#include <cmath>

SourcePlacement::SourcePlacement()
{
    // Near and far bearings start at home so they are defined before the first recompute; the
    // weights stay zero until recompute runs.
    for (int i = 0; i < maxSources; ++i)
        nearBearings[i] = farBearings[i] = homeBearings[i];
}

void SourcePlacement::setFocusBearing (float bearing) noexcept
{
    focusBearing = bearing;
    recompute();
}

void SourcePlacement::setWidth (float newWidth) noexcept
{
    width = newWidth < 0.0f ? 0.0f : (newWidth > 1.0f ? 1.0f : newWidth);
    recompute();
}

void SourcePlacement::recompute() noexcept
{
    const float pull = 1.0f - width;
    for (int i = 0; i < sourceCount && i < maxSources; ++i)
    {
        const float home = homeBearings[i];
        // d is the signed shorter arc, in -180..180. For example, home 330 and focus 30 give d =
        // -300 + 360 = 60, longWay = -300 and e = 60/360 ≈ 0.167; at width 0.5, near is 360 and
        // far is 180, and the panner wraps both.
        float d = focusBearing - home;
        if (d < -180.0f)
            d += 360.0f;
        if (d > 180.0f)
            d -= 360.0f;
        const float longWay = d > 0.0f ? d - 360.0f : d + 360.0f;
        const float e = std::fabs (d) / 360.0f;

        farWeights[i] = e;
        nearWeights[i] = 1.0f - e;
        nearBearings[i] = home + pull * d;
        farBearings[i] = home + pull * longWay;
    }
}

void SourcePlacement::mix (const float* const* slots, float* const* feeds, int numSamples) noexcept
{
    if (panner == nullptr || sourceCount < 1)
        return;

    const int count = sourceCount < maxSources ? sourceCount : maxSources;
    // Divided by sourceCount because each near and far pair of weights sums to 1, so all sources
    // together add up to masterGain.
    const float g = masterGain / (float) sourceCount;
    for (int i = 0; i < count; ++i)
    {
        panner->pan (slots[i], feeds, numSamples, 2 * i, nearBearings[i], nearWeights[i] * g);
        panner->pan (slots[i], feeds, numSamples, 2 * i + 1, farBearings[i], farWeights[i] * g);
    }
}
