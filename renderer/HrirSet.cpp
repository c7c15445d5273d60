#include "renderer/HrirSet.h"
#include "renderer/LfeMonitor.h"

#include "renderer/HeadOrientation.h"
#include "renderer/HrirEqualiser.h"
#include "renderer/HrirResampling.h"
#include "renderer/PartitionedConvolver.h"
#include "renderer/SofaLoader.h"
#include "renderer/FrameTransform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    constexpr int frameLength = PartitionedConvolver::frameLength;
    constexpr double tableRate = 44100.0;
    // A static block of zeros, so that build() can stage a silent partition without allocating.
    alignas (64) const float silentPartition[frameLength] {};

    // This is a linear ramp over the last ten samples of both ears: the last sample gets 0 and the
    // tenth from the end gets 0.9. A response shorter than ten samples is left as it is.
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
        // The frame is zero-initialised once, and only its first frameLength samples are rewritten
        // for each partition.
        float frame[PartitionedConvolver::fftLength] {};
        for (int p = 0; p < partitions; ++p)
        {
            const int start = p * frameLength;
            // A partition past the end copies nothing and becomes silent. For a 700-sample
            // response, partition 1 takes 188 samples and zero-pads the rest.
            const int count = std::clamp (length - start, 0, frameLength);
            std::memcpy (frame, response + start, (size_t) count * sizeof (float));
            std::fill (frame + count, frame + frameLength, 0.0f);
            transform.forward (frame, spectra + (size_t) p * FilterBank::spectrumFloats);
        }
    }

    void transformResponse (FrameTransform& transform, FilterBank& bank, int ear, int speaker, const float* response,
                            int length, int partitions)
    {
        // One ear and one speaker's partitions are contiguous in the bank, starting at partition
        // 0.
        transformResponseTo (transform, bank.spectrum (ear, speaker, 0), response, length, partitions);
    }

    // Runs work (begin, end) over 0..count split into contiguous runs, on up to four threads (this one among
    // them) when there is enough to share; rethrows the first exception a run threw, after all have ended.
    template <typename Work>
    void inParallel (int count, const Work& work)
    {
        constexpr int minPerThread = 64;
        const int cores = (int) std::max (1u, std::thread::hardware_concurrency());
        // Each thread needs at least 64 items. With 8 cores, 200 items give 3 threads and 50 items
        // give 1, and the count is never more than 4.
        const int threads = std::clamp (std::min (cores, count / minPerThread), 1, 4);
        std::vector<std::exception_ptr> failures ((size_t) threads);
        auto run = [&] (int t) {
            try
            {
                // The split uses long long so the product cannot overflow. With 200 items on 3
                // threads the runs are 0..66, 66..133 and 133..200.
                work ((int) ((long long) count * t / threads), (int) ((long long) count * (t + 1) / threads));
            }
            catch (...)
            {
                // Each run has its own slot, so recording a failure needs no lock.
                failures[(size_t) t] = std::current_exception();
            }
        };
        std::vector<std::thread> helpers;
        for (int t = 1; t < threads; ++t)
        {
            try
            {
                helpers.emplace_back (run, t);
            }
            catch (const std::system_error&)
            {
                run (t);   // no thread to be had: this one does that run too
            }
        }
        // This thread takes run 0 after starting the helpers. Every helper is joined before any
        // failure is rethrown, so no thread outlives the captured references.
        run (0);
        for (auto& h : helpers)
            h.join();
        for (auto& f : failures)
            if (f != nullptr)
                std::rethrow_exception (f);
    }
}

// Copies table 0, the 44.1 kHz one, and analyses its centre pair now, so that build() has
// something to play before prepare has published a bank.
HrirSet::HrirSet()
    : pairScratch (new float[2 * pairLength])   // not cleared: pickPair writes all of it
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
    // The same known rate means nothing to do. An unknown rate rebuilds every time.
    if (rate == sessionRate && rate > 0.0)
        return;
    sessionRate = rate;
    publishDefaultSet();
    // The SOFA set is rebuilt only when a file is loaded (fileId non-zero).
    if (sofaData.fileId != 0)
        publishSofaSet();
}

