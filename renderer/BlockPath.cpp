#include "renderer/BlockPath.h"

#include <algorithm>
#include <cmath>

namespace BlockPath
{
namespace
{
    constexpr double settleThreshold = 1.0e-6;

    // One step of the one-pole glide (in double, stored as float). Float rounding can stall the glide a few ulps
    // short of the target, where it would never come within 1e-6 of it (a gain of 1 stalls about 6e-6 below):
    // a step that no longer moves takes the target.
    float glideStep (float value, float target) noexcept
    {
        const auto next = static_cast<float> (0.995 * static_cast<double> (value) + 0.005 * static_cast<double> (target));
        return next == value ? target : next;
    }
}

void configure (SpeakerRenderer& renderer) noexcept
{
    renderer.setSpeakerLayout (1);
    renderer.setMasterGain (4.0f);
}

bool isSettled (float value, float target) noexcept
{
    return std::abs (static_cast<double> (value - target)) <= settleThreshold;
}

void render (SpeakerRenderer& renderer, float* const* channels, int numChannels, int layoutChannels,
             int numSamples) noexcept
{
    // The renderer writes two ears (or their mean into a single channel) and reads at most eight channels; a buffer
    // narrower than that is rendered with what it has instead of being read or written past its end.
    const int outputs = std::min (renderedOutputs, numChannels);

    if (outputs <= 0)
        return;

    const int inputs = std::clamp (layoutChannels, 0, std::min (numChannels, SpeakerRenderer::numSlots));
    const int used = std::max (inputs, outputs);
    float* piece[SpeakerRenderer::numSlots];

    // The renderer takes at most maxBlock samples per call; its output is the input delayed by a fixed number of
    // samples whatever the call sizes, so longer host blocks are rendered piece by piece.
    for (int start = 0; start < numSamples; start += SpeakerRenderer::maxBlock)
    {
        const int length = std::min (SpeakerRenderer::maxBlock, numSamples - start);

        for (int c = 0; c < used; ++c)
            piece[c] = channels[c] + start;

        renderer.process (piece, piece, inputs, outputs, length);
    }
}

void applyBassBoost (float* const* channels, int numChannels, int numSamples, float target, float& amount,
                     float* bassFilterState) noexcept
{
    float smoothed = amount;

    for (int i = 0; i < numSamples; ++i)
    {
        if (target == 0.0f && smoothed == 0.0f)
            break;   // the stage is off: the filter keeps its state until the boost comes back

        smoothed = isSettled (smoothed, target) ? target : glideStep (smoothed, target);

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = channels[c][i];
            auto y = static_cast<float> (0.01 * static_cast<double> (x) + 0.99 * static_cast<double> (bassFilterState[c]));

            if (std::abs (static_cast<double> (y)) < settleThreshold)
                y = 0.0f;

            bassFilterState[c] = y;
            channels[c][i] = y * smoothed + x;
        }
    }

    amount = smoothed;
}

void applyOutputGain (float* const* channels, int numChannels, int numSamples, float target, float& gain) noexcept
{
    float smoothed = gain;
    int i = 0;

    for (; i < numSamples && ! isSettled (smoothed, target); ++i)
    {
        smoothed = glideStep (smoothed, target);

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= smoothed;
    }

    if (i < numSamples || isSettled (smoothed, target))
    {
        smoothed = target;

        for (int c = 0; c < numChannels; ++c)
            for (int k = i; k < numSamples; ++k)
                channels[c][k] *= smoothed;
    }

    gain = smoothed;
}

float bassBoostAmount (int index) noexcept
{
    switch (index)
    {
        case 1: return 1.0f;
        case 2: return 2.0f;
        case 3: return 4.0f;
        default: return 0.0f;
    }
}

float gainForParameter (float value) noexcept
{
    const float decibels = value * 100.0f + (-90.0f);

    if (! (decibels > -100.0f))
        return 0.0f;

    const float gain = std::pow (10.0f, decibels * 0.05f);

    // A damaged value far above the range would otherwise turn the output into infinities.
    return std::isfinite (gain) ? gain : 0.0f;
}
}
