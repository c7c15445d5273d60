#pragma once

#include "renderer/FilterBank.h"
#include "renderer/FrameTransform.h"

#include <memory>

/**
    Uniformly partitioned overlap-add convolution of up to 8 speaker feeds with one response per ear and speaker,
    summed into a left-ear and a right-ear signal.

    512-sample frames, 1024-point real FFT, a frequency-domain delay line of up to 100 partitions and a
    9216-sample output ring: the output is the linear convolution delayed by exactly 512 samples for any
    sequence of call sizes from 0 to 8192. A new filter bank is switched in at the next completed frame with a
    one-frame linear crossfade.

    Filter banks: two own banks (active and pending storage for stagePartition; capacity stagingPartitions each,
    one by default, which is all the built-in set needs) plus, optionally, an adopted read-only bank that a non-audio
    thread built (adoptPending). At a switch the pending bank becomes the active one by pointer; nothing is copied.
    The frequency-domain delay line lives in the bank in use (FilterBank::history), so memory follows what is loaded:
    a long set brings its own, allocated when it was loaded.

    Real-time contract: process(), stagePartition(), commitPending() and adoptPending() run on the audio thread only,
    never allocate, free, lock or wait. Everything else is allocated in the constructor.
*/
class PartitionedConvolver
{
public:
    static constexpr int frameLength = 512;
    static constexpr int fftLength = 1024;
    static constexpr int maxPartitions = FilterBank::maxPartitions;
    static constexpr int maxSpeakers = 8;
    static constexpr int maxBlock = 8192;
    static constexpr int ringLength = maxBlock + fftLength;   // 9216

    /** [message thread] initialResponses: [ear][speaker][sample], 2 x 8 x 512 floats; stagingPartitions (1..100):
        the most partitions stagePartition can fill. */
    explicit PartitionedConvolver (const float* initialResponses, int stagingPartitions = 1);
    ~PartitionedConvolver();

    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    /** [audio thread] Transforms 512 samples (zero-padded to 1024) into partition p of (ear, speaker) of the
        pending bank; a partition beyond stagingPartitions is ignored. */
    void stagePartition (int ear, int speaker, int partition, const float* samples) noexcept;

    /** [audio thread] The staged bank of `partitions` partitions (1..stagingPartitions) replaces the active one at
        the next completed frame. The last call before that frame wins. */
    void commitPending (int partitions) noexcept;

    /** [audio thread] Like staging a whole bank and committing bank.partitionCount, but with a bank built on
        another thread. The bank must stay alive and unchanged while it is pending or active (see
        activeFilters / pendingFilters), and be used by no other convolver (its history is written). */
    void adoptPending (const FilterBank& bank) noexcept;

    /** [audio thread] From the next completed frame, speaker s is convolved with its own pair instead of the
        active bank's: partition p of ear e at ear[e] + p x FilterBank::spectrumFloats (null left: the bank's own).
        That frame is computed with the old and the new pair and crossfaded linearly; the input history is kept, so
        the new pair's tail follows at once. The pair must hold the active bank's partition count and stay unchanged
        while in use. A bank switch (commitPending, adoptPending) resets every speaker to the bank's own pair. */
    void setSpeakerPair (int speaker, const float* left, const float* right) noexcept;

    /** [audio thread] feeds: speakerCount buffers; outputs: left and right. Reads the first numSamples of each feed
        before writing any output, so feeds and outputs may alias. numSamples is cut to 8192, speakerCount to 8. */
    void process (const float* const* feeds, float* left, float* right, int speakerCount, int numSamples,
                  bool includeRearCentre) noexcept;

    // Plain state, in the order the algorithm uses it. Layouts: [speaker][sample], [ear][sample].
    float* frames;              // 8 x 1024; upper halves stay zero
    float* frameOutput;         // 2 x 1024
    float* outputRing;          // 2 x 9216
    float* accumulator;         // 2 split spectra
    float* pairAccumulators;    // 2 x 2 split spectra: old and new pairs of changed speakers
    float* pairOutput;          // 2 x 1024: their difference in time
    FrameTransform transform;
    int activePartitions = 1;
    int pendingPartitions = 1;
    int fdlIndex = 0;                   // delay-line entry of the newest frame; older frames follow at rising indices
    int frameFill = 0;
    int readPosition = 0;
    int writePosition = frameLength;
    const FilterBank* activeFilters;    // own bank or an adopted one
    float* stagingFrame;                // 1024 floats, upper half zero
    const FilterBank* pendingFilters;   // stagingBank after commitPending, or an adopted bank
    bool switchPending = false;
    int silentFrames[maxSpeakers] {};   // consecutive silent input frames per speaker; >= partitions: skip the speaker
    int historyFrames = 0;              // delay-line entries written since the last switch; older ones count as zero
    const float* speakerPairs[maxSpeakers][2] {};   // per-speaker pairs in use; null: the active bank's
    const float* nextPairs[maxSpeakers][2] {};      // requested by setSpeakerPair
    bool pairRequested[maxSpeakers] {};
    unsigned bankSwitches = 0;                      // counts completed bank switches (pairs reset)

private:
    void transformFrame (int speaker, int entry) noexcept;
    void completeFrame (const float* const* feeds, int offset, int take, int speakerCount, bool includeRearCentre) noexcept;
    void accumulate (const float* left, const float* right, int speaker, int partitions, bool first) noexcept;
    void accumulateSpeaker (int speaker, bool first) noexcept;
    void crossfadeChangedPairs (int speakerCount, bool includeRearCentre) noexcept;
    void inverseToFrameOutput() noexcept;
    float* spectrumOfInput (int speaker, int entry) const noexcept;

    std::unique_ptr<FilterBank> ownBanks[2];
    FilterBank* stagingBank;   // the own bank that stagePartition writes (never the active one)
    std::unique_ptr<float[]> storage;
};
