#include "renderer/FilterBank.h"

#include <cstdlib>
#include <cstring>
#include <new>

void FilterBank::AlignedFree::operator() (float* p) const noexcept
{
    std::free (p);
}

FilterBank::FilterBank (int capacityPartitions)
    : capacity (capacityPartitions < 1 ? 1 : (capacityPartitions > maxPartitions ? maxPartitions : capacityPartitions))
{
    const size_t floats = (size_t) numEars * numSpeakers * (size_t) capacity * spectrumFloats;
    void* memory = std::aligned_alloc (64, floats * sizeof (float));
    if (memory == nullptr)
        throw std::bad_alloc();
    std::memset (memory, 0, floats * sizeof (float));
    data.reset (static_cast<float*> (memory));
}
