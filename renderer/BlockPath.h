#pragma once

#include "renderer/SpeakerRenderer.h"

/**
    The block path that every front end runs on a host block, in place: the renderer piece by piece, then the bass
    boost on the two ears, then the output gain. The plug-in processor and the desktop LV2 filter call these same
    functions, so `orvalinth-render`, the plug-in and the filter give the same samples for the same settings.

    The smoothed values and filter states belong to the caller; each function takes the target the caller's other
    threads published and returns the smoothed value in its in/out argument. Glides, snaps and skips are decided
    per sample, so the output does not depend on where blocks begin.

    Threads: [audio thread] render(), applyBassBoost(), applyOutputGain(); they allocate, free and lock nothing.
             [any thread] the pure mappings.
    Layouts: channels [channel][sample]; the ears are channels 0 (left) and 1 (right); bassFilterState [ear].
*/
namespace BlockPath
{
    /** Ears the renderer writes. */
    constexpr int renderedOutputs = 2;
    /** The HRIRs' own delay before their direct sound, as reported to hosts: a fixed figure that saved projects'
        delay compensation relies on (the built-in 44.1 kHz responses' first arrivals lie between 12 and 39 samples). */
    constexpr int hrirOnset = 24;
    /** Delay of the ears behind the input that every front end reports: the convolution's frame plus the onset. */
    constexpr int latencySamples = PartitionedConvolver::frameLength + hrirOnset;
    static_assert (latencySamples == 536, "hosts and saved projects rely on 536");

    /** [before the first block] The virtual loudspeaker layout and master gain every front end renders with. */
    void configure (SpeakerRenderer& renderer) noexcept;

    /** Renders channels in place: layoutChannels inputs (clamped to the buffer and to the renderer's slots) into
        min(2, numChannels) ears, in pieces of at most SpeakerRenderer::maxBlock samples. */
    void render (SpeakerRenderer& renderer, float* const* channels, int numChannels, int layoutChannels,
                 int numSamples) noexcept;

    /** One-pole low-pass added back with the amount gliding toward target (0: off; the filter then keeps its state
        until the boost comes back). numChannels at most 2. */
    void applyBassBoost (float* const* channels, int numChannels, int numSamples, float target, float& amount,
                         float* bassFilterState) noexcept;

    /** Multiplies every channel by the gain gliding toward target. */
    void applyOutputGain (float* const* channels, int numChannels, int numSamples, float target, float& gain) noexcept;

    /** True when a smoothed value is within 1e-6 of its target, where the glides stop. */
    bool isSettled (float value, float target) noexcept;

    /** Bass boost amount for a choice: 1 -> 1.0, 2 -> 2.0, 3 -> 4.0, anything else 0.0 ("Off"). */
    float bassBoostAmount (int index) noexcept;

    /** Linear output gain for a Gain parameter value: 10^(dB / 20) with dB = value x 100 - 90, in single precision;
        0 at -100 dB and below, and for values that give no finite gain. */
    float gainForParameter (float value) noexcept;
}
