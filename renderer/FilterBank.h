#pragma once

#include <cstddef>
#include <memory>

struct DenseBank;

/**
    A bank of frequency-domain filters for the partitioned convolver, with room for the convolver's input history
    while it uses the bank.

    Layouts, in one allocation sized to the capacity:
      filters [ear][speaker][partition] spectra, 2 x 8 x capacity;
      history [speaker][entry] spectra, 8 x capacity: the frequency-domain delay line the convolver runs while this
        bank is pending or active (it restarts at every switch, so it can live with the bank).
    Each spectrum is 513 bins (DC to Nyquist of a 1024-point real FFT) stored split, binStride real parts followed
    by binStride imaginary parts, so that the complex multiply-accumulate runs over plain float arrays and
    vectorises. Bins 513..binStride-1 stay zero.

    The filters of a bank that has been handed to the audio thread (FilterBankExchange) are never written again; its
    history is written only by the one convolver that uses it, on the audio thread, and is freed like the bank
    (the exchange's hazard pointers cover it).
*/
struct FilterBank
{
    static constexpr int numEars = 2;
    static constexpr int numSpeakers = 8;
    static constexpr int maxPartitions = 100;
    static constexpr int numBins = 513;
    static constexpr int binStride = 520;              // multiple of 8 floats: 32-byte aligned rows
    static constexpr int spectrumFloats = 2 * binStride;

    /** [non-audio thread] Allocates and zeroes room for the given number of partitions (1 to 100), history
        included, so that no page of it is first touched on the audio thread. */
    explicit FilterBank (int capacityPartitions);

    float* spectrum (int ear, int speaker, int partition) noexcept
    {
        return data.get() + spectrumOffset (ear, speaker, partition);
    }

    const float* spectrum (int ear, int speaker, int partition) const noexcept
    {
        return data.get() + spectrumOffset (ear, speaker, partition);
    }

    size_t spectrumOffset (int ear, int speaker, int partition) const noexcept
    {
        return ((size_t) (ear * numSpeakers + speaker) * (size_t) capacity + (size_t) partition) * spectrumFloats;
    }

    /** [audio thread] Delay-line entry 0..capacity-1 of a speaker; writable also through a const bank, as it is
        not part of the filters. */
    float* history (int speaker, int entry) const noexcept
    {
        return data.get() + ((size_t) (numEars * numSpeakers + speaker) * (size_t) capacity + (size_t) entry) * spectrumFloats;
    }

    int capacity;
    int partitionCount = 1;   // partitions in use, 1..capacity
    // Low-frequency delay (samples) and level of the centre pair, for the LFE monitor (LfeMonitor::analyseCentre).
    int centreDelay = 0;
    float centreMagnitude = 0.0f;

    struct AlignedFree
    {
        void operator() (float* p) const noexcept;
    };
    using AlignedFloats = std::unique_ptr<float[], AlignedFree>;
    /** [non-audio thread] 64-byte aligned, zeroed; throws std::bad_alloc. */
    static AlignedFloats allocate (size_t floats);

    /** Every direction of the set for head tracking (null: the set renders untracked). Owned with the bank, so
        it lives exactly as long as the audio thread may read the bank. */
    std::unique_ptr<DenseBank> dense;

private:
    AlignedFloats data;
};

/**
    Every measured direction of an HRIR set, for head tracking.

    Layouts: spectra [direction][ear][partition] in FilterBank's split format and partition count (a direction's
    pair is ready for PartitionedConvolver::setSpeakerPair); unitVectors [direction][xyz] (x forward, y left, z up).
    untracked[speaker]: the direction whose spectra equal the speaker's own pair in the bank (-1: none), so that a
    loudspeaker served by its own direction keeps the bank's pair exactly.
*/
struct DenseBank
{
    /** [non-audio thread] Zeroed room; throws std::bad_alloc. */
    DenseBank (int directions, int partitions);

    static size_t bytesFor (int directions, int partitions) noexcept
    {
        return (size_t) directions * FilterBank::numEars * (size_t) partitions * FilterBank::spectrumFloats * sizeof (float);
    }

    float* spectrum (int direction, int ear) noexcept
    {
        return data.get() + ((size_t) direction * FilterBank::numEars + (size_t) ear) * (size_t) partitions * FilterBank::spectrumFloats;
    }

    const float* spectrum (int direction, int ear) const noexcept
    {
        return data.get() + ((size_t) direction * FilterBank::numEars + (size_t) ear) * (size_t) partitions * FilterBank::spectrumFloats;
    }

    int directionCount;
    int partitions;
    std::unique_ptr<float[]> unitVectors;
    int untracked[FilterBank::numSpeakers];

private:
    FilterBank::AlignedFloats data;
};
