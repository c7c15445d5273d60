#include "renderer/DefaultHrirTables.h"

#include "renderer/HrirResampling.h"

#include <cstring>

namespace DefaultHrirTableData
{
    extern const unsigned char* const tables[5];
}

// Defined by the assembler in the generated DefaultHrirDenseData.cpp: float32 little-endian, 64-byte aligned.
extern "C" __attribute__ ((visibility ("hidden"))) const float orvalinthDenseSet[];

namespace DefaultHrirTables
{
    int indexForSampleRate (double sampleRate) noexcept
    {
        // Integer part of the rate; NaN and negatives fall into the lowest family.
        const double whole = sampleRate >= 0.0 ? sampleRate : 0.0;
        if (! (whole < 46000.0))
            return whole < 68000.0 ? 1 : whole < 92000.0 ? 2 : whole < 144000.0 ? 3 : 4;
        return 0;
    }

    int exactIndexForSampleRate (double sampleRate) noexcept
    {
        for (int i = 0; i < numTables; ++i)
            if (HrirResampling::sameRate (sampleRate, tableRates[i]))
                return i;
        return -1;
    }

    void copyTable (int index, float* destination) noexcept
    {
        const int clamped = index < 0 ? 0 : (index >= numTables ? numTables - 1 : index);
        // The tables are little-endian float32, as is every platform we build for.
        std::memcpy (destination, DefaultHrirTableData::tables[clamped], numFloats * sizeof (float));
    }

    const float* denseDirections() noexcept
    {
        return orvalinthDenseSet;
    }

    const float* denseResponses() noexcept
    {
        return orvalinthDenseSet + 2 * denseDirectionCount;
    }
}
