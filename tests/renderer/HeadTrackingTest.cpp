#include "renderer/DefaultHrirTables.h"
#include "renderer/FrameTransform.h"
#include "renderer/HrirResampling.h"
#include "renderer/HeadOrientation.h"
#include "renderer/SpeakerRenderer.h"
#include "support/FakeSofa.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using Channels = std::vector<std::vector<float>>;

    // Directions here in the files' terms: counter-clockwise, 90 = left.
    TEST (HeadOrientation, RotatesLoudspeakersIntoHeadCoordinates)
    {
        struct Case
        {
            const char* name;
            HeadOrientation o;
            Direction world, head;
        };
        const Case cases[] = {
            { "yaw right: the front is heard at 330 clockwise", { 30, 0, 0 }, { 0, 0 }, { 30, 0 } },
            { "yaw 90: the right side comes to the front", { 90, 0, 0 }, { 270, 0 }, { 0, 0 } },
            { "yaw 90: the front goes to the left side", { 90, 0, 0 }, { 0, 0 }, { 90, 0 } },
            { "yaw left", { -45, 0, 0 }, { 30, 0 }, { 345, 0 } },
            { "nose up: the front is below", { 0, 30, 0 }, { 0, 0 }, { 0, -30 } },
            { "right ear down: the right side is above", { 0, 0, 30 }, { 270, 0 }, { 270, 30 } },
            { "right ear down: the left side is below", { 0, 0, 30 }, { 90, 0 }, { 90, -30 } },
            { "yaw before pitch", { 30, 20, 0 }, { 330, 0 }, { 0, -20 } },
            { "zero leaves it", { 0, 0, 0 }, { 120, 10 }, { 120, 10 } },
        };
        for (const auto& tc : cases)
        {
            SCOPED_TRACE (tc.name);
            const Direction d = rotateIntoHead (tc.world, tc.o);
            EXPECT_NEAR (tc.head.elevation, d.elevation, 1e-3f);
            EXPECT_NEAR (0.0f, std::remainder (tc.head.azimuth - d.azimuth, 360.0f), 1e-3f);
        }

        EXPECT_FLOAT_EQ (-170.0f, HeadOrientation::wrapAngle (190.0f));
        EXPECT_FLOAT_EQ (-180.0f, HeadOrientation::wrapAngle (540.0f));
        EXPECT_FLOAT_EQ (90.0f, HeadOrientation::clampPitch (100.0f));
        EXPECT_FLOAT_EQ (0.0f, HeadOrientation::wrapAngle (std::nanf ("")));
    }

    // A grid every 15 degrees at elevations -30, 0, 30; response m starts with 1 + m.
    std::vector<FakeMeasurement> grid()
    {
        std::vector<FakeMeasurement> m;
        for (int e = -30; e <= 30; e += 30)
            for (int a = 0; a < 360; a += 15)
                m.push_back ({ (float) a, (float) e, 1.0f, 3, 5, 0.01f * (float) (a + 1), -0.02f * (float) (e + 31) });
        return m;
    }

    int measurementAt (const SofaData& data, Direction d)
    {
        for (int m = 0; m < data.measurementCount; ++m)
            if (std::fabs (std::remainder (data.azimuth[m] - d.azimuth, 360.0f)) < 0.01f
                && std::fabs (data.elevation[m] - d.elevation) < 0.01f)
                return m;
        return -1;
    }

    // The set's measurement at `at` replaced by the one at `by` (responses and delays), published again.
    void replaceMeasurement (HrirSet& set, Direction at, Direction by)
    {
        SofaData& data = set.sofaData;
        const int a = measurementAt (data, at), b = measurementAt (data, by);
        ASSERT_GE (a, 0);
        ASSERT_GE (b, 0);
        const size_t n = (size_t) data.irLength;
        float* ir = data.ir.data();
        std::copy (ir + 2 * (size_t) b * n, ir + 2 * (size_t) (b + 1) * n, ir + 2 * (size_t) a * n);
        data.delays[2 * a] = data.delays[2 * b];
        data.delays[2 * a + 1] = data.delays[2 * b + 1];
        FrameTransform transform;
        set.sofaFilters.publish (set.makeSofaBank (transform));
    }

    std::unique_ptr<SpeakerRenderer> renderer71()
    {
        auto r = std::make_unique<SpeakerRenderer> (0);
        r->setAngle (0.0f);
        r->setWidth (1.0f);
        r->setSpeakerLayout (1);
        r->setMasterGain (4.0f);
        r->setInputLayout (5);   // 7.1: L R C LFE Lsr Rsr Lss Rss
        return r;
    }

    std::unique_ptr<SpeakerRenderer> trackedRenderer (const std::string& sofaPath)
    {
        auto r = renderer71();
        r->enableHeadTracking (true);
        if (sofaPath.empty())
        {
            fillSofa (r->hrirSet.sofaData, grid(), 700);
            FrameTransform transform;
            r->hrirSet.sofaFilters.publish (r->hrirSet.makeSofaBank (transform));
        }
        else
        {
            EXPECT_EQ (0, r->loadSofa (sofaPath.c_str()));
        }
        r->selectHrirSet (1);
        return r;
    }

    // 8 channels, signal on one; the orientation changes to `later` at sample `at`.
    Channels render (SpeakerRenderer& r, int channel, HeadOrientation first, HeadOrientation later, size_t at)
    {
        constexpr size_t total = 12288;   // whole blocks of 256
        Channels in (8, std::vector<float> (total, 0.0f));
        const auto x = randomSignal (total, 31u);
        for (size_t i = 3584; i < total; ++i)   // silence while the set, the pairs and the placement gains settle
            in[(size_t) channel][i] = x[i];
        Channels out (2, std::vector<float> (total, 0.0f));
        r.setHeadOrientation (first.yaw, first.pitch, first.roll);
        for (size_t pos = 0; pos < total; pos += 256)
        {
            if (pos == at)
                r.setHeadOrientation (later.yaw, later.pitch, later.roll);
            const float* ip[8];
            for (int c = 0; c < 8; ++c)
                ip[c] = in[(size_t) c].data() + pos;
            float* op[2] = { out[0].data() + pos, out[1].data() + pos };
            r.process (ip, op, 8, 2, 256);
        }
        return out;
    }

    // Bit for bit from sample `from` on, and not silent there.
    void expectSameFrom (const Channels& expected, const Channels& out, size_t from)
    {
        double energy = 0.0;
        for (int ear = 0; ear < 2; ++ear)
            for (size_t i = from; i < out[0].size(); ++i)
            {
                ASSERT_EQ (expected[(size_t) ear][i], out[(size_t) ear][i]) << "ear " << ear << " sample " << i;
                energy += (double) out[(size_t) ear][i] * out[(size_t) ear][i];
            }
        EXPECT_GT (energy, 1e-3);
    }
}

