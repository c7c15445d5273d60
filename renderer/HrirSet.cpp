#include "renderer/HrirSet.h"
#include "renderer/LfeMonitor.h"

#include "renderer/HeadOrientation.h"
#include "renderer/HrirEqualiser.h"
#include "renderer/HrirResampling.h"
#include "renderer/PartitionedConvolver.h"
#include "renderer/FrameTransform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace
{
    constexpr int frameLength = PartitionedConvolver::frameLength;
    constexpr double tableRate = 44100.0;
    alignas (64) const float silentPartition[frameLength] {};

    void fadeEnd (float* left, float* right, int length) noexcept
    {
        if (length < 10)
            return;
        for (int i = 0; i < 10; ++i)
        {
            const float ramp = (float) i * 0.1f;
            left[length - 1 - i] *= ramp;
            right[length - 1 - i] *= ramp;
        }
    }

    // Transforms `partitions` 512-sample pieces of a response of `length` samples (zero past its end).
    // Partitions of a response into consecutive spectra starting at `spectra`.
    void transformResponseTo (FrameTransform& transform, float* spectra, const float* response, int length, int partitions)
    {
        float frame[PartitionedConvolver::fftLength] {};
        for (int p = 0; p < partitions; ++p)
        {
            const int start = p * frameLength;
            const int count = std::clamp (length - start, 0, frameLength);
            std::memcpy (frame, response + start, (size_t) count * sizeof (float));
            std::fill (frame + count, frame + frameLength, 0.0f);
            transform.forward (frame, spectra + (size_t) p * FilterBank::spectrumFloats);
        }
    }

    void transformResponse (FrameTransform& transform, FilterBank& bank, int ear, int speaker, const float* response,
                            int length, int partitions)
    {
        transformResponseTo (transform, bank.spectrum (ear, speaker, 0), response, length, partitions);
    }
}

HrirSet::HrirSet()
    : pairScratch (new float[2 * pairLength]())
{
    DefaultHrirTables::copyTable (0, defaultTable);
    defaultCentre = LfeMonitor::analyseCentre (defaultTable + centreSpeaker * tableLength,
                                               defaultTable + (numSpeakers + centreSpeaker) * tableLength, tableLength,
                                               tableRate);
}

HrirSet::~HrirSet() = default;

void HrirSet::prepare (double sampleRate)
{
    std::lock_guard<std::mutex> lock (loadMutex);
    // A rate that is no rate counts as unknown: sets are then used at their own rate.
    const double rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0;
    if (rate == sessionRate && rate > 0.0)
        return;
    sessionRate = rate;

    // Out of memory: the sets published before stay in use.
    try
    {
        FrameTransform transform;
        defaultFilters.publish (makeDefaultBank (transform, sampleRate));
    }
    catch (const std::bad_alloc&)
    {
    }

    if (sofaReader.fileId != 0)
        publishSofaSet();
}

std::unique_ptr<FilterBank> HrirSet::makeBank (FrameTransform& transform, const float* responses, int length,
                                               double rate)
{
    const int partitions = std::max (1, partitionCountFor (length));
    auto bank = std::make_unique<FilterBank> (partitions);
    bank->partitionCount = partitions;
    for (int ear = 0; ear < 2; ++ear)
        for (int speaker = 0; speaker < numSpeakers; ++speaker)
            transformResponse (transform, *bank, ear, speaker, responses + (size_t) (ear * numSpeakers + speaker) * (size_t) length,
                               length, partitions);
    const auto centre = LfeMonitor::analyseCentre (responses + (size_t) centreSpeaker * (size_t) length,
                                                   responses + (size_t) (numSpeakers + centreSpeaker) * (size_t) length,
                                                   length, rate);
    bank->centreDelay = centre.delay;
    bank->centreMagnitude = centre.magnitude;
    return bank;
}

