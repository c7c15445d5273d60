#pragma once

#include "renderer/DefaultHrirTables.h"
#include "renderer/FilterBankExchange.h"
#include "renderer/HrirEqualiser.h"
#include "renderer/LfeMonitor.h"
#include "renderer/SofaData.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PartitionedConvolver;
class FrameTransform;

/**
    The HRIRs the convolver applies, always at the session's rate: the built-in default set, or for each virtual
    speaker the nearest measurement of a SOFA file (shifted by its delays, resampled to the session's rate when the
    file's differs, then cut to 51200 samples with a 10-sample fade), taken as it is (HRIR EQ off) or low-frequency
    extended and diffuse-field equalised over the whole file at the file's rate before resampling, which also
    matches its level to the built-in set's (HRIR EQ diffuse-field, HrirEqualiser).

    Default set: at the five table rates (within 0.1 %) the table as it is; at any other rate the 44.1 kHz table
    resampled to that exact rate. With head tracking on, it carries the built-in dense set (710 directions, made
    at 44.1 kHz with the tables' equalisation) resampled to the same rate and length. A SOFA set is made for the session's rate when it is loaded; sofaData keeps the
    file's responses, so a later rate change makes it again from them.

    Threads:
      - [audio thread] build(), announceInUse(): both sets were transformed off the audio thread (prepare(),
        loadSofa()) and are adopted by pointer, so a switch costs no transforms, no copy and no resampling there.
        Before the first prepare() the 44.1 kHz table is staged in the convolver instead.
      - [non-audio threads] prepare() (the host's prepare call, normally its message thread), loadSofa(),
        setSofaEq(), sofaSampleRate(), sofaIrLength(), sofaResampledRate(), sofaLengthInUse(); serialised by loadMutex. While they
        run, the banks published before stay in use; the audio thread never reads sofaData, the scratch buffers or
        sessionRate.

    Layouts: defaultTable [ear][speaker][sample] 2 x 8 x 512 (the 44.1 kHz table); pairScratch [ear][sample]
    2 x 51200 at the session's rate (pickPair; its contents are undefined before the first pickPair, so that a set
    that never picks a pair never touches its pages).
*/
class HrirSet
{
public:
    static constexpr int numSpeakers = 8;
    static constexpr int tableLength = 512;
    static constexpr int pairLength = 51200;
    static constexpr int speakerAzimuths[numSpeakers] { 30, 330, 0, 180, 120, 240, 90, 270 };
    static constexpr int centreSpeaker = 2;   // the speaker at 0 degrees

    /** HRIR EQ choices for SOFA sets. */
    enum SofaEq
    {
        eqOff = 0,
        eqDiffuseField = 1
    };

    HrirSet();
    ~HrirSet();

    HrirSet (const HrirSet&) = delete;
    HrirSet& operator= (const HrirSet&) = delete;

    /** [non-audio thread] Makes both sets for the session's rate and publishes them: the default set (table or
        resampled table) and, when a file is loaded, its set resampled again from the file's responses. Nothing is
        made again when the rate is the one already prepared. The filters change at the next build(). */
    void prepare (double sampleRate);

    /** [audio thread] choice 1: the SOFA-derived set (silent single partition when no file is loaded);
        otherwise the default set. Ends with one switch of the convolver. */
    void build (PartitionedConvolver& convolver, int choice) noexcept;

    /** [audio thread] After processing: the banks the convolver still reads, announced to both exchanges. */
    void announceInUse (const FilterBank* active, const FilterBank* pending) noexcept;

    /** [non-audio thread] Loads the file and makes its set for the session's rate (the file's own rate before the
        first prepare()). 0, or -1 (sofaFailureReason() says why) with sofaData empty and no SOFA-derived set
        published. */
    int loadSofa (const char* path);

    /** [non-audio thread] HRIR EQ for SOFA sets (eqOff, eqDiffuseField; anything else counts as eqDiffuseField).
        A loaded set is made again and published when the choice changes; 0, or -1 when that failed (the set in
        use stays). Off until called. */
    int setSofaEq (int eq);
    int sofaEq() const noexcept { return sofaEqChoice.load(); }

    /** [non-audio thread] Reader fields for the drop zone's text; 0 while empty. */
    int sofaSampleRate();
    int sofaIrLength();
    std::string sofaFailureReason();
    /** [non-audio thread] The rate (rounded to whole hertz) the file's set was resampled to; 0 when it is used at
        its own rate or nothing is loaded. */
    int sofaResampledRate();
    /** [non-audio thread] The file's response length at the rate its set is used at (before the 51200 cut). */
    int sofaLengthInUse();

    /** Partition count for a response length: ceil(N / 512), at most 100; 0 for N <= 0. */
    static int partitionCountFor (int irLength) noexcept;

    /** [non-audio thread, loadMutex held] Fills pairScratch with the nearest measurement's pair over length
        samples and clears the rest of it; clears it all when sofaData is empty or has no measurements. */
    void pickPair (int azimuth, int elevation, float distance, int length) noexcept;

    /** [non-audio thread, loadMutex held] Index of the measurement nearest to the direction and distance (the
        last of equal ones); -1 when sofaData is empty. */
    int nearestMeasurement (float azimuth, float elevation, float distance) const noexcept;

