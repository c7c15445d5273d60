/*
 * Checks how HrirSet turns measurements into filter banks: which built-in table or resampling a
 * session rate gets, how many partitions a response length needs, which SOFA measurement is picked
 * and how its delays and length are applied, and how the convolver moves between the default and
 * SOFA banks. SOFA data comes from fillSofa. The expected samples assume each fake measurement
 * carries 1 + its index as its value.
 */
#include "renderer/HrirSet.h"
#include "renderer/PartitionedConvolver.h"
#include "renderer/FrameTransform.h"
#include "support/FakeSofa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// The five tables are used as they are within 0.1 % of their rate; other rates get the 44.1 kHz table resampled
// (its cues are checked in SessionRateTest), and rates the resampler cannot reach fall back to the family's table.
TEST (HrirSet, DefaultSetIsTheTableAtItsRateAndResampledElsewhere)
{
    struct Case
    {
        double rate;
        int table;        // used as it is, or -1: resampled
        int partitions;
    };
    // 44144 lies inside 44100 × 1.001 (44144.1) and 44146 just outside it, so only the second is
    // resampled; 47952 is 48000 × 0.999.
    const Case cases[] = { { 44100.0, 0, 1 }, { 44144.0, 0, 1 }, { 44146.0, -1, 2 }, { 48000.0, 1, 1 }, { 47952.0, 1, 1 },
                           { 88200.0, 2, 1 }, { 96000.0, 3, 1 }, { 192000.0, 4, 1 }, { 8000.0, -1, 1 }, { 22050.0, -1, 1 },
                           { 32000.0, -1, 1 }, { 176400.0, -1, 4 }, { 384000.0, -1, 9 }, { 50.0, 0, 1 }, { -1.0, 0, 1 },
                           { std::nan (""), 0, 1 }, { 1.0e9, 4, 1 } };
    // The family index expected from indexForSampleRate for each case, in the same order as cases.
    const int families[] = { 0, 0, 0, 1, 1, 2, 3, 4, 0, 0, 0, 4, 4, 0, 0, 0, 4 };
    FrameTransform transform;
    std::vector<float> table (DefaultHrirTables::numFloats);
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& tc = cases[i];
        SCOPED_TRACE (tc.rate);
        EXPECT_EQ (families[i], DefaultHrirTables::indexForSampleRate (tc.rate));
        // An exact table is expected only for rates strictly between 1000 and 1e6. For 50, -1, NaN
        // (every comparison false) and 1e9, the family still resolves to a table, but the exact
        // index is -1.
        EXPECT_EQ (tc.table >= 0 && tc.rate > 1000.0 && tc.rate < 1.0e6 ? tc.table : -1,
                   DefaultHrirTables::exactIndexForSampleRate (tc.rate));

        const auto bank = HrirSet::makeDefaultBank (transform, tc.rate);
        ASSERT_NE (nullptr, bank);
        EXPECT_EQ (tc.partitions, bank->partitionCount);
        // Resampled cases are compared against table 0, so the bitwise equality below must fail
        // for them.
        DefaultHrirTables::copyTable (tc.table >= 0 ? tc.table : 0, table.data());
        const auto asIs = HrirSet::makeBank (transform, table.data(), HrirSet::tableLength);
        const bool same = std::memcmp (asIs->spectrum (0, 0, 0), bank->spectrum (0, 0, 0),
                                       FilterBank::spectrumFloats * sizeof (float)) == 0;
        // Partition 0 of the default bank matches the unchanged table bit for bit exactly when the
        // table is used as it is.
        EXPECT_EQ (tc.table >= 0, same);
    }
}

TEST (HrirSet, PartitionCountFromLengthOnly)
{
    struct Case
    {
        int length, partitions;
    };
    // 512 samples per partition, rounded up and capped at 100. 513 gives 2, and 51200 and 60000
    // both give 100.
    for (const auto& tc : { Case { 0, 0 }, Case { 1, 1 }, Case { 256, 1 }, Case { 512, 1 }, Case { 513, 2 },
                            Case { 51199, 100 }, Case { 51200, 100 }, Case { 60000, 100 } })
    {
        SCOPED_TRACE (tc.length);
        EXPECT_EQ (tc.partitions, HrirSet::partitionCountFor (tc.length));
    }
}