// Which pair serves a loudspeaker: the dense direction nearest its rotated direction, or its own pair at rest.
TEST (HeadTracking, LoudspeakersTakeTheNearestDirection)
{
    struct Case
    {
        const char* name;
        HeadOrientation o;
        int speaker;
        Direction expected;   // files' terms; ownPair: the bank's pair stays
        bool ownPair;
    };
    const Case cases[] = {
        { "yaw 30: C is served from 30", { 30, 0, 0 }, 2, { 30, 0 }, false },
        { "yaw 90: Rss comes to the front", { 90, 0, 0 }, 7, { 0, 0 }, false },
        { "yaw 90: C goes to the left side", { 90, 0, 0 }, 2, { 90, 0 }, false },
        { "pitch 30: C below", { 0, 30, 0 }, 2, { 0, -30 }, false },
        { "roll 30: Rss above", { 0, 0, 30 }, 7, { 270, 30 }, false },
        { "a small turn keeps the own pair", { 3, 0, 0 }, 2, { 0, 0 }, true },
        { "rest", { 0, 0, 0 }, 0, { 30, 0 }, true },
    };
    auto r = trackedRenderer ("");
    const Channels in (8, std::vector<float> (512, 0.0f));
    const float* ip[8];
    for (int c = 0; c < 8; ++c)
        ip[c] = in[(size_t) c].data();
    Channels out (2, std::vector<float> (512));
    float* op[2] = { out[0].data(), out[1].data() };
    r->process (ip, op, 8, 2, 512);   // the set switches in

    const DenseBank* dense = r->convolver.activeFilters->dense.get();
    ASSERT_NE (nullptr, dense);
    EXPECT_EQ ((int) grid().size(), dense->directionCount);
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        r->setHeadOrientation (tc.o.yaw, tc.o.pitch, tc.o.roll);
        r->process (ip, op, 8, 2, 512);
        const float* left = r->convolver.speakerPairs[tc.speaker][0];
        if (tc.ownPair)
        {
            EXPECT_EQ (nullptr, left);
            continue;
        }
        float v[3];
        toUnitVector (tc.expected, v);
        ASSERT_NE (nullptr, left);
        const int index = nearestDirection (tc.expected, dense->unitVectors.get(), dense->directionCount);
        EXPECT_NEAR (1.0f, v[0] * dense->unitVectors[3 * (size_t) index] + v[1] * dense->unitVectors[3 * (size_t) index + 1]
                               + v[2] * dense->unitVectors[3 * (size_t) index + 2], 1e-6f);
        EXPECT_EQ (dense->spectrum (index, 0), left);
        EXPECT_EQ (dense->spectrum (index, 1), r->convolver.speakerPairs[tc.speaker][1]);
    }
}

