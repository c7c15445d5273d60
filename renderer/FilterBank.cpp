/*
 * Allocates the zeroed, 64-byte aligned float blocks behind FilterBank and DenseBank after
 * clamping their sizes; each bank keeps its spectra in one block, which std::free releases.
 */
#include "renderer/FilterBank.h"

#include <cstdlib>
#include <cstring>
#include <new>

void FilterBank::AlignedFree::operator() (float* p) const noexcept
{
    std::free (p);
}

FilterBank::AlignedFloats FilterBank::allocate (size_t floats)
{
    // aligned_alloc wants a multiple of the alignment.
    const size_t bytes = (floats * sizeof (float) + 63) & ~(size_t) 63;
    void* memory = std::aligned_alloc (64, bytes == 0 ? 64 : bytes);
    if (memory == nullptr)
        throw std::bad_alloc();
    std::memset (memory, 0, bytes);
    return AlignedFloats (static_cast<float*> (memory));
}

// Capacity is clamped to 1..maxPartitions before the block is sized from it: 0 gives 1, 150 gives
// 100.
FilterBank::FilterBank (int capacityPartitions)
    : capacity (capacityPartitions < 1 ? 1 : (capacityPartitions > maxPartitions ? maxPartitions : capacityPartitions)),
      data (allocate ((size_t) (numEars + 1) * numSpeakers * (size_t) capacity * spectrumFloats))   // filters, history
{
}

DenseBank::DenseBank (int directions, int partitionCount)
    : directionCount (directions < 0 ? 0 : directions),
      partitions (partitionCount < 1 ? 1 : partitionCount),
      unitVectors (new float[(size_t) directionCount * 3]()),
      data (FilterBank::allocate (bytesFor (directionCount, partitions) / sizeof (float)))
{
    for (int& u : untracked)
        u = -1;
}