std::unique_ptr<FilterBank> HrirSet::makeDefaultBank (FrameTransform& transform, double sampleRate)
{
    std::vector<float> table (DefaultHrirTables::numFloats);
    const int exact = DefaultHrirTables::exactIndexForSampleRate (sampleRate);
    if (exact >= 0 || ! HrirResampling::canResample (tableRate, sampleRate))
    {
        DefaultHrirTables::copyTable (exact >= 0 ? exact : DefaultHrirTables::indexForSampleRate (sampleRate), table.data());
        return makeBank (transform, table.data(), tableLength, sampleRate);
    }

    DefaultHrirTables::copyTable (0, table.data());
    const int length = (int) HrirResampling::resampledLength (tableLength, tableRate, sampleRate, pairLength);
    std::vector<float> resampled ((size_t) 2 * numSpeakers * (size_t) length);
    std::string error;
    if (! HrirResampling::resample (table.data(), 2 * numSpeakers, tableLength, tableRate, sampleRate, resampled.data(),
                                    length, error))
    {
        DefaultHrirTables::copyTable (DefaultHrirTables::indexForSampleRate (sampleRate), table.data());
        return makeBank (transform, table.data(), tableLength, sampleRate);
    }
    return makeBank (transform, resampled.data(), length, sampleRate);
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
            builtCentre = { bank->centreDelay, bank->centreMagnitude };
            convolver.adoptPending (*bank);
            return;
        }

        builtCentre = { 0, 0.0f };

        // Nothing loaded: a single silent partition rather than an invalid empty bank.
        for (int ear = 0; ear < 2; ++ear)
            for (int speaker = 0; speaker < numSpeakers; ++speaker)
                convolver.stagePartition (ear, speaker, 0, silentPartition);
        convolver.commitPending (1);
        return;
    }

    if (const FilterBank* bank = defaultFilters.acquire())
    {
        builtCentre = { bank->centreDelay, bank->centreMagnitude };
        convolver.adoptPending (*bank);
        return;
    }

    // Not prepared yet: the 44.1 kHz table.
    builtCentre = defaultCentre;
    for (int ear = 0; ear < 2; ++ear)
        for (int speaker = 0; speaker < numSpeakers; ++speaker)
            convolver.stagePartition (ear, speaker, 0, defaultTable + (ear * numSpeakers + speaker) * tableLength);
    convolver.commitPending (1);
}

void HrirSet::announceInUse (const FilterBank* active, const FilterBank* pending) noexcept
{
    // Each exchange frees only its own banks; a bank of the other one is never in its list.
    sofaFilters.setInUse (active, pending);
    defaultFilters.setInUse (active, pending);
}

int HrirSet::nearestMeasurement (float azimuth, float elevation, float distance) const noexcept
{
    const SofaReader& r = sofaReader;
    if (r.fileId == 0 || r.measurementCount <= 0 || r.irLength <= 0 || r.ir == nullptr || r.delays == nullptr)
        return -1;

    int best = 0;
    float bestCost = 1000.0f;
    for (int m = 0; m < r.measurementCount; ++m)
    {
        const float da = std::fabs (r.azimuth[m] - azimuth);
        const float de = std::fabs (r.elevation[m] - elevation);
        const float dd = std::fabs (r.distance[m] - distance);
        const float cost = (float) ((double) da + (double) de + (double) dd);
        if (cost <= bestCost)
        {
            best = m;
            bestCost = cost;
        }
    }
    return best;
}

void HrirSet::pickPair (int azimuth, int elevation, float distance, int length) noexcept
{
    const int l = std::clamp (length, 0, (int) pairLength);
    pickPairInto (azimuth, elevation, distance, pairScratch.get(), pairScratch.get() + pairLength, l);
}

void HrirSet::pickPairInto (int azimuth, int elevation, float distance, float* left, float* right, int length) noexcept
{
    const int l = std::max (length, 0);
    std::fill (left, left + l, 0.0f);
    std::fill (right, right + l, 0.0f);

    const int best = nearestMeasurement ((float) azimuth, (float) elevation, distance);
    if (best >= 0)
        copyMeasurementInto (best, left, right, l);
}

void HrirSet::copyMeasurementInto (int best, float* left, float* right, int length) noexcept
{
    const int l = std::max (length, 0);
    std::fill (left, left + l, 0.0f);
    std::fill (right, right + l, 0.0f);

    const SofaReader& r = sofaReader;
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

    if ((long long) n > (long long) l - std::max (delayLeft, delayRight))
        fadeEnd (left, right, l);
}

void HrirSet::equalisePair (const HrirEqualiser& equaliser, float* left, float* right, int length)
{
    const int l = std::max (length, 0);
    std::vector<float> equalised ((size_t) l);
    for (float* pair : { left, right })
    {
        equaliser.process (pair, l, equalised.data(), l);
        std::copy (equalised.begin(), equalised.end(), pair);
    }
}

