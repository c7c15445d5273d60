/*
 * Convolves up to maxSpeakers speaker feeds with two-ear filters cut into frameLength partitions,
 * by uniformly partitioned overlap-add in the frequency domain. process() gathers input into
 * per-speaker frames and hands each full frame to completeFrame(). completeFrame() transforms the
 * frame into the active bank's delay line, multiply-adds every speaker's history against its
 * filter spectra, inverse-transforms, adds the first half to an output ring and keeps the second
 * half as the next frame's overlap. process() then reads and clears n ring samples. New filters
 * come from stagePartition() plus commitPending(), or from adoptPending() with an outside bank,
 * and switch in with a one-frame crossfade; setSpeakerPair() swaps one speaker's filters the same
 * way.
 */
#include "renderer/PartitionedConvolver.h"

#include "renderer/ComplexMultiplyAdd.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
    constexpr int spectrumFloats = FilterBank::spectrumFloats;

    // Offsets into one allocation; every block starts on a 64-byte boundary.
    constexpr size_t framesOffset = 0;
    constexpr size_t frameOutputOffset = framesOffset + 8 * 1024;
    constexpr size_t ringOffset = frameOutputOffset + 2 * 1024;
    constexpr size_t accumulatorOffset = ringOffset + 2 * PartitionedConvolver::ringLength;
    constexpr size_t pairAccumulatorsOffset = accumulatorOffset + 2 * spectrumFloats;
    constexpr size_t pairOutputOffset = pairAccumulatorsOffset + 4 * spectrumFloats;
    constexpr size_t stagingOffset = pairOutputOffset + 2 * 1024;
    constexpr size_t totalFloats = stagingOffset + 1024;
}

PartitionedConvolver::PartitionedConvolver (const float* initialResponses, int stagingPartitions)
{
    ComplexMultiplyAdd::kernel();   // picked here, so the audio thread never runs the choice

    // 64-byte aligned and zeroed: frame upper halves, ring, staging frame and padding bins start at zero.
    storage.reset (new float[totalFloats + 16]());
    auto* base = reinterpret_cast<float*> ((reinterpret_cast<uintptr_t> (storage.get()) + 63) & ~(uintptr_t) 63);
    frames = base + framesOffset;
    frameOutput = base + frameOutputOffset;
    outputRing = base + ringOffset;
    accumulator = base + accumulatorOffset;
    stagingFrame = base + stagingOffset;
    pairAccumulators = base + pairAccumulatorsOffset;
    pairOutput = base + pairOutputOffset;

    // Both banks have the same capacity: one is active and the other is the staging bank that
    // stagePartition() fills. Their roles swap at a switch.
    ownBanks[0] = std::make_unique<FilterBank> (stagingPartitions);
    ownBanks[1] = std::make_unique<FilterBank> (stagingPartitions);

    // initialResponses holds frameLength samples per [ear][speaker]. Each becomes partition 0 of
    // bank 0 and is copied to bank 1, so both banks start identical.
    for (int ear = 0; ear < 2; ++ear)
    {
        for (int speaker = 0; speaker < maxSpeakers; ++speaker)
        {
            std::memcpy (stagingFrame, initialResponses + (ear * maxSpeakers + speaker) * frameLength, frameLength * sizeof (float));
            transform.forward (stagingFrame, ownBanks[0]->spectrum (ear, speaker, 0));
            std::memcpy (ownBanks[1]->spectrum (ear, speaker, 0), ownBanks[0]->spectrum (ear, speaker, 0), spectrumFloats * sizeof (float));
        }
    }
    // stagePartition() copies only frameLength samples, so the rest of the staging frame must stay
    // zero for the transform to see a zero-padded partition.
    std::memset (stagingFrame, 0, fftLength * sizeof (float));

    activeFilters = ownBanks[0].get();
    stagingBank = ownBanks[1].get();
    pendingFilters = stagingBank;
}

PartitionedConvolver::~PartitionedConvolver() = default;

float* PartitionedConvolver::spectrumOfInput (int speaker, int entry) const noexcept
{
    // The delay line lives in the active bank, sized to its capacity.
    return activeFilters->history (speaker, entry);
}

void PartitionedConvolver::stagePartition (int ear, int speaker, int partition, const float* samples) noexcept
{
    // Out-of-range partitions are dropped. The staging bank is read only after a commit makes it
    // pending.
    if (partition < 0 || partition >= stagingBank->capacity)
        return;
    std::memcpy (stagingFrame, samples, frameLength * sizeof (float));
    transform.forward (stagingFrame, stagingBank->spectrum (ear, speaker, partition));
}