TEST (HrirSet, NearestMeasurementWithoutWrapAndLaterWinsTies)
{
    struct Case
    {
        const char* name;
        std::vector<FakeMeasurement> measurements;
        int targetAzimuth;
        int expected;
    };
    // Distance uses plain azimuth difference with no 360° wrap, and elevation is included. On
    // equal distance the later measurement wins. When nothing lies within 1000, measurement 0 is
    // used.
    const Case cases[] = {
        { "355/5, target 0", { { 355, 0, 1 }, { 5, 0, 1 } }, 0, 1 },
        { "355/5, target 330", { { 355, 0, 1 }, { 5, 0, 1 } }, 330, 0 },
        { "no wrap: 359 is far from 30", { { 359, 0, 1 }, { 90, 0, 1 } }, 30, 1 },
        { "tie: later wins", { { 20, 0, 1 }, { 40, 0, 1 } }, 30, 1 },
        { "elevation counts", { { 30, 40, 1 }, { 60, 0, 1 } }, 30, 1 },
        { "1.5 m only: chosen by direction", { { 0, 0, 1.5f }, { 30, 0, 1.5f }, { 90, 0, 1.5f } }, 30, 1 },
        { "nothing within 1000: first", { { 3000, 0, 1 }, { 2000, 0, 1 } }, 30, 0 },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        HrirSet set;
        fillSofa (set.sofaData, tc.measurements, 64);
        set.pickPair (tc.targetAzimuth, 0, 1.0f, HrirSet::pairLength);
        // Both ears of the picked pair start with 1 + the chosen index.
        EXPECT_EQ (1.0f + (float) tc.expected, set.pairScratch[0]);
        EXPECT_EQ (1.0f + (float) tc.expected, set.pairScratch[HrirSet::pairLength]);
    }
}

TEST (HrirSet, DelaysShiftAndLongResponsesAreCutAndFaded)
{
    const float* left;
    const float* right;
    {
        HrirSet set;
        FakeMeasurement m { 30, 0, 1, 0, 20, 0.25f, 0.5f };
        fillSofa (set.sofaData, { m }, 512);
        set.pickPair (30, 0, 1.0f, HrirSet::pairLength);
        left = set.pairScratch.get();
        right = left + HrirSet::pairLength;
        EXPECT_EQ (1.0f, left[0]);
        // The right ear is shifted by its delay of 20 samples. Its 512-sample response then ends
        // at sample 531, with the 0.5 at that sample.
        EXPECT_EQ (0.0f, right[19]);
        EXPECT_EQ (1.0f, right[20]);
        EXPECT_EQ (0.5f, right[531]);
        EXPECT_EQ (0.0f, right[532]);
        EXPECT_EQ (0.0f, left[512]);
        // The delay does not lengthen irLength, so the partition count is still that of 512
        // samples.
        EXPECT_EQ (1, HrirSet::partitionCountFor (set.sofaData.irLength));   // the delayed tail is not convolved
    }
    {
        HrirSet set;
        FakeMeasurement m { 30, 0, 1, -5, 3, 1.0f, 1.0f };   // a negative delay counts as none
        // A 60000-sample response is cut to pairLength.
        fillSofa (set.sofaData, { m }, 60000);
        set.pickPair (30, 0, 1.0f, HrirSet::pairLength);
        left = set.pairScratch.get();
        right = left + HrirSet::pairLength;
        EXPECT_EQ (1.0f, left[0]);
        EXPECT_EQ (1.0f, right[3]);
        const int l = HrirSet::pairLength;
        // The last 10 samples fall linearly: the final sample is 0, and i steps of 0.1 lead back
        // to full level at l - 11.
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_FLOAT_EQ (0.1f * (float) i, left[l - 1 - i]) << i;
            EXPECT_FLOAT_EQ (0.1f * (float) i, right[l - 1 - i]) << i;
        }
        EXPECT_EQ (1.0f, left[l - 11]);
    }
}