void HrirSet::publishDefaultSet()
{
    // Out of memory: the set published before stays in use.
    try
    {
        // headTracking is read once, and defaultTracked records what this bank was built with, so
        // that setHeadTracking knows whether a dense set was asked for.
        const bool tracking = headTracking.load();
        FrameTransform transform;
        defaultFilters.publish (makeDefaultBank (transform, sessionRate, tracking));
        defaultTracked = tracking;
    }
    catch (const std::bad_alloc&)
    {
    }
}

void HrirSet::setHeadTracking (bool enabled)
{
    std::lock_guard<std::mutex> lock (loadMutex);
    headTracking.store (enabled);
    // Only switching tracking on, with a known rate, and onto a bank built without it triggers a
    // rebuild. Switching it off keeps the current bank.
    if (enabled && sessionRate > 0.0 && ! defaultTracked)
        publishDefaultSet();
}

std::unique_ptr<FilterBank> HrirSet::makeBank (FrameTransform& transform, const float* responses, int length,
                                               double rate)
{
    // At least one partition even for an empty response. The responses are laid out
    // [ear][speaker][sample].
    const int partitions = std::max (1, partitionCountFor (length));
    auto bank = std::make_unique<FilterBank> (partitions);
    bank->partitionCount = partitions;
    for (int ear = 0; ear < 2; ++ear)
        for (int speaker = 0; speaker < numSpeakers; ++speaker)
            transformResponse (transform, *bank, ear, speaker, responses + (size_t) (ear * numSpeakers + speaker) * (size_t) length,
                               length, partitions);
    // The centre analysis takes the centre speaker's left response and its right response,
    // numSpeakers responses further on.
    const auto centre = LfeMonitor::analyseCentre (responses + (size_t) centreSpeaker * (size_t) length,
                                                   responses + (size_t) (numSpeakers + centreSpeaker) * (size_t) length,
                                                   length, rate);
    bank->centreDelay = centre.delay;
    bank->centreMagnitude = centre.magnitude;
    return bank;
}

