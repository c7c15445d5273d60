#include "renderer/HrirSet.h"

#include "renderer/HrirEqualiser.h"

#include "renderer/PartitionedConvolver.h"
#include "renderer/FrameTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
    constexpr int frameLength = PartitionedConvolver::frameLength;
    alignas (64) const float silentPartition[frameLength] {};
}

HrirSet::HrirSet()
    : pairScratch (new float[2 * pairLength]())
{
    DefaultHrirTables::copyTable (0, defaultTable);
}

HrirSet::~HrirSet() = default;

void HrirSet::selectDefaultTable (double sampleRate) noexcept
{
    DefaultHrirTables::copyTable (DefaultHrirTables::indexForSampleRate (sampleRate), defaultTable);
}

int HrirSet::partitionCountFor (int irLength) noexcept
{
    if (irLength <= 0)
        return 0;
    if (irLength > pairLength)
        return FilterBank::maxPartitions;
    return std::min ((irLength + frameLength - 1) / frameLength, (int) FilterBank::maxPartitions);
}

void HrirSet::build (PartitionedConvolver& convolver, int choice) noexcept
{
    if (choice == 1)
    {
        if (const FilterBank* bank = sofaFilters.acquire())
        {
            convolver.adoptPending (*bank);
            return;
        }

        // Nothing loaded: a single silent partition rather than an invalid empty bank.
        for (int ear = 0; ear < 2; ++ear)
            for (int speaker = 0; speaker < numSpeakers; ++speaker)
                convolver.stagePartition (ear, speaker, 0, silentPartition);
        convolver.commitPending (1);
        return;
    }

    for (int ear = 0; ear < 2; ++ear)
        for (int speaker = 0; speaker < numSpeakers; ++speaker)
            convolver.stagePartition (ear, speaker, 0, defaultTable + (ear * numSpeakers + speaker) * tableLength);
    convolver.commitPending (1);
}

void HrirSet::pickPair (int azimuth, int elevation, float distance, int length) noexcept
{
    const int l = std::clamp (length, 0, (int) pairLength);
    float* left = pairScratch.get();
    float* right = pairScratch.get() + pairLength;

    const SofaReader& r = sofaReader;
    if (r.fileId == 0 || r.measurementCount <= 0 || r.irLength <= 0 || r.ir == nullptr || r.delays == nullptr)
    {
        std::fill (left, left + l, 0.0f);
        std::fill (right, right + l, 0.0f);
        return;
    }

    int best = 0;
    float bestCost = 1000.0f;
    for (int m = 0; m < r.measurementCount; ++m)
    {
        const float da = std::fabs (r.azimuth[m] - (float) azimuth);
        const float de = std::fabs (r.elevation[m] - (float) elevation);
        const float dd = std::fabs (r.distance[m] - distance);
        const float cost = (float) ((double) da + (double) de + (double) dd);
        if (cost <= bestCost)
        {
            best = m;
            bestCost = cost;
        }
    }

    std::fill (left, left + l, 0.0f);
    std::fill (right, right + l, 0.0f);

    const size_t n = (size_t) r.irLength;
    // A negative delay would write before the buffer: it counts as no delay.
    const int delayLeft = std::max (0, r.delays[2 * best]);
    const int delayRight = std::max (0, r.delays[2 * best + 1]);
    const float* source[2] = { r.ir + (size_t) (2 * best) * n, r.ir + (size_t) (2 * best + 1) * n };
    float* destination[2] = { left, right };
    const int delays[2] = { delayLeft, delayRight };

    for (int ear = 0; ear < 2; ++ear)
    {
        const long long room = (long long) l - delays[ear];
        const long long count = std::min ((long long) n, room);
        if (count > 0)
            std::memcpy (destination[ear] + delays[ear], source[ear], (size_t) count * sizeof (float));
    }

    if ((long long) n > (long long) l - std::max (delayLeft, delayRight) && l >= 10)
    {
        for (int i = 0; i < 10; ++i)
        {
            const float ramp = (float) i * 0.1f;
            left[l - 1 - i] *= ramp;
            right[l - 1 - i] *= ramp;
        }
    }
}