TEST (HrirSet, EmptyOrMeasurementlessReaderGivesSilence)
{
    HrirSet set;
    // Prefilling with 7 shows that pickPair writes the zeros rather than leaving old samples.
    std::fill (set.pairScratch.get(), set.pairScratch.get() + 2 * HrirSet::pairLength, 7.0f);
    set.pickPair (30, 0, 1.0f, HrirSet::pairLength);
    EXPECT_EQ (0.0f, set.pairScratch[0]);
    EXPECT_EQ (0.0f, set.pairScratch[2 * HrirSet::pairLength - 1]);

    // A reader with no measurements behaves like the empty reader above.
    fillSofa (set.sofaData, {}, 256);
    std::fill (set.pairScratch.get(), set.pairScratch.get() + 2 * HrirSet::pairLength, 7.0f);
    set.pickPair (30, 0, 1.0f, HrirSet::pairLength);
    EXPECT_EQ (0.0f, set.pairScratch[0]);
}

// The SOFA-derived set switches in with its partition count; the default set returns the convolver to one.
TEST (HrirSet, SwitchBetweenDefaultAndSofaSets)
{
    HrirSet set;
    PartitionedConvolver convolver (set.defaultTable);
    fillSofa (set.sofaData, { { 30, 0, 1 }, { 330, 0, 1 }, { 0, 0, 1 }, { 180, 0, 1 } }, 51200);
    FrameTransform transform;
    auto bank = set.makeSofaBank (transform);
    ASSERT_NE (nullptr, bank);
    EXPECT_EQ (100, bank->partitionCount);

    // Partition 0 of the bank equals what staging the picked pair through the convolver gives.
    set.pickPair (HrirSet::speakerAzimuths[1], 0, 1.0f, HrirSet::pairLength);
    // Stages the right-ear half (offset pairLength) of the pair picked for speakerAzimuths[1]. The
    // built bank must match it in every float.
    convolver.stagePartition (1, 1, 0, set.pairScratch.get() + HrirSet::pairLength);
    const float* staged = convolver.pendingFilters->spectrum (1, 1, 0);   // the staging bank
    const float* built = bank->spectrum (1, 1, 0);
    for (int k = 0; k < FilterBank::spectrumFloats; ++k)
        ASSERT_EQ (staged[k], built[k]) << k;

    set.sofaFilters.publish (std::move (bank));
    std::vector<float> silence (512, 0.0f), l (512), r (512);
    const float* feeds[8];
    for (auto& f : feeds)
        f = silence.data();

    // The selection takes effect inside process, so activePartitions and activeFilters are checked
    // only after a block has run.
    set.build (convolver, 1);
    convolver.process (feeds, l.data(), r.data(), 8, 512, false);
    EXPECT_EQ (100, convolver.activePartitions);
    EXPECT_EQ (set.sofaFilters.acquire(), convolver.activeFilters);

    set.build (convolver, 0);
    convolver.process (feeds, l.data(), r.data(), 8, 512, false);
    EXPECT_EQ (1, convolver.activePartitions);

    // Asked for the SOFA set with nothing published: one silent partition.
    set.sofaFilters.publish (nullptr);
    // With nothing published, build falls back to one partition. Constant input over 2048 samples
    // must still give zero output at the last sample.
    set.build (convolver, 1);
    std::vector<float> ones (2048, 1.0f), l2 (2048), r2 (2048);
    for (auto& f : feeds)
        f = ones.data();
    convolver.process (feeds, l2.data(), r2.data(), 8, 2048, false);
    EXPECT_EQ (1, convolver.activePartitions);
    EXPECT_EQ (0.0f, l2[2047]);
}