std::unique_ptr<FilterBank> HrirSet::makeDefaultBank (FrameTransform& transform, double sampleRate, bool withDense)
{
    // The table of the rate as it is, or the 44.1 kHz one resampled; the family's table (made for another rate,
    // so no dense set to match it) where the resampler cannot go.
    std::vector<float> table (DefaultHrirTables::numFloats);
    // Non-negative only when a table exists for exactly this rate. In that case it is used as it
    // is.
    const int exact = DefaultHrirTables::exactIndexForSampleRate (sampleRate);
    int length = tableLength;
    const float* responses = table.data();
    std::vector<float> resampled;
    bool atRate = exact >= 0;
    if (exact >= 0 || ! HrirResampling::canResample (tableRate, sampleRate))
    {
        DefaultHrirTables::copyTable (exact >= 0 ? exact : DefaultHrirTables::indexForSampleRate (sampleRate), table.data());
    }
    else
    {
        DefaultHrirTables::copyTable (0, table.data());
        // The resampled length is capped at pairLength.
        length = (int) HrirResampling::resampledLength (tableLength, tableRate, sampleRate, pairLength);
        resampled.resize ((size_t) 2 * numSpeakers * (size_t) length);
        std::string error;
        // atRate says whether the responses now match sampleRate. If resampling fails, the rate's
        // family table is used instead, at its own length.
        atRate = HrirResampling::resample (table.data(), 2 * numSpeakers, tableLength, tableRate, sampleRate,
                                           resampled.data(), length, error);
        if (atRate)
            responses = resampled.data();
        else
        {
            length = tableLength;
            DefaultHrirTables::copyTable (DefaultHrirTables::indexForSampleRate (sampleRate), table.data());
        }
    }

    auto bank = makeBank (transform, responses, length, sampleRate);
    // The dense responses are made at sampleRate with this bank's length. They are added only when
    // tracking is wanted and the bank's own responses are at that same rate.
    if (! withDense || ! atRate)
        return bank;

    const auto dense = defaultDenseResponses (sampleRate, length);
    if (dense.empty())
        return bank;
    const int directions = DefaultHrirTables::denseDirectionCount;
    const int partitions = bank->partitionCount;
    // A dense set bigger than maxDenseBytes is dropped, and the bank plays untracked.
    if (DenseBank::bytesFor (directions, partitions) > maxDenseBytes)
        return bank;
    auto denseBank = std::make_unique<DenseBank> (directions, partitions);
    const float* where = DefaultHrirTables::denseDirections();
    for (int d = 0; d < directions; ++d)
        toUnitVector ({ where[2 * d], where[2 * d + 1] }, denseBank->unitVectors.get() + 3 * d);
    // untracked holds each loudspeaker's nearest dense direction at elevation 0.
    for (int speaker = 0; speaker < numSpeakers; ++speaker)
        denseBank->untracked[speaker] = nearestDirection ({ (float) speakerAzimuths[speaker], 0.0f },
                                                          denseBank->unitVectors.get(), directions);
    for (int d = 0; d < directions; ++d)
        for (int ear = 0; ear < 2; ++ear)
        {
            // owner is the first loudspeaker whose untracked pick is d, or numSpeakers when none
            // is.
            const int owner = (int) (std::find (denseBank->untracked, denseBank->untracked + numSpeakers, d)
                                     - denseBank->untracked);
            float* target = denseBank->spectrum (d, ear);
            // A direction that is a loudspeaker's pick copies that speaker's spectra from the
            // bank, so the dense set gives the same filter there as the plain bank. Every other
            // direction transforms its own dense response.
            if (owner < numSpeakers)
                for (int p = 0; p < partitions; ++p)
                    std::memcpy (target + (size_t) p * FilterBank::spectrumFloats, bank->spectrum (ear, owner, p),
                                 FilterBank::spectrumFloats * sizeof (float));
            else
                transformResponseTo (transform, target, dense.data() + ((size_t) d * 2 + (size_t) ear) * (size_t) length,
                                     length, partitions);
        }
    bank->dense = std::move (denseBank);
    return bank;
}

// Returns count × length floats laid out [direction][ear][sample], zero-padded when shorter. It is
// empty when length is not positive or a conversion fails.
std::vector<float> HrirSet::defaultDenseResponses (double sampleRate, int length)
{
    const int count = 2 * DefaultHrirTables::denseDirectionCount;
    const int denseLength = DefaultHrirTables::denseLength;
    const float* source = DefaultHrirTables::denseResponses();
    if (length <= 0)
        return {};
    std::vector<float> out ((size_t) count * (size_t) length, 0.0f);
    if (HrirResampling::sameRate (sampleRate, DefaultHrirTables::denseRate))
    {
        for (int r = 0; r < count; ++r)
            std::copy_n (source + (size_t) r * denseLength, std::min (length, denseLength), out.data() + (size_t) r * (size_t) length);
        return out;
    }
    // The responses shared out in runs between a few threads, each with its own converter.
    try
    {
        // Each run resamples a contiguous block of responses into rows of out that only it writes,
        // using its own converter.
        inParallel (count, [&] (int begin, int end) {
            std::string error;
            if (! HrirResampling::resample (source + (size_t) begin * denseLength, end - begin, denseLength,
                                            DefaultHrirTables::denseRate, sampleRate,
                                            out.data() + (size_t) begin * (size_t) length, length, error))
                throw std::runtime_error (error);
        });
    }
    catch (const std::runtime_error&)
    {
        // An empty result tells makeDefaultBank to build the bank without a dense set. bad_alloc
        // is not caught here, so it reaches publishDefaultSet.
        return {};
    }
    return out;
}