// With a hand-made grid and a measured set, a loudspeaker heard with a turned head sounds exactly as it does at
// rest with the measurement of its head direction put in place of its own (C at yaw +30 as a source measured at 330
// clockwise, Rss at yaw 90 in front, pitch and roll moving elevations); back at rest, the output is today's bit for
// bit from the frame after the crossfade frame (whose overlap carries the rounding of the fade).
TEST (HeadTracking, TurnedHeadRendersAsTheMeasurementThere)
{
    const std::string listen = std::string (ORVALINTH_TEST_DATA) + "/sofa/LISTEN_1002_IRC_1002_C_HRIR.sofa";
    struct Case
    {
        const char* name;
        HeadOrientation first, later;
        int channel;              // 7.1 channel: 2 C (speaker at 0), 7 Rss (speaker at 270, files' terms)
        Direction own, heard;     // the reference has the measurement at `heard` in place of `own`
        size_t from;              // compared from here
    };
    const Case cases[] = {
        { "yaw +30: C as a source at 330 clockwise", { 30, 0, 0 }, { 30, 0, 0 }, 2, { 0, 0 }, { 30, 0 }, 0 },
        { "yaw 90: Rss in front", { 90, 0, 0 }, { 90, 0, 0 }, 7, { 270, 0 }, { 0, 0 }, 0 },
        { "pitch 30: C below", { 0, 30, 0 }, { 0, 30, 0 }, 2, { 0, 0 }, { 0, -30 }, 0 },
        { "roll 30: Rss above", { 0, 0, 30 }, { 0, 0, 30 }, 7, { 270, 0 }, { 270, 30 }, 0 },
        { "back to rest: as today", { 30, 10, -20 }, { 0, 0, 0 }, 2, { 0, 0 }, { 0, 0 }, 6144 + 1536 },
    };
    for (const std::string& set : { std::string(), listen })
    {
        SCOPED_TRACE (set.empty() ? "grid" : set);
        for (const auto& tc : cases)
        {
            SCOPED_TRACE (tc.name);
            auto tracked = trackedRenderer (set);
            auto reference = trackedRenderer (set);
            if (tc.own.azimuth != tc.heard.azimuth || tc.own.elevation != tc.heard.elevation)
                replaceMeasurement (reference->hrirSet, tc.own, tc.heard);
            reference->selectHrirSet (1);
            const auto out = render (*tracked, tc.channel, tc.first, tc.later, 6144);
            const auto expected = render (*reference, tc.channel, {}, {}, 0);
            expectSameFrom (expected, out, tc.from);
        }
    }
}