std::unique_ptr<FilterBank> HrirSet::makeSofaBank (FrameTransform& transform)
{
    if (sofaReader.fileId == 0)
        return nullptr;

    const double fileRate = (double) sofaReader.sampleRate;
    const long n = sofaReader.irLength;

    // Diffuse-field: the average over the whole file at its own rate; the eight picked pairs are equalised over
    // the partitions they fill (a short measurement may use the rest of its single partition for the extended
    // bass), before they are resampled.
    std::unique_ptr<HrirEqualiser> equaliser;
    if (sofaEqChoice.load() != eqOff && sofaReader.measurementCount > 0 && sofaReader.irLength > 0)
        equaliser = std::make_unique<HrirEqualiser> (sofaReader.ir, sofaReader.measurementCount, sofaReader.irLength,
                                                     sofaReader.azimuth, sofaReader.elevation, fileRate);
    const int filePartitions = std::max (1, partitionCountFor (sofaReader.irLength));

    const bool resampling = resamplesSofaSet();
    if (resampling && ! HrirResampling::canResample (fileRate, sessionRate))
        throw std::runtime_error ("cannot resample from " + std::to_string (sofaReader.sampleRate) + " Hz to the session's rate");

    // Resampled: picked at the file's rate, as long as the resampled pair must be before the 51200 cut, plus room
    // for the converter's kernel (about 140 input samples each side at best quality), so the cut sees no edge of its
    // own. Otherwise the file's responses sample for sample.
    int partitions = filePartitions;
    long sourceLength = 0;
    if (resampling)
    {
        const double ratio = sessionRate / fileRate;
        const long kernel = (long) std::ceil (160.0 * std::max (1.0, ratio)) + 16;
        const long sourceCap = HrirResampling::resampledLength (pairLength + kernel, sessionRate, fileRate, INT_MAX / 2) + 1;
        long maxDelay = 0;
        for (int i = 0; i < 2 * sofaReader.measurementCount; ++i)
            maxDelay = std::max (maxDelay, (long) sofaReader.delays[i]);
        // Equalised responses fill their partitions at the file's rate.
        const long usedAtFileRate = equaliser != nullptr ? (long) filePartitions * frameLength : n;
        sourceLength = std::min ((long) std::min<long long> ((long long) std::max (n + maxDelay, usedAtFileRate),
                                                             INT_MAX / 2),
                                 sourceCap);
        sourceScratch.assign ((size_t) (2 * sourceLength), 0.0f);

        const long lengthInUse = HrirResampling::resampledLength (usedAtFileRate, fileRate, sessionRate, INT_MAX);
        partitions = std::max (1, partitionCountFor ((int) std::min<long> (lengthInUse, INT_MAX)));
    }
    auto bank = std::make_unique<FilterBank> (partitions);
    bank->partitionCount = partitions;

    // The pair of measurement m as the convolver gets it, in pairScratch.
    auto preparePair = [&] (int m) {
        if (! resampling)
        {
            copyMeasurementInto (m, pairScratch.get(), pairScratch.get() + pairLength, pairLength);
            if (equaliser != nullptr)
                equalisePair (*equaliser, pairScratch.get(), pairScratch.get() + pairLength, partitions * frameLength);
            return;
        }
        float* left = sourceScratch.data();
        float* right = sourceScratch.data() + sourceLength;
        copyMeasurementInto (m, left, right, (int) sourceLength);
        if (equaliser != nullptr)
            equalisePair (*equaliser, left, right, (int) std::min<long> (sourceLength, (long) filePartitions * frameLength));

        std::string error;
        if (! HrirResampling::resample (sourceScratch.data(), 2, sourceLength, fileRate, sessionRate, pairScratch.get(),
                                        pairLength, error))
            throw std::runtime_error (error);

        const long delay = std::max ({ 0L, (long) sofaReader.delays[2 * m], (long) sofaReader.delays[2 * m + 1] });
        if (HrirResampling::resampledLength (n + delay, fileRate, sessionRate, LONG_MAX) > pairLength)
            fadeEnd (pairScratch.get(), pairScratch.get() + pairLength, pairLength);
    };

    const bool measured = sofaReader.measurementCount > 0 && sofaReader.ir != nullptr && sofaReader.delays != nullptr
                          && sofaReader.irLength > 0;
    for (int speaker = 0; speaker < numSpeakers; ++speaker)
    {
        const int m = nearestMeasurement ((float) speakerAzimuths[speaker], 0.0f, 1.0f);
        if (! measured || m < 0)
            break;   // a silent bank
        preparePair (m);
        if (speaker == centreSpeaker)
        {
            const auto centre = LfeMonitor::analyseCentre (pairScratch.get(), pairScratch.get() + pairLength,
                                                           partitions * frameLength, resampling ? sessionRate : fileRate);
            bank->centreDelay = centre.delay;
            bank->centreMagnitude = centre.magnitude;
        }
        for (int ear = 0; ear < 2; ++ear)
            transformResponse (transform, *bank, ear, speaker, pairScratch.get() + ear * pairLength, pairLength, partitions);
    }

    // Head tracking: one direction per measured position (the measurement the pick above takes there), plus the
    // loudspeakers' own picks, each prepared exactly as the bank's pairs.
    trackingNote.clear();
    if (! measured || ! headTracking.load())
        return bank;
    std::vector<int> picks;
    std::vector<int> slotOf ((size_t) sofaReader.measurementCount, -1);
    auto addPick = [&] (int m) {
        if (slotOf[(size_t) m] < 0)
        {
            slotOf[(size_t) m] = (int) picks.size();
            picks.push_back (m);
        }
        return slotOf[(size_t) m];
    };
    for (int m = 0; m < sofaReader.measurementCount; ++m)
        addPick (nearestMeasurement (sofaReader.azimuth[m], sofaReader.elevation[m], 1.0f));
    int untracked[numSpeakers];
    for (int speaker = 0; speaker < numSpeakers; ++speaker)
        untracked[speaker] = addPick (nearestMeasurement ((float) speakerAzimuths[speaker], 0.0f, 1.0f));

    const size_t bytes = DenseBank::bytesFor ((int) picks.size(), partitions);
    if (bytes > maxDenseBytes)
    {
        trackingNote = "no head tracking: " + std::to_string (picks.size()) + " directions need "
                       + std::to_string (bytes >> 20) + " MiB (at most " + std::to_string (maxDenseBytes >> 20) + ")";
        return bank;
    }
    try
    {
        auto dense = std::make_unique<DenseBank> ((int) picks.size(), partitions);
        std::copy (untracked, untracked + numSpeakers, dense->untracked);
        for (size_t i = 0; i < picks.size(); ++i)
        {
            const int m = picks[i];
            toUnitVector ({ sofaReader.azimuth[m], sofaReader.elevation[m] }, dense->unitVectors.get() + 3 * i);
            preparePair (m);
            for (int ear = 0; ear < 2; ++ear)
                transformResponseTo (transform, dense->spectrum ((int) i, ear), pairScratch.get() + ear * pairLength,
                                     pairLength, partitions);
        }
        bank->dense = std::move (dense);
    }
    catch (const std::bad_alloc&)
    {
        trackingNote = "no head tracking: out of memory for its filters";
    }
    return bank;
}