// With 512-sample frames, 700 samples give 2 partitions. Any length beyond pairLength gives
// maxPartitions.
int HrirSet::partitionCountFor (int irLength) noexcept
{
    if (irLength <= 0)
        return 0;
    if (irLength > pairLength)
        return FilterBank::maxPartitions;
    return std::min ((irLength + frameLength - 1) / frameLength, (int) FilterBank::maxPartitions);
}

// Choice 1 plays the SOFA bank and any other choice plays the default one. builtCentre always
// describes the bank just handed to the convolver.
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

        // A silent bank has no centre delay and no magnitude.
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
    // Each table response is staged as partition 0 of a one-partition bank.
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

// Finds the best match by the sum of absolute differences in azimuth, elevation and distance, in
// the file's units. Because the comparison is <=, the last of equal matches wins. It returns -1
// when no measurement data is held.
int HrirSet::nearestMeasurement (float azimuth, float elevation, float distance) const noexcept
{
    const SofaData& r = sofaData;
    if (r.fileId == 0 || r.measurementCount <= 0 || r.irLength <= 0 || r.ir.empty() || r.delays.empty())
        return -1;

    int best = 0;
    // If every cost is over 1000, measurement 0 is returned.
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

// Fills pairScratch as [left pairLength][right pairLength], with zeros from l onwards.
void HrirSet::pickPair (int azimuth, int elevation, float distance, int length) noexcept
{
    const int l = std::clamp (length, 0, (int) pairLength);
    float* left = pairScratch.get();
    float* right = left + pairLength;
    pickPairInto (azimuth, elevation, distance, left, right, l);
    std::fill (left + l, left + pairLength, 0.0f);
    std::fill (right + l, right + pairLength, 0.0f);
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

// Places each ear's response after its own delay, which is taken from delays[2m + ear], and
// truncates it at length. When the response plus the larger delay does not fit and fadeCut is set,
// the cut end is faded.
void HrirSet::copyMeasurementInto (int best, float* left, float* right, int length, bool fadeCut) noexcept
{
    const int l = std::max (length, 0);
    std::fill (left, left + l, 0.0f);
    std::fill (right, right + l, 0.0f);

    const SofaData& r = sofaData;
    const size_t n = (size_t) r.irLength;
    // A negative delay would write before the buffer: it counts as no delay.
    const int delayLeft = std::max (0, r.delays[2 * best]);
    const int delayRight = std::max (0, r.delays[2 * best + 1]);
    const float* source[2] = { r.ir.data() + (size_t) (2 * best) * n, r.ir.data() + (size_t) (2 * best + 1) * n };
    float* destination[2] = { left, right };
    const int delays[2] = { delayLeft, delayRight };

    for (int ear = 0; ear < 2; ++ear)
    {
        // room can be zero or negative when the delay alone fills the buffer, and then nothing is
        // copied. For example, with l = 1000, n = 900 and delays of 50 and 120, the right ear
        // copies 880 samples and the end is faded.
        const long long room = (long long) l - delays[ear];
        const long long count = std::min ((long long) n, room);
        if (count > 0)
            std::memcpy (destination[ear] + delays[ear], source[ear], (size_t) count * sizeof (float));
    }

    if (fadeCut && (long long) n > (long long) l - std::max (delayLeft, delayRight))
        fadeEnd (left, right, l);
}

void HrirSet::equalisePair (const HrirEqualiser& equaliser, float* left, float* right, int length)
{
    HrirEqualiser::Workspace work;
    std::vector<float> equalised;
    equalisePair (equaliser, left, right, length, work, equalised);
}

// process() writes to a separate buffer, so each ear is equalised into equalised and then copied
// back in place. work and equalised are reused for both ears.
void HrirSet::equalisePair (const HrirEqualiser& equaliser, float* left, float* right, int length,
                            HrirEqualiser::Workspace& work, std::vector<float>& equalised)
{
    const int l = std::max (length, 0);
    equalised.resize ((size_t) l);
    for (float* pair : { left, right })
    {
        equaliser.process (pair, l, equalised.data(), l, work);
        std::copy (equalised.begin(), equalised.end(), pair);
    }
}

// Returns null when no file is loaded. It throws runtime_error when the rates cannot be converted
// or a conversion fails, and bad_alloc when memory runs out.
std::unique_ptr<FilterBank> HrirSet::makeSofaBank (FrameTransform& transform)
{
    if (sofaData.fileId == 0)
        return nullptr;

    const double fileRate = (double) sofaData.sampleRate;
    const long n = sofaData.irLength;

    // Diffuse-field: the average over the whole file at its own rate; the eight picked pairs are equalised over
    // the partitions they fill (a short measurement may use the rest of its single partition for the extended
    // bass), before they are resampled.
    std::unique_ptr<HrirEqualiser> equaliser;
    // The equaliser measures the whole file at its own rate, unless equalisation is off.
    if (sofaEqChoice.load() != eqOff && sofaData.measurementCount > 0 && sofaData.irLength > 0)
        equaliser = std::make_unique<HrirEqualiser> (sofaData.ir.data(), sofaData.measurementCount, sofaData.irLength,
                                                     sofaData.azimuth.data(), sofaData.elevation.data(), fileRate);
    const int filePartitions = std::max (1, partitionCountFor (sofaData.irLength));

    const bool resampling = resamplesSofaSet();
    if (resampling && ! HrirResampling::canResample (fileRate, sessionRate))
        throw std::runtime_error ("cannot resample from " + std::to_string (sofaData.sampleRate) + " Hz to the session's rate");

    // Resampled: picked at the file's rate, as long as the resampled pair must be before the 51200 cut, plus room
    // for the converter's kernel (about 140 input samples each side at best quality), so the cut sees no edge of its
    // own. Otherwise the file's responses sample for sample.
    int partitions = filePartitions;
    long sourceLength = 0;
    if (resampling)
    {
        const double ratio = sessionRate / fileRate;
        // The kernel grows with upsampling. For 44100 to 48000 the ratio is about 1.088, giving
        // 175 + 16 = 191 samples.
        const long kernel = (long) std::ceil (160.0 * std::max (1.0, ratio)) + 16;
        // sourceCap is the number of file-rate samples that covers pairLength plus the kernel at
        // the session rate, plus one.
        const long sourceCap = HrirResampling::resampledLength (pairLength + kernel, sessionRate, fileRate, INT_MAX / 2) + 1;
        long maxDelay = 0;
        for (int i = 0; i < 2 * sofaData.measurementCount; ++i)
            maxDelay = std::max (maxDelay, (long) sofaData.delays[i]);
        // Equalised responses fill their partitions at the file's rate.
        const long usedAtFileRate = equaliser != nullptr ? (long) filePartitions * frameLength : n;
        // The source is long enough for the longest delayed response, or for the equalised
        // partitions, but never longer than sourceCap or INT_MAX / 2.
        sourceLength = std::min ((long) std::min<long long> ((long long) std::max (n + maxDelay, usedAtFileRate),
                                                             INT_MAX / 2),
                                 sourceCap);

        const long lengthInUse = HrirResampling::resampledLength (usedAtFileRate, fileRate, sessionRate, INT_MAX);
        // The partition count comes from what the used part of the response becomes at the session
        // rate.
        partitions = std::max (1, partitionCountFor ((int) std::min<long> (lengthInUse, INT_MAX)));
    }
    auto bank = std::make_unique<FilterBank> (partitions);
    bank->partitionCount = partitions;

    // Each thread's room: the pair as the convolver gets it, [ear][sample] 2 x stride, and the file-rate source
    // [ear][sample] 2 x sourceLength. Pairs are made only as long as the bank's partitions read; the 51200 cut
    // (and its fade) lies within that only when all 100 partitions are used.
    const int stride = partitions * frameLength;
    struct PairWork
    {
        std::vector<float> pair, source, equalised;
        HrirEqualiser::Workspace equaliser;
        FrameTransform transform;
    };
    // Every thread gets its own buffers, equaliser workspace and transform. The pair and source
    // buffers start at zero.
    auto newWork = [&] {
        auto work = std::make_unique<PairWork>();
        work->pair.assign ((size_t) (2 * stride), 0.0f);
        work->source.assign ((size_t) (2 * sourceLength), 0.0f);
        return work;
    };

    // The pair of measurement m as the convolver gets it, in work.pair.
    auto preparePair = [&] (int m, PairWork& work) {
        float* pair = work.pair.data();
        if (! resampling)
        {
            // The fade applies only when the pair is cut at pairLength.
            copyMeasurementInto (m, pair, pair + stride, stride, stride == pairLength);
            if (equaliser != nullptr)
                equalisePair (*equaliser, pair, pair + stride, stride, work.equaliser, work.equalised);
            return;
        }
        float* left = work.source.data();
        float* right = work.source.data() + sourceLength;
        copyMeasurementInto (m, left, right, (int) sourceLength);
        if (equaliser != nullptr)
            equalisePair (*equaliser, left, right, (int) std::min<long> (sourceLength, (long) filePartitions * frameLength),
                          work.equaliser, work.equalised);

        std::string error;
        if (! HrirResampling::resample (work.source.data(), 2, sourceLength, fileRate, sessionRate, pair, stride, error))
            throw std::runtime_error (error);

        // The 51200 cut; nothing past it was made.
        const long delay = std::max ({ 0L, (long) sofaData.delays[2 * m], (long) sofaData.delays[2 * m + 1] });
        if (stride == pairLength && HrirResampling::resampledLength (n + delay, fileRate, sessionRate, LONG_MAX) > pairLength)
            fadeEnd (pair, pair + pairLength, pairLength);
    };

    const bool measured = sofaData.measurementCount > 0 && ! sofaData.ir.empty() && ! sofaData.delays.empty()
                          && sofaData.irLength > 0;
    {
        auto work = newWork();
        for (int speaker = 0; speaker < numSpeakers; ++speaker)
        {
            const int m = nearestMeasurement ((float) speakerAzimuths[speaker], 0.0f, 1.0f);
            // m is negative only when no measurement data is held, which also makes measured
            // false. The loop then stops at the first speaker and transforms nothing.
            if (! measured || m < 0)
                break;   // a silent bank
            preparePair (m, *work);
            if (speaker == centreSpeaker)
            {
                // The centre is analysed on the pair exactly as the convolver gets it, at the rate
                // that pair is at.
                const auto centre = LfeMonitor::analyseCentre (work->pair.data(), work->pair.data() + stride,
                                                               partitions * frameLength, resampling ? sessionRate : fileRate);
                bank->centreDelay = centre.delay;
                bank->centreMagnitude = centre.magnitude;
            }
            for (int ear = 0; ear < 2; ++ear)
                transformResponse (transform, *bank, ear, speaker, work->pair.data() + ear * stride, stride, partitions);
        }
    }

    // Head tracking: one direction per measured position (the measurement the pick above takes there), plus the
    // loudspeakers' own picks, each prepared exactly as the bank's pairs.
    trackingNote.clear();
    if (! measured || ! headTracking.load())
        return bank;
    std::vector<int> picks;
    std::vector<int> slotOf ((size_t) sofaData.measurementCount, -1);
    // addPick returns the slot of measurement m, adding m only the first time it is seen, so
    // repeated picks share one slot.
    auto addPick = [&] (int m) {
        if (slotOf[(size_t) m] < 0)
        {
            slotOf[(size_t) m] = (int) picks.size();
            picks.push_back (m);
        }
        return slotOf[(size_t) m];
    };
    for (int m = 0; m < sofaData.measurementCount; ++m)
        addPick (nearestMeasurement (sofaData.azimuth[m], sofaData.elevation[m], 1.0f));
    int untracked[numSpeakers];
    for (int speaker = 0; speaker < numSpeakers; ++speaker)
        untracked[speaker] = addPick (nearestMeasurement ((float) speakerAzimuths[speaker], 0.0f, 1.0f));

    const size_t bytes = DenseBank::bytesFor ((int) picks.size(), partitions);
    // The memory needed is reported in MiB, which is the byte count shifted right by 20.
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
            toUnitVector ({ sofaData.azimuth[picks[i]], sofaData.elevation[picks[i]] }, dense->unitVectors.get() + 3 * i);
        // Every direction on its own: shared between a few threads, each with its own room, reading only the
        // sofaData and the equaliser.
        inParallel ((int) picks.size(), [&] (int begin, int end) {
            auto work = newWork();
            for (int i = begin; i < end; ++i)
            {
                preparePair (picks[(size_t) i], *work);
                for (int ear = 0; ear < 2; ++ear)
                    transformResponseTo (work->transform, dense->spectrum (i, ear), work->pair.data() + ear * stride,
                                         stride, partitions);
            }
        });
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
    const double fileRate = (double) sofaData.sampleRate;
    // A rate of 0 on either side means no resampling.
    return sessionRate > 0.0 && fileRate > 0.0 && ! HrirResampling::sameRate (fileRate, sessionRate);
}

// On failure the reason is kept and false is returned without publishing, so the bank published
// before stays in use. The status atomics change only after a successful publish.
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
        sofaFailure = "out of memory while preparing the filters";
        return false;
    }
    catch (const std::runtime_error& e)
    {
        sofaFailure = e.what();
        return false;
    }
    sofaFilters.publish (std::move (bank));

    const double fileRate = (double) sofaData.sampleRate;
    const bool resampled = resamplesSofaSet();
    loadedResampledRate.store (resampled ? (int) std::lround (sessionRate) : 0);
    // The length in use is reported at the session rate when resampled, and otherwise as the
    // file's own length.
    loadedLengthInUse.store (resampled ? (int) HrirResampling::resampledLength (sofaData.irLength, fileRate, sessionRate, INT_MAX)
                                       : sofaData.irLength);
    return true;
}