// The built-in set at its own rate, at a table rate it is resampled to and at a rate with no table: a turned head
// renders as the untracked set would with the pair of the head direction in place of the loudspeaker's own (the
// table's pair where that direction is another loudspeaker's, the dense set's elsewhere); orientation 0 is exactly
// the untracked render.
TEST (HeadTracking, BuiltInSetTurnsAsItsDenseSet)
{
    struct Case
    {
        const char* name;
        HeadOrientation o;
        int channel;              // 7.1 channel: 2 C (speaker at 0), 7 Rss (speaker at 270, files' terms)
        Direction heard;          // files' terms
    };
    const Case cases[] = {
        { "yaw +30: C as the loudspeaker at 330 clockwise", { 30, 0, 0 }, 2, { 30, 0 } },
        { "yaw +45: C from the dense set at 315 clockwise", { 45, 0, 0 }, 2, { 45, 0 } },
        { "yaw 90: Rss in front", { 90, 0, 0 }, 7, { 0, 0 } },
        { "yaw 90: C at the left side", { 90, 0, 0 }, 2, { 90, 0 } },
        { "pitch 30: C below", { 0, 30, 0 }, 2, { 0, -30 } },
        { "roll 30: Rss above", { 0, 0, 30 }, 7, { 270, 30 } },
        { "rest", { 0, 0, 0 }, 2, { 0, 0 } },
    };
    const int speakerOfChannel[8] = { 0, 1, 2, -1, 4, 5, 6, 7 };   // 7.1 onto the eight loudspeakers
    for (const double rate : { 44100.0, 48000.0, 32000.0 })
    {
        SCOPED_TRACE (rate);
        auto untracked = std::make_unique<SpeakerRenderer> (0);
        untracked->prepare (rate);
        const FilterBank* plain = untracked->hrirSet.defaultFilters.acquire();
        ASSERT_NE (nullptr, plain);
        const int length = plain->partitionCount * PartitionedConvolver::frameLength;
        // The untracked set's responses in the time domain: the table of the rate, or the 44.1 kHz one resampled.
        std::vector<float> table ((size_t) 2 * HrirSet::numSpeakers * (size_t) length, 0.0f);
        const int exact = DefaultHrirTables::exactIndexForSampleRate (rate);
        if (exact >= 0)
        {
            std::vector<float> t (DefaultHrirTables::numFloats);
            DefaultHrirTables::copyTable (exact, t.data());
            for (int r = 0; r < 2 * HrirSet::numSpeakers; ++r)
                std::copy_n (t.data() + (size_t) r * HrirSet::tableLength, HrirSet::tableLength, table.data() + (size_t) r * (size_t) length);
        }
        else
        {
            std::vector<float> t (DefaultHrirTables::numFloats);
            DefaultHrirTables::copyTable (0, t.data());
            std::string error;
            ASSERT_TRUE (HrirResampling::resample (t.data(), 2 * HrirSet::numSpeakers, HrirSet::tableLength, 44100.0, rate,
                                                   table.data(), length, error));
        }
        const auto dense = HrirSet::defaultDenseResponses (rate, length);
        ASSERT_EQ ((size_t) DefaultHrirTables::denseDirectionCount * 2 * (size_t) length, dense.size());

        for (const auto& tc : cases)
        {
            SCOPED_TRACE (tc.name);
            const int own = speakerOfChannel[tc.channel];
            const float* where = DefaultHrirTables::denseDirections();
            int d = -1;
            for (int i = 0; i < DefaultHrirTables::denseDirectionCount; ++i)
                if (where[2 * i] == tc.heard.azimuth && where[2 * i + 1] == tc.heard.elevation)
                    d = i;
            ASSERT_GE (d, 0);
            int heardSpeaker = -1;
            for (int s = 0; s < HrirSet::numSpeakers; ++s)
                if (tc.heard.elevation == 0.0f && (float) HrirSet::speakerAzimuths[s] == tc.heard.azimuth)
                    heardSpeaker = s;
            auto responses = table;
            for (int ear = 0; ear < 2; ++ear)
            {
                const float* pair = heardSpeaker >= 0
                                        ? table.data() + (size_t) (ear * HrirSet::numSpeakers + heardSpeaker) * (size_t) length
                                        : dense.data() + ((size_t) d * 2 + (size_t) ear) * (size_t) length;
                std::copy_n (pair, length, responses.data() + (size_t) (ear * HrirSet::numSpeakers + own) * (size_t) length);
            }

            auto reference = renderer71();
            auto tracked = renderer71();
            tracked->enableHeadTracking (true);
            tracked->prepare (rate);
            reference->prepare (rate);
            FrameTransform transform;
            reference->hrirSet.defaultFilters.publish (HrirSet::makeBank (transform, responses.data(), length, rate));
            tracked->selectHrirSet (0);
            reference->selectHrirSet (0);

            const auto out = render (*tracked, tc.channel, tc.o, tc.o, 0);
            const auto expected = render (*reference, tc.channel, {}, {}, 0);
            ASSERT_NE (nullptr, tracked->convolver.activeFilters->dense);
            expectSameFrom (expected, out, 0);
        }
    }
}