void PartitionedConvolver::commitPending (int partitions) noexcept
{
    // Example: a commit of 20 into a bank of capacity 8 uses 8, and zero or less uses 1.
    // pendingFilters is reset because adoptPending() may have pointed it at an outside bank.
    pendingPartitions = std::clamp (partitions, 1, stagingBank->capacity);
    pendingFilters = stagingBank;
    switchPending = true;
}

void PartitionedConvolver::adoptPending (const FilterBank& bank) noexcept
{
    pendingPartitions = std::clamp (bank.partitionCount, 1, bank.capacity);
    // The bank is held by pointer, so it must stay alive while it is pending or active.
    pendingFilters = &bank;
    switchPending = true;
}

void PartitionedConvolver::transformFrame (int speaker, int entry) noexcept
{
    // A silent frame has a silent spectrum; skipping its transform (and later its products) changes no bit.
    const float* frame = frames + speaker * fftLength;
    // Every sample +0 or -0: an OR of the bit patterns without the sign (vectorises; a compare loop with an early
    // exit does not). NaN and subnormals count as sound, as they did with a compare.
    uint32_t bits = 0;
    // Only the first frameLength samples can be nonzero; the zero-padded rest is not checked.
    for (int i = 0; i < frameLength; ++i)
    {
        uint32_t b;
        std::memcpy (&b, frame + i, sizeof b);
        bits |= b;
    }
    // Masking the sign bit lets −0 count as silent.
    const bool silent = (bits & 0x7fffffffu) == 0;

    if (silent)
    {
        // A zeroed entry stands for the skipped transform. silentFrames counts consecutive silent
        // frames per speaker, capped at maxPartitions, for accumulate().
        std::memset (spectrumOfInput (speaker, entry), 0, spectrumFloats * sizeof (float));
        if (silentFrames[speaker] < maxPartitions)
            ++silentFrames[speaker];
    }
    else
    {
        transform.forward (frame, spectrumOfInput (speaker, entry));
        silentFrames[speaker] = 0;
    }
}

void PartitionedConvolver::setSpeakerPair (int speaker, const float* left, const float* right) noexcept
{
    if (speaker < 0 || speaker >= maxSpeakers)
        return;
    // A null on either side selects the speaker's own bank filters. The request is marked only if
    // it differs from the pair in use, so asking again for the current pair cancels an unapplied
    // request.
    const bool own = left == nullptr || right == nullptr;
    nextPairs[speaker][0] = own ? nullptr : left;
    nextPairs[speaker][1] = own ? nullptr : right;
    pairRequested[speaker] = nextPairs[speaker][0] != speakerPairs[speaker][0]
                             || nextPairs[speaker][1] != speakerPairs[speaker][1];
}

void PartitionedConvolver::accumulateSpeaker (int speaker, bool first) noexcept
{
    const float* const* pair = speakerPairs[speaker];
    // An outside pair is read like a bank: consecutive partition spectra of spectrumFloats floats
    // each, at least activePartitions of them.
    if (pair[0] != nullptr)
        accumulate (pair[0], pair[1], speaker, activePartitions, first);
    else
        accumulate (activeFilters->spectrum (0, speaker, 0), activeFilters->spectrum (1, speaker, 0), speaker,
                    activePartitions, first);
}

void PartitionedConvolver::crossfadeChangedPairs (int speakerCount, bool includeRearCentre) noexcept
{
    // Old and new pair of each changed speaker over the whole history; their difference, faded in over the frame,
    // takes the output from the old pair to the new one. The overlap part belongs to the new pair only.
    float* oldSum = pairAccumulators;
    float* newSum = pairAccumulators + 2 * spectrumFloats;
    std::memset (pairAccumulators, 0, 4 * spectrumFloats * sizeof (float));
    bool any = false;
    // accumulate() writes through the accumulator member, so it is pointed at each sum in turn and
    // restored afterwards.
    float* const saved = accumulator;
    for (int s = 0; s < speakerCount; ++s)
    {
        // A skipped rear centre keeps its request for a later frame.
        if (! pairRequested[s] || (s == 3 && ! includeRearCentre))
            continue;
        any = true;
        accumulator = oldSum;
        // Without first, accumulate() adds onto the sums cleared above, so all changed speakers
        // share one old sum and one new sum.
        accumulateSpeaker (s, false);
        speakerPairs[s][0] = nextPairs[s][0];
        speakerPairs[s][1] = nextPairs[s][1];
        pairRequested[s] = false;
        accumulator = newSum;
        accumulateSpeaker (s, false);
    }
    accumulator = saved;
    if (! any)
        return;

    constexpr float scale = 1.0f / (float) fftLength;
    // completeFrame() has already added this frame with the old pairs. Adding the ramped
    // difference (c/frameLength)·(new − old) gives old·(1 − c/frameLength) + new·c/frameLength,
    // and scale undoes the unscaled inverse.
    for (int i = 0; i < 2 * spectrumFloats; ++i)
        newSum[i] -= oldSum[i];
    float* ring[2] = { outputRing, outputRing + ringLength };
    for (int ear = 0; ear < 2; ++ear)
    {
        float* d = pairOutput + ear * fftLength;
        transform.inverse (newSum + ear * spectrumFloats, d);
        for (int c = 0; c < frameLength; ++c)
            ring[ear][writePosition + c] += ((float) c / (float) frameLength) * scale * d[c];
        float* tail = frameOutput + ear * fftLength + frameLength;
        // The overlap tail for the next frame gets the full difference, so from then on it is the
        // new pair's alone.
        for (int c = 0; c < frameLength; ++c)
            tail[c] += scale * d[frameLength + c];
    }
}

