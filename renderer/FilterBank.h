#pragma once

#include <cstddef>
#include <memory>

/**
    A bank of frequency-domain filters for the partitioned convolver.

    Layout: [ear][speaker][partition] spectra, 2 x 8 x capacity. Each spectrum is 513 bins (DC to Nyquist of a
    1024-point real FFT) stored split, binStride real parts followed by binStride imaginary parts, so that the
    complex multiply-accumulate runs over plain float arrays and vectorises. Bins 513..binStride-1 stay zero.

    A bank that has been handed to the audio thread (FilterBankExchange) is never written again.
*/
struct FilterBank
{
    static constexpr int numEars = 2;
    static constexpr int numSpeakers = 8;
    static constexpr int maxPartitions = 100;
    static constexpr int numBins = 513;
    static constexpr int binStride = 520;              // multiple of 8 floats: 32-byte aligned rows
    static constexpr int spectrumFloats = 2 * binStride;

    /** [non-audio thread] Allocates and zeroes room for the given number of partitions (1 to 100). */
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

    int capacity;
    int partitionCount = 1;   // partitions in use, 1..capacity

private:
    struct AlignedFree
    {
        void operator() (float* p) const noexcept;
    };
    std::unique_ptr<float[], AlignedFree> data;
};