// Every direction of a SOFA set's dense bank is prepared as the bank's own pairs are (shared between threads, each
// with its own equaliser workspace and converter): the directions that serve the loudspeakers at rest hold exactly
// the bank's pairs, with the file used at its own rate and resampled, EQ off and Diffuse-field.
TEST (HeadTracking, DenseDirectionsArePreparedAsTheBanksPairs)
{
    struct Case
    {
        const char* file;
        int eq;
        double rate;   // 0: the file's own
    };
    const Case cases[] = {
        { "LISTEN_1002_IRC_1002_C_HRIR.sofa", HrirSet::eqOff, 0.0 },
        { "LISTEN_1002_IRC_1002_C_HRIR.sofa", HrirSet::eqDiffuseField, 48000.0 },
        { "CIPIC_subject_003_hrir_final.sofa", HrirSet::eqDiffuseField, 44100.0 },
        { "CIPIC_subject_003_hrir_final.sofa", HrirSet::eqDiffuseField, 96000.0 },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (std::string (tc.file) + ", EQ " + std::to_string (tc.eq) + ", " + std::to_string (tc.rate));
        HrirSet set;
        set.setHeadTracking (true);
        set.setSofaEq (tc.eq);
        if (tc.rate > 0.0)
            set.prepare (tc.rate);
        ASSERT_EQ (0, set.loadSofa ((std::string (ORVALINTH_TEST_DATA) + "/sofa/" + tc.file).c_str()));
        const FilterBank* bank = set.sofaFilters.acquire();
        ASSERT_NE (nullptr, bank);
        const DenseBank* dense = bank->dense.get();
        ASSERT_NE (nullptr, dense);
        EXPECT_EQ (set.sofaData.measurementCount, dense->directionCount);
        for (int s = 0; s < HrirSet::numSpeakers; ++s)
            for (int ear = 0; ear < 2; ++ear)
            {
                ASSERT_GE (dense->untracked[s], 0);
                const float* own = dense->spectrum (dense->untracked[s], ear);
                for (int p = 0; p < bank->partitionCount; ++p)
                    for (int k = 0; k < FilterBank::spectrumFloats; ++k)
                        ASSERT_EQ (bank->spectrum (ear, s, p)[k], own[(size_t) p * FilterBank::spectrumFloats + (size_t) k])
                            << "speaker " << s << " ear " << ear << " partition " << p << " value " << k;
            }
    }
}