void PartitionedConvolver::accumulate (const float* left, const float* right, int speaker, int partitions,
                                       bool first) noexcept
{
    float* a0 = accumulator;
    float* a1 = accumulator + spectrumFloats;
    if (first)
        std::memset (a0, 0, 2 * spectrumFloats * sizeof (float));

    // Entries older than the last switch are zero: their products are skipped rather than cleared and multiplied.
    const int count = std::min (partitions, historyFrames);
    // silentFrames ≥ count means the current frame and the count − 1 before it were silent, so
    // every entry in reach is zero.
    if (silentFrames[speaker] >= count)
        return;   // every entry in reach is zero

    // Delay d sits at entry fdlIndex + d (the line is written at falling indices), so the partitions and the
    // entries both run forwards in memory. Groups of ComplexMultiplyAdd::maxGroup partitions per call, cut by
    // count alone: the summation order is the same whatever the blocks were.
    const ComplexMultiplyAdd::Kernel multiplyAdd = ComplexMultiplyAdd::kernel();
    const float* x[ComplexMultiplyAdd::maxGroup];
    // Example with partitions 4, fdlIndex 2 and count 4: entries 2, 3, 0, 1 meet partitions 0, 1,
    // 2, 3, so the newest frame meets partition 0.
    int entry = fdlIndex;
    for (int d = 0; d < count; d += ComplexMultiplyAdd::maxGroup)
    {
        const int n = std::min (ComplexMultiplyAdd::maxGroup, count - d);
        for (int g = 0; g < n; ++g)
        {
            x[g] = spectrumOfInput (speaker, entry);
            if (++entry == partitions)
                entry = 0;
        }
        multiplyAdd (x, n, left + (size_t) d * spectrumFloats, right + (size_t) d * spectrumFloats, a0, a1);
    }
}

void PartitionedConvolver::inverseToFrameOutput() noexcept
{
    constexpr float scale = 1.0f / (float) fftLength;
    for (int ear = 0; ear < 2; ++ear)
    {
        float* y = frameOutput + ear * fftLength;
        // The inverse is unscaled. The first frameLength samples go to the ring now, and the rest
        // is the tail that overlaps the next frame.
        transform.inverse (accumulator + ear * spectrumFloats, y);
        for (int c = 0; c < fftLength; ++c)
            y[c] *= scale;
    }
}