// Returns 0 on success and -1 on failure. Every step runs under loadMutex.
int HrirSet::loadSofa (const char* path)
{
    std::lock_guard<std::mutex> lock (loadMutex);
    trackingNote.clear();
    sofaData = {}; // the old set's memory goes before the new one is read
    SofaLoadResult outcome = SofaLoader::load (path);
    int result = outcome.loaded() ? 0 : -1;
    sofaData = std::move (outcome.data);
    sofaFailure = std::move (outcome.failureReason);

    // A file that loads but cannot be turned into a bank is cleared, as if it had not loaded.
    if (result == 0 && ! publishSofaSet())
    {
        sofaData = {};
        result = -1;
    }
    if (result != 0)
    {
        sofaFilters.publish (nullptr);
        loadedResampledRate.store (0);
        loadedLengthInUse.store (0);
    }

    // These are stored from whatever sofaData now holds, including on failure.
    loadedSampleRate.store ((int) sofaData.sampleRate);
    loadedIrLength.store (sofaData.irLength);
    return result;
}

int HrirSet::setSofaEq (int eq)
{
    std::lock_guard<std::mutex> lock (loadMutex);
    // Any value other than eqOff means diffuse-field.
    const int choice = eq == eqOff ? eqOff : eqDiffuseField;
    // The new choice is stored even when no file is loaded, so the next load uses it. An unchanged
    // choice skips the rebuild.
    if (sofaEqChoice.exchange (choice) == choice || sofaData.fileId == 0)
        return 0;
    return publishSofaSet() ? 0 : -1;
}

int HrirSet::sofaResampledRate()
{
    // The status getters read atomics without taking loadMutex.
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
    // The failure text is a std::string, so it is read under the lock.
    std::lock_guard<std::mutex> lock (loadMutex);
    return sofaFailure;
}
