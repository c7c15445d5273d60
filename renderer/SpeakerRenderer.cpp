/*
 * Runs the whole engine per block. process() first takes over placement and head-orientation
 * changes handed in through atomics. It then works in pieces of up to 1024 samples: routing inputs
 * to slots, feeding the LFE monitor, mixing slots onto speaker feeds and convolving them to two
 * ears. Head tracking picks a dense-bank pair for each virtual speaker only when orientation or
 * the convolver's bank changed, and after each block the filters in use are reported back to
 * hrirSet.
 */
#include "renderer/SpeakerRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    float clampUnit (float value) noexcept
    {
        if (! (value >= 0.0f))   // also NaN
            return 0.0f;
        return value > 1.0f ? 1.0f : value;
    }
}

SpeakerRenderer::SpeakerRenderer (int layoutId)
    : slotStorage (new float[(size_t) numSlots * pieceLength]()),
      feedStorage (new float[(size_t) numSpeakers * pieceLength]()),
      convolver (hrirSet.defaultTable)
{
    // Each slot and each feed is a 1024-sample stretch of one zeroed allocation.
    for (int i = 0; i < numSlots; ++i)
        slotBuffers[i] = slotStorage.get() + (size_t) i * pieceLength;
    for (int i = 0; i < numSpeakers; ++i)
        speakerFeeds[i] = feedStorage.get() + (size_t) i * pieceLength;

    placement.panner = &panner;
    // speakerLayoutId starts at -1, so a layoutId of -1 installs no ring, and the panner then
    // gives every speaker zero weight.
    setSpeakerLayout (layoutId);
    std::copy (routingTable[0], routingTable[0] + numSlots, routing);
}

SpeakerRenderer::~SpeakerRenderer() = default;

void SpeakerRenderer::setSpeakerLayout (int id) noexcept
{
    if (id == speakerLayoutId)
        return;
    speakerLayoutId = id;
    speakerCount = numSpeakers;
    // Every id installs the same standard ring; only the stored id differs.
    panner.setRing (SpeakerPanner::standardRingBearings, SpeakerPanner::standardRingSpeakers, SpeakerPanner::standardRingSize);
}

void SpeakerRenderer::setMasterGain (float gain) noexcept
{
    placement.setMasterGain (gain);
}

void SpeakerRenderer::setAngle (float value) noexcept
{
    // The value is stored before the flag, so a block that sees the flag also reads this value.
    pendingAngle.store (clampUnit (value));
    placementChanged.store (true);
}

void SpeakerRenderer::setWidth (float value) noexcept
{
    pendingWidth.store (clampUnit (value));
    placementChanged.store (true);
}

void SpeakerRenderer::applyPendingPlacement() noexcept
{
    // Cleared before reading, so a value stored during this block is applied at the next one.
    if (! placementChanged.exchange (false))
        return;
    // width is set directly because setFocusBearing recomputes once and covers both changes. Angle
    // 0.25 becomes bearing 90, to the right.
    placement.width = pendingWidth.load();
    placement.setFocusBearing (pendingAngle.load() * 360.0f);
}

void SpeakerRenderer::setHeadOrientation (float yawDegrees, float pitchDegrees, float rollDegrees) noexcept
{
    if (std::isfinite (yawDegrees))
        pendingYaw.store (HeadOrientation::wrapAngle (yawDegrees));
    if (std::isfinite (pitchDegrees))
        pendingPitch.store (HeadOrientation::clampPitch (pitchDegrees));
    if (std::isfinite (rollDegrees))
        pendingRoll.store (HeadOrientation::wrapAngle (rollDegrees));
    orientationChanged.store (true);
}

void SpeakerRenderer::applyHeadOrientation() noexcept
{
    if (orientationChanged.exchange (false))
    {
        orientation = { pendingYaw.load(), pendingPitch.load(), pendingRoll.load() };
        pairsStale = true;
    }
    // A bank switch resets the pairs; they are chosen again once it is done.
    if (convolver.switchPending)
        return;
    if (convolver.bankSwitches != pairsForSwitch)
    {
        pairsForSwitch = convolver.bankSwitches;
        pairsStale = true;
    }
    if (! pairsStale)
        return;
    pairsStale = false;

    const DenseBank* dense = convolver.activeFilters->dense.get();
    // Tracking needs a dense bank built for the active partition count and a non-zero orientation;
    // otherwise every speaker receives null, the bank's own pair.
    const bool tracked = dense != nullptr && dense->partitions == convolver.activePartitions && ! orientation.isZero();
    for (int s = 0; s < numSpeakers; ++s)
    {
        const float* left = nullptr;
        const float* right = nullptr;
        if (tracked)
        {
            const Direction d = rotateIntoHead ({ (float) HrirSet::speakerAzimuths[s], 0.0f }, orientation);
            const int nearest = nearestDirection (d, dense->unitVectors.get(), dense->directionCount);
            // A failed search (-1) or a speaker's own untracked direction also passes null, which
            // keeps orientation 0 identical to untracked rendering.
            if (nearest >= 0 && nearest != dense->untracked[s])
            {
                left = dense->spectrum (nearest, 0);
                right = dense->spectrum (nearest, 1);
            }
        }
        convolver.setSpeakerPair (s, left, right);
    }
}