void PartitionedConvolver::completeFrame (const float* const* feeds, int offset, int take, int speakerCount,
                                          bool includeRearCentre) noexcept
{
    bool first = true;
    // historyFrames counts the entries written since the last switch, capped at the partition
    // count.
    historyFrames = std::min (historyFrames + 1, activePartitions);
    for (int s = 0; s < speakerCount; ++s)
    {
        if (s == 3 && ! includeRearCentre)
            continue;
        float* frame = frames + s * fftLength;
        // The frame is completed with take samples from offset in the feeds, after the frameFill
        // samples stored by earlier process() calls.
        std::memcpy (frame + frameFill, feeds[s] + offset, (size_t) take * sizeof (float));
        transformFrame (s, fdlIndex);
    }
    for (int s = 0; s < speakerCount; ++s)
    {
        if (s == 3 && ! includeRearCentre)
            continue;
        accumulateSpeaker (s, first);
        first = false;
    }
    // With no speaker accumulated, the sums are cleared so the inverse gives silence.
    if (first)
        std::memset (accumulator, 0, 2 * spectrumFloats * sizeof (float));
    inverseToFrameOutput();

    float* ring[2] = { outputRing, outputRing + ringLength };
    const int w = writePosition;

    if (! switchPending)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            const float* y = frameOutput + ear * fftLength;
            for (int c = 0; c < frameLength; ++c)
                ring[ear][w + c] += y[c];
        }
        // Pair changes apply only on frames without a bank switch; a switch resets all pairs
        // below.
        crossfadeChangedPairs (speakerCount, includeRearCentre);
    }
    else
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            const float* y = frameOutput + ear * fftLength;
            for (int c = 0; c < frameLength; ++c)
                ring[ear][w + c] += (1.0f - (float) c / (float) frameLength) * y[c];
        }

        // The pending bank becomes the active one by pointer; nothing is copied. Its delay line restarts with this
        // frame: only partition 0 of the new filters contributes now, and older entries count as zero until they
        // are written again.
        const FilterBank* newActive = pendingFilters;
        if (newActive == stagingBank)
            stagingBank = (stagingBank == ownBanks[0].get()) ? ownBanks[1].get() : ownBanks[0].get();
        activeFilters = newActive;
        activePartitions = pendingPartitions;
        switchPending = false;

        fdlIndex = 0;
        historyFrames = 1;
        first = true;
        for (int s = 0; s < speakerCount; ++s)
        {
            if (s == 3 && ! includeRearCentre)
                continue;
            // After transformFrame() this becomes maxPartitions for a silent frame, which
            // accumulate() skips, or 0 for one with sound. Either way, no stale entry of the new
            // bank is read.
            silentFrames[s] = maxPartitions - 1;
            transformFrame (s, 0);
            // Only partition 0 of the new filters is used, against the frame just written at entry
            // 0.
            accumulate (activeFilters->spectrum (0, s, 0), activeFilters->spectrum (1, s, 0), s, 1, first);
            first = false;
        }
        if (first)
            std::memset (accumulator, 0, 2 * spectrumFloats * sizeof (float));
        inverseToFrameOutput();

        for (int ear = 0; ear < 2; ++ear)
        {
            const float* y = frameOutput + ear * fftLength;
            for (int c = 0; c < frameLength; ++c)
                ring[ear][w + c] += ((float) c / (float) frameLength) * y[c];
        }
        ++bankSwitches;
        for (int s = 0; s < maxSpeakers; ++s)
        {
            // Outside pairs were chosen for the old bank, so every speaker uses the new bank's own
            // filters until setSpeakerPair() is called again.
            speakerPairs[s][0] = speakerPairs[s][1] = nullptr;
            nextPairs[s][0] = nextPairs[s][1] = nullptr;
            pairRequested[s] = false;
        }
    }

    writePosition += frameLength;
    if (writePosition >= ringLength)
        writePosition = 0;
    for (int ear = 0; ear < 2; ++ear)
        std::memcpy (ring[ear] + writePosition, frameOutput + ear * fftLength + frameLength, frameLength * sizeof (float));

    frameFill = 0;
    // Entries are written at falling indices with wrap: with activePartitions 4, the index runs 0,
    // 3, 2, 1, 0.
    fdlIndex = (fdlIndex == 0 ? activePartitions : fdlIndex) - 1;
}

void PartitionedConvolver::process (const float* const* feeds, float* left, float* right, int speakerCount,
                                    int numSamples, bool includeRearCentre) noexcept
{
    const int n = std::clamp (numSamples, 0, maxBlock);
    const int speakers = std::clamp (speakerCount, 0, maxSpeakers);
    if (n == 0)
        return;

    int taken = 0;
    // Example with a frameLength of 512, frameFill 300 and n 1000: frames take 212 and then 512
    // samples, and 276 are left to buffer.
    while (frameFill + (n - taken) >= frameLength)
    {
        const int take = frameLength - frameFill;
        completeFrame (feeds, taken, take, speakers, includeRearCentre);
        taken += take;
    }

    const int remaining = n - taken;
    if (remaining > 0)
    {
        for (int s = 0; s < speakers; ++s)
            std::memcpy (frames + s * fftLength + frameFill, feeds[s] + taken, (size_t) remaining * sizeof (float));
        frameFill += remaining;
    }

    float* outputs[2] = { left, right };
    for (int ear = 0; ear < 2; ++ear)
    {
        float* ring = outputRing + ear * ringLength;
        float* out = outputs[ear];
        const int firstPart = std::min (n, ringLength - readPosition);
        std::memcpy (out, ring + readPosition, (size_t) firstPart * sizeof (float));
        // Read samples are cleared, so each ring slot is zero again when overlap-add next reaches
        // it.
        std::memset (ring + readPosition, 0, (size_t) firstPart * sizeof (float));
        if (firstPart < n)
        {
            std::memcpy (out + firstPart, ring, (size_t) (n - firstPart) * sizeof (float));
            std::memset (ring, 0, (size_t) (n - firstPart) * sizeof (float));
        }
    }
    readPosition = (readPosition + n) % ringLength;
}