std::string HrirSet::sofaTrackingNote()
{
    std::lock_guard<std::mutex> lock (loadMutex);
    return trackingNote;
}

bool HrirSet::resamplesSofaSet() const noexcept
{
    // A file without a rate is used as it is, as before resampling existed.
    const double fileRate = (double) sofaReader.sampleRate;
    return sessionRate > 0.0 && fileRate > 0.0 && ! HrirResampling::sameRate (fileRate, sessionRate);
}

bool HrirSet::publishSofaSet()
{
    std::unique_ptr<FilterBank> bank;
    try
    {
        FrameTransform transform;
        bank = makeSofaBank (transform);
    }
    catch (const std::bad_alloc&)
    {
        sofaReader.failureReason = "out of memory while preparing the filters";
        return false;
    }
    catch (const std::runtime_error& e)
    {
        sofaReader.failureReason = e.what();
        return false;
    }
    sofaFilters.publish (std::move (bank));

    const double fileRate = (double) sofaReader.sampleRate;
    const bool resampled = resamplesSofaSet();
    loadedResampledRate.store (resampled ? (int) std::lround (sessionRate) : 0);
    loadedLengthInUse.store (resampled ? (int) HrirResampling::resampledLength (sofaReader.irLength, fileRate, sessionRate, INT_MAX)
                                       : sofaReader.irLength);
    return true;
}

int HrirSet::loadSofa (const char* path)
{
    std::lock_guard<std::mutex> lock (loadMutex);
    trackingNote.clear();
    int result = sofaReader.load (path);

    if (result == 0 && ! publishSofaSet())
    {
        const std::string reason = sofaReader.failureReason;
        sofaReader.release();
        sofaReader.failureReason = reason;
        result = -1;
    }
    if (result != 0)
    {
        sofaFilters.publish (nullptr);
        loadedResampledRate.store (0);
        loadedLengthInUse.store (0);
    }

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
    return publishSofaSet() ? 0 : -1;
}

int HrirSet::sofaResampledRate()
{
    return loadedResampledRate.load();
}

int HrirSet::sofaLengthInUse()
{
    return loadedLengthInUse.load();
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