    /** [non-audio thread, loadMutex held] pickPairInto() for measurement m (0..measurementCount-1); fadeCut false:
        a cut response is not faded (for a caller that reads only part of a longer pair, whose cut is elsewhere). */
    void copyMeasurementInto (int m, float* left, float* right, int length, bool fadeCut = true) noexcept;

    /** [non-audio thread] Whether sets made from now on carry the dense bank head tracking needs (off until
        called: preparing every measurement makes a load several times slower). Enabling it after prepare() makes
        the default set again with its dense bank (published, taken at the next build()); SOFA sets get theirs at
        their next load or remake. */
    void setHeadTracking (bool enabled);

    /** Memory cap of a SOFA set's dense bank for head tracking; larger sets render untracked. */
    static constexpr size_t maxDenseBytes = (size_t) 256 << 20;

    /** [non-audio thread] Why the loaded SOFA set renders untracked (empty when it follows the head). */
    std::string sofaTrackingNote();

    /** [non-audio thread, loadMutex held] As pickPair(), into left and right (length samples each): the nearest
        measurement shifted by its delays, at the file's rate; the last 10 samples faded when it is cut. */
    void pickPairInto (int azimuth, int elevation, float distance, float* left, float* right, int length) noexcept;

    /** [non-audio thread, loadMutex held] Replaces the first `length` samples of both ears (left, right) by their
        equalised versions (HrirEqualiser::process, at the file's rate). */
    static void equalisePair (const HrirEqualiser& equaliser, float* left, float* right, int length);
    /** As above with the caller's workspace and scratch (`equalised`, resized to length), for a run of pairs. */
    static void equalisePair (const HrirEqualiser& equaliser, float* left, float* right, int length,
                              HrirEqualiser::Workspace& work, std::vector<float>& equalised);

    /** [non-audio thread, loadMutex held] The SOFA-derived set of sofaData with the current HRIR EQ, for
        sessionRate, transformed
        into a new bank (null when sofaData is empty), with a dense bank of every measured direction for head
        tracking unless that would pass maxDenseBytes (trackingNote says why). Throws std::bad_alloc, or std::runtime_error when the
        resampler fails. */
    std::unique_ptr<FilterBank> makeSofaBank (FrameTransform& transform);

    /** [non-audio thread] The default set for a rate, transformed into a new bank: the table of that rate as it
        is, or the 44.1 kHz table resampled (the family's table where the resampler cannot go). withDense: with
        the built-in dense set (defaultDenseResponses) as its dense bank, unless the rate is one the table was not
        made for; the eight speakers' directions in it hold the bank's own pairs, so that a loudspeaker turned onto
        another's direction hears exactly that loudspeaker's pair. Throws std::bad_alloc. */
    static std::unique_ptr<FilterBank> makeDefaultBank (FrameTransform& transform, double sampleRate,
                                                        bool withDense = false);

    /** [non-audio thread] The built-in dense set at a rate, [direction][ear][sample], 710 x 2 x length: the
        embedded 44.1 kHz responses as they are, or resampled (HrirResampling) and cut at length. Empty when the
        resampler cannot make that rate. Throws std::bad_alloc. */
    static std::vector<float> defaultDenseResponses (double sampleRate, int length);

    /** [non-audio thread] A bank of responses [ear][speaker][sample], 2 x 8 x length, cut to 100 partitions;
        rate (when known) for the LFE monitor's analysis of its centre pair. */
    static std::unique_ptr<FilterBank> makeBank (FrameTransform& transform, const float* responses, int length,
                                                 double rate = 0.0);

    /** [loadMutex held] The loaded file as SofaLoader delivered it; empty when none is. */
    SofaData sofaData;
    LfeMonitor::CentreAnalysis defaultCentre;   // of the 44.1 kHz table, for the set used before prepare()
    LfeMonitor::CentreAnalysis builtCentre;   // [audio thread] of the set the last build() switched to
    float defaultTable[2 * numSpeakers * tableLength];
    std::unique_ptr<float[]> pairScratch;
    FilterBankExchange sofaFilters;
    FilterBankExchange defaultFilters;
    std::mutex loadMutex;
    /** [loadMutex held] The rate of the last prepare(); 0 before it (sets are then used at their own rate). */
    double sessionRate = 0.0;

private:
    // Copies of sofaData's numbers, so that the editor's timer never waits for a load in progress.
    std::atomic<int> loadedSampleRate { 0 };
    std::atomic<int> loadedIrLength { 0 };
    std::atomic<int> loadedResampledRate { 0 };
    std::atomic<int> loadedLengthInUse { 0 };

    /** [loadMutex held] Makes the loaded file's set, publishes it and updates the copies; false (nothing
        published, reason in sofaFailure) when it cannot be made. */
    bool publishSofaSet();

    std::atomic<int> sofaEqChoice { eqOff };
    std::string trackingNote;   // loadMutex
    std::string sofaFailure;   // loadMutex: why the last load or remake failed; empty after a successful load
    std::atomic<bool> headTracking { false };
    bool defaultTracked = false;   // loadMutex: the default set published last has its dense bank

    /** [loadMutex held] Makes the default set for sessionRate (with its dense bank when tracking) and publishes
        it; out of memory, the set published before stays. */
    void publishDefaultSet();
    /** [loadMutex held] True when the loaded file's rate and the session's differ (both known). */
    bool resamplesSofaSet() const noexcept;
};
