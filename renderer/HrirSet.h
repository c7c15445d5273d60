#pragma once

#include "renderer/DefaultHrirTables.h"
#include "renderer/FilterBankExchange.h"
#include "renderer/SofaReader.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class PartitionedConvolver;
class FrameTransform;
class HrirEqualiser;

/**
    The HRIRs the convolver applies: the built-in default table for the host rate, or for each virtual speaker the
    nearest measurement of a SOFA file (shifted by its delays, cut to 51200 samples with a 10-sample fade), taken as
    it is (HRIR EQ off) or low-frequency extended and diffuse-field equalised over the whole file, which also
    matches its level to the built-in set's (HRIR EQ diffuse-field, HrirEqualiser).

    Threads:
      - [audio thread] build(): the default set is staged in the convolver (16 transforms); the SOFA-derived set was
        already transformed when the file was loaded and is adopted by pointer, so a switch costs no transforms and
        no copy on the audio thread.
      - [prepare, before blocks] selectDefaultTable().
      - [non-audio threads] loadSofa(), setSofaEq(), sofaSampleRate(), sofaIrLength(); serialised by loadMutex. The audio thread
        never reads sofaReader or pairScratch.

    Layouts: defaultTable [ear][speaker][sample] 2 x 8 x 512; pairScratch [ear][sample] 2 x 51200.
*/
class HrirSet
{
public:
    static constexpr int numSpeakers = 8;
    static constexpr int tableLength = 512;
    static constexpr int pairLength = 51200;
    static constexpr int speakerAzimuths[numSpeakers] { 30, 330, 0, 180, 120, 240, 90, 270 };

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

    /** [prepare] Copies the built-in table for the rate into defaultTable; the filters change at the next build. */
    void selectDefaultTable (double sampleRate) noexcept;

    /** [audio thread] choice 1: the SOFA-derived set (silent single partition when no file is loaded);
        otherwise the default set. Ends with one switch of the convolver. */
    void build (PartitionedConvolver& convolver, int choice) noexcept;

    /** [non-audio thread] Loads the file and transforms its set for the audio thread. 0 / -1 as SofaReader::load;
        on failure the reader is empty and no SOFA-derived set is published. */
    int loadSofa (const char* path);

    /** [non-audio thread] HRIR EQ for SOFA sets (eqOff, eqDiffuseField; anything else counts as eqDiffuseField).
        A loaded set is transformed again and published when the choice changes; 0, or -1 when that failed (the
        set in use stays). Off until called. */
    int setSofaEq (int eq);
    int sofaEq() const noexcept { return sofaEqChoice.load(); }

    /** [non-audio thread] Reader fields for the drop zone's text; 0 while empty. */
    int sofaSampleRate();
    int sofaIrLength();
    std::string sofaFailureReason();

    /** Partition count for a response length: ceil(N / 512), at most 100; 0 for N <= 0. */
    static int partitionCountFor (int irLength) noexcept;

    /** [non-audio thread, loadMutex held] Fills pairScratch with the nearest measurement's pair over length
        samples; clears it when the reader is empty or has no measurements. */
    void pickPair (int azimuth, int elevation, float distance, int length) noexcept;

    /** [non-audio thread, loadMutex held] Replaces the first `length` samples of both ears in pairScratch by
        their equalised versions (HrirEqualiser::process, at the file's rate). */
    void equalisePair (const HrirEqualiser& equaliser, int length);

    /** [non-audio thread, loadMutex held] The SOFA-derived set of the loaded reader with the current HRIR EQ,
        transformed into a new bank (null when the reader is empty). */
    std::unique_ptr<FilterBank> makeSofaBank (FrameTransform& transform);

    SofaReader sofaReader;
    float defaultTable[2 * numSpeakers * tableLength];
    std::unique_ptr<float[]> pairScratch;
    FilterBankExchange sofaFilters;
    std::mutex loadMutex;

private:
    /** [loadMutex held] makeSofaBank, published; on failure the reader is emptied with a reason. */
    int publishSofaBank();

    std::atomic<int> sofaEqChoice { eqOff };

    // Copies of the reader's numbers, so that the editor's timer never waits for a load in progress.
    std::atomic<int> loadedSampleRate { 0 };
    std::atomic<int> loadedIrLength { 0 };
};