void SpeakerRenderer::setInputLayout (int layoutIndex) noexcept
{
    // Clearing stops a slot that the new routing no longer writes from replaying its old samples.
    std::fill (slotStorage.get(), slotStorage.get() + (size_t) numSlots * pieceLength, 0.0f);
    const int row = (layoutIndex >= 0 && layoutIndex < numLayouts) ? layoutIndex : 2;
    std::copy (routingTable[row], routingTable[row] + numSlots, routing);
}

void SpeakerRenderer::setLfeMode (int mode) noexcept
{
    lfeMonitor.setMode (mode);
}

void SpeakerRenderer::selectHrirSet (int choice) noexcept
{
    hrirSet.build (convolver, choice);
    // The monitor follows the set that is switched in, at the level one source has on the centre speaker.
    lfeMonitor.setFilter (hrirSet.builtCentre, placement.masterGain / (float) placement.sourceCount);
}

void SpeakerRenderer::prepare (double sampleRate)
{
    hrirSet.prepare (sampleRate);
    lfeMonitor.prepare (sampleRate);
}

int SpeakerRenderer::loadSofa (const char* path)
{
    return hrirSet.loadSofa (path);
}

int SpeakerRenderer::sofaSampleRate()
{
    return hrirSet.sofaSampleRate();
}

int SpeakerRenderer::sofaIrLength()
{
    return hrirSet.sofaIrLength();
}

void SpeakerRenderer::process (const float* const* inputs, float* const* outputs, int numInputChannels,
                               int numOutputChannels, int numSamples) noexcept
{
    applyPendingPlacement();
    applyHeadOrientation();

    // Samples past 8192 are neither read nor written.
    const int n = std::clamp (numSamples, 0, (int) maxBlock);
    if (n == 0 || numOutputChannels < 1)
        return;

    // In pieces: every stage works per sample or per 512-sample frame, so the output does not depend on where they
    // begin, and the buffers stay small (a short render does not fault in and clear pages it never uses).
    const int channels = std::clamp (numInputChannels, 0, (int) numSlots);
    // For example, 3000 samples run as 1024, 1024 and 952. Each piece copies its inputs before
    // writing the same range of outputs, which is what lets inputs and outputs share one array.
    for (int offset = 0; offset < n; offset += pieceLength)
    {
        const int length = std::min ((int) pieceLength, n - offset);
        for (int i = 0; i < channels; ++i)
            std::memcpy (slotBuffers[routing[i]], inputs[i] + offset, (size_t) length * sizeof (float));

        const float* lfeMonitored = lfeMonitor.process (slotBuffers[lfeSlot], length);

        for (int s = 0; s < speakerCount; ++s)
            std::fill (speakerFeeds[s], speakerFeeds[s] + length, 0.0f);

        placement.mix (slotBuffers, speakerFeeds, length);

        float* const left = outputs[0] + offset;
        if (numOutputChannels == 1)
        {
            // With one output, feeds 0 and 1 take the two ears and are averaged at half level
            // each.
            convolver.process (speakerFeeds, speakerFeeds[0], speakerFeeds[1], speakerCount, length, false);
            for (int i = 0; i < length; ++i)
                left[i] = 0.5f * speakerFeeds[0][i] + 0.5f * speakerFeeds[1][i];
        }
        else
        {
            convolver.process (speakerFeeds, left, outputs[1] + offset, speakerCount, length, false);
        }

        // A null result means the monitor adds nothing. In mono only output 0 receives the LFE,
        // and in any case at most two outputs do.
        if (lfeMonitored != nullptr)
            for (int e = 0; e < std::min (numOutputChannels, 2); ++e)
                for (int i = 0; i < length; ++i)
                    outputs[e][offset + i] += lfeMonitored[i];
    }

    // Reported once per call, after all pieces.
    hrirSet.announceInUse (convolver.activeFilters, convolver.pendingFilters);
}