void HrirSet::equalisePair (const HrirEqualiser& equaliser, int length)
{
    const int l = std::clamp (length, 0, (int) pairLength);
    std::vector<float> equalised ((size_t) l);
    for (int ear = 0; ear < 2; ++ear)
    {
        float* pair = pairScratch.get() + ear * pairLength;
        equaliser.process (pair, l, equalised.data(), l);
        std::copy (equalised.begin(), equalised.end(), pair);
    }
}

std::unique_ptr<FilterBank> HrirSet::makeSofaBank (FrameTransform& transform)
{
    if (sofaReader.fileId == 0)
        return nullptr;

    const int partitions = std::max (1, partitionCountFor (sofaReader.irLength));
    auto bank = std::make_unique<FilterBank> (partitions);
    bank->partitionCount = partitions;

    // Diffuse-field: the average over the whole file; the eight picked pairs are equalised over the partitions
    // they fill (a short measurement may use the rest of its single partition for the extended bass).
    std::unique_ptr<HrirEqualiser> equaliser;
    if (sofaEqChoice.load() != eqOff && sofaReader.measurementCount > 0 && sofaReader.irLength > 0)
        equaliser = std::make_unique<HrirEqualiser> (sofaReader.ir, sofaReader.measurementCount, sofaReader.irLength,
                                                     sofaReader.azimuth, sofaReader.elevation,
                                                     (double) sofaReader.sampleRate);

    float frame[PartitionedConvolver::fftLength] {};
    for (int speaker = 0; speaker < numSpeakers; ++speaker)
    {
        pickPair (speakerAzimuths[speaker], 0, 1.0f, pairLength);
        if (equaliser != nullptr)
            equalisePair (*equaliser, partitions * frameLength);
        for (int ear = 0; ear < 2; ++ear)
        {
            const float* pair = pairScratch.get() + ear * pairLength;
            for (int p = 0; p < partitions; ++p)
            {
                std::memcpy (frame, pair + p * frameLength, frameLength * sizeof (float));
                transform.forward (frame, bank->spectrum (ear, speaker, p));
            }
        }
    }
    return bank;
}

int HrirSet::publishSofaBank()
{
    std::unique_ptr<FilterBank> bank;
    int result = 0;
    if (sofaReader.fileId != 0)
    {
        try
        {
            FrameTransform transform;
            bank = makeSofaBank (transform);
        }
        catch (const std::bad_alloc&)
        {
            sofaReader.release();
            sofaReader.failureReason = "out of memory while preparing the filters";
            result = -1;
        }
    }
    sofaFilters.publish (std::move (bank));
    return result;
}

int HrirSet::loadSofa (const char* path)
{
    std::lock_guard<std::mutex> lock (loadMutex);
    int result = sofaReader.load (path);
    if (result == 0)
        result = publishSofaBank();
    else
        sofaFilters.publish (nullptr);

    loadedSampleRate.store ((int) sofaReader.sampleRate);
    loadedIrLength.store (sofaReader.irLength);
    return result;
}

int HrirSet::setSofaEq (int eq)
{
    std::lock_guard<std::mutex> lock (loadMutex);
    const int choice = eq == eqOff ? eqOff : eqDiffuseField;
    if (sofaEqChoice.exchange (choice) == choice || sofaReader.fileId == 0)
        return 0;
    const int result = publishSofaBank();
    loadedSampleRate.store ((int) sofaReader.sampleRate);
    loadedIrLength.store (sofaReader.irLength);
    return result;
}

int HrirSet::sofaSampleRate()
{
    return loadedSampleRate.load();
}

int HrirSet::sofaIrLength()
{
    return loadedIrLength.load();
}

std::string HrirSet::sofaFailureReason()
{
    std::lock_guard<std::mutex> lock (loadMutex);
    return sofaReader.failureReason;
}
