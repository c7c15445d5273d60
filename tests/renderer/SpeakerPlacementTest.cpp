/*
 * Checks the speaker panning chain. SpeakerPanner turns a bearing on the standard ring into
 * per-speaker weights and glides its per-source gains towards them. SourcePlacement turns focus
 * and width into a near and a far bearing, with weights, for each of eight source slots, then
 * mixes through the panner it is given. Tests either read the public arrays after a setter, or
 * drive pan and mix with constant unit input into zeroed feeds, so that each output sample shows
 * the gain in force. SourcePlacement needs its panner pointer set before mix.
 */
#include "renderer/SourcePlacement.h"
#include "renderer/SpeakerPanner.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // Returns a panner set to the standard ring, so speaker indices mean the same thing in every
    // test.
    SpeakerPanner standardPanner()
    {
        SpeakerPanner p;
        p.setRing (SpeakerPanner::standardRingBearings, SpeakerPanner::standardRingSpeakers, SpeakerPanner::standardRingSize);
        return p;
    }

    // Eight zero-filled speaker feeds of one length, plus the raw pointer array that pan and mix
    // write through. The pointers stay valid only while the inner vectors are not resized.
    struct Feeds
    {
        explicit Feeds (int length) : data (8, std::vector<float> (length, 0.0f))
        {
            for (int s = 0; s < 8; ++s)
                pointers[s] = data[(size_t) s].data();
        }
        std::vector<std::vector<float>> data;
        float* pointers[8];
    };
}

TEST (SpeakerPanner, BearingToSpeakerWeights)
{
    struct Case
    {
        float bearing;
        std::vector<std::pair<int, float>> weights;   // every other speaker 0
    };
    // Bearings wrap modulo 360, so 0, 360 and -360 agree, as do 90, 450 and -270. A NaN bearing
    // falls back to speaker 2, the same as 0. Between two speakers the two weights sum to 1; for
    // example, 165 gives 0.625 and 0.375.
    const Case cases[] = {
        { 0.0f, { { 2, 1.0f } } },
        { 360.0f, { { 2, 1.0f } } },
        { -360.0f, { { 2, 1.0f } } },
        { 330.0f, { { 0, 1.0f } } },
        { 345.0f, { { 0, 0.5f }, { 2, 0.5f } } },
        { 180.0f, { { 5, 0.5f }, { 4, 0.5f } } },
        { 165.0f, { { 5, 0.625f }, { 4, 0.375f } } },
        { 90.0f, { { 7, 1.0f } } },
        { 450.0f, { { 7, 1.0f } } },
        { -270.0f, { { 7, 1.0f } } },
        { 15.0f, { { 2, 0.5f }, { 1, 0.5f } } },
        { std::nanf (""), { { 2, 1.0f } } },
    };
    // One panner serves all cases, so the check of unlisted speakers also catches weights left
    // over from the previous bearing.
    auto panner = standardPanner();
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.bearing);
        panner.computeWeights (tc.bearing);
        float expected[8] {};
        for (auto [speaker, w] : tc.weights)
            expected[speaker] = w;
        for (int s = 0; s < 8; ++s)
            EXPECT_NEAR (expected[s], panner.speakerWeights[s], 1e-6f) << "speaker " << s;
    }
}

TEST (SourcePlacement, FocusAndWidthGiveBearingsAndWeights)
{
    struct Expect
    {
        int slot;
        float nearBearing, farBearing, nearWeight, farWeight;
    };
    struct Case
    {
        float focus, width;
        std::vector<Expect> sources;
    };
    // In every case near and far weights sum to 1. With width 1 both bearings sit at the slot's
    // home. With width 0 every listed slot is drawn to the focus at 90, which 450 and -270 name
    // too.
    const Case cases[] = {
        { 0.0f, 1.0f, { { 0, 330.0f, 330.0f, 1.0f - 30.0f / 360.0f, 30.0f / 360.0f }, { 5, 180.0f, 180.0f, 0.5f, 0.5f }, { 7, 90.0f, 90.0f, 0.75f, 0.25f } } },
        { 0.0f, 0.5f, { { 0, 345.0f, 165.0f, 0.916667f, 0.083333f }, { 5, 90.0f, 270.0f, 0.5f, 0.5f }, { 7, 45.0f, 225.0f, 0.75f, 0.25f } } },
        { 90.0f, 0.0f, { { 0, 450.0f, 90.0f, 0.666667f, 0.333333f }, { 7, 90.0f, 450.0f, 1.0f, 0.0f }, { 2, 90.0f, -270.0f, 0.75f, 0.25f } } },
        { 330.0f, 0.3f, { { 0, 330.0f, 330.0f + 0.7f * 360.0f, 1.0f, 0.0f } } },   // home equals focus: d = 0
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << "focus " << tc.focus << " width " << tc.width);
        SourcePlacement placement;
        placement.setWidth (tc.width);
        placement.setFocusBearing (tc.focus);
        for (const auto& e : tc.sources)
        {
            SCOPED_TRACE (e.slot);
            EXPECT_NEAR (e.nearBearing, placement.nearBearings[e.slot], 1e-3f);
            EXPECT_NEAR (e.farBearing, placement.farBearings[e.slot], 1e-3f);
            EXPECT_NEAR (e.nearWeight, placement.nearWeights[e.slot], 1e-5f);
            EXPECT_NEAR (e.farWeight, placement.farWeights[e.slot], 1e-5f);
        }
    }
}

TEST (SourcePlacement, SourceOppositeTheFocusSplitsEvenlyAndDoesNotJump)
{
    SourcePlacement below, exact, above;
    for (auto* p : { &below, &exact, &above })
        p->setWidth (0.4f);
    below.setFocusBearing (179.99f);   // slot 2 (C, home 0) is opposite 180
    exact.setFocusBearing (180.0f);
    above.setFocusBearing (180.01f);
    // Exactly opposite the focus the two weights are equal, so neither side wins.
    EXPECT_FLOAT_EQ (0.5f, exact.nearWeights[2]);
    EXPECT_FLOAT_EQ (0.5f, exact.farWeights[2]);
    EXPECT_NEAR (360.0f, exact.nearBearings[2] + exact.farBearings[2] + 360.0f, 1e-3f);   // symmetric about home 0
    // Just below and just above the opposite point: near and far swap sides, so the pair of directions is the same.
    EXPECT_NEAR (below.nearWeights[2], above.farWeights[2], 1e-3f);
    // Adding 720 before fmod brings bearings as low as -720 into 0 to 360, so -10 and 350 compare
    // equal. The 0.05-degree tolerance leaves room for the 0.01-degree shifts of the focus.
    EXPECT_NEAR (std::fmod (below.nearBearings[2] + 720.0f, 360.0f), std::fmod (above.farBearings[2] + 720.0f, 360.0f), 0.05f);
}

TEST (SourcePlacement, NothingIsHeardBeforeTheFirstSetter)
{
    SpeakerPanner panner = standardPanner();
    SourcePlacement placement;
    placement.panner = &panner;
    // Master gain is set but neither width nor focus, so every sample of every feed must be
    // exactly 0 even with unit input in all eight slots.
    placement.setMasterGain (4.0f);
    std::vector<float> ones (1000, 1.0f);
    const float* slots[8];
    for (auto& s : slots)
        s = ones.data();
    Feeds feeds (1000);
    placement.mix (slots, feeds.pointers, 1000);
    for (const auto& f : feeds.data)
        for (float v : f)
            ASSERT_EQ (0.0f, v);
}

TEST (SpeakerPanner, GainSmoothing)
{
    // pan takes input, feeds, sample count, the gainStates row to use, a bearing and a target
    // gain. Rows 0 and 3 are used here.
    auto panner = standardPanner();
    std::vector<float> ones (4000, 1.0f);
    Feeds feeds (4000);

    // A rise to 0.5 at bearing 0 (speaker 2): 63 % after 200 samples, within 1e-6 after about 2600.
    panner.pan (ones.data(), feeds.pointers, 200, 0, 0.0f, 0.5f);
    // Each sample closes 0.005 of the remaining gap, so after n samples the gain is 0.5 * (1 -
    // 0.995^n). For n = 200 that is about 0.316, or 63 % of the target, since 1 / (1 - 0.995) =
    // 200.
    EXPECT_NEAR (0.5 * (1.0 - std::pow (0.995, 200.0)), feeds.data[2][199], 1e-5);
    EXPECT_NEAR (0.632, feeds.data[2][199] / 0.5f, 0.005);
    panner.pan (ones.data(), feeds.pointers, 2600, 0, 0.0f, 0.5f);
    // After 2800 samples in all, the gap 0.5 * 0.995^2800 is about 4e-7, under the 1e-6 tolerance.
    EXPECT_NEAR (0.5f, panner.gainStates[0][2], 1e-6f);
    // Float rounding stalls the glide a few ulps short; the gain then takes its target exactly.
    panner.pan (ones.data(), feeds.pointers, 2000, 0, 0.0f, 0.5f);
    EXPECT_EQ (0.5f, panner.gainStates[0][2]);

    // Set to 0: decays, reaches exactly 0, and from then on the speaker is skipped.
    panner.pan (ones.data(), feeds.pointers, 4000, 0, 90.0f, 0.5f);
    EXPECT_EQ (0.0f, panner.gainStates[0][2]);
    // The feed is cleared so that the next call shows only what it writes for speaker 2.
    std::fill (feeds.data[2].begin(), feeds.data[2].end(), 0.0f);
    panner.pan (ones.data(), feeds.pointers, 4000, 0, 90.0f, 0.5f);
    for (float v : feeds.data[2])
        ASSERT_EQ (0.0f, v);

    // A target below 0.0002 never rises from 0: its first step is below 1e-6 and is flushed.
    SpeakerPanner quiet = standardPanner();
    Feeds quietFeeds (4000);
    // 0.00019 * 0.005 = 9.5e-7, which is below 1e-6, so the first step is flushed and the gain
    // stays 0 for all 4000 samples. With 0.00021 the step is 1.05e-6 and the gain starts rising.
    quiet.pan (ones.data(), quietFeeds.pointers, 4000, 3, 0.0f, 0.00019f);
    EXPECT_EQ (0.0f, quiet.gainStates[3][2]);
    for (float v : quietFeeds.data[2])
        ASSERT_EQ (0.0f, v);
    quiet.pan (ones.data(), quietFeeds.pointers, 100, 3, 0.0f, 0.00021f);
    EXPECT_GT (quiet.gainStates[3][2], 0.0f);
}

TEST (SpeakerPanner, WidthStepGlidesWithoutClick)
{
    SpeakerPanner panner = standardPanner();
    SourcePlacement placement;
    placement.panner = &panner;
    placement.setMasterGain (4.0f);
    // Width is never set before the first mix. The 10000 samples let the gains settle before the
    // step to width 0.
    placement.setFocusBearing (0.0f);
    std::vector<float> ones (20000, 1.0f);
    const float* slots[8];
    for (auto& s : slots)
        s = ones.data();
    Feeds feeds (20000);
    placement.mix (slots, feeds.pointers, 10000);
    placement.setWidth (0.0f);
    for (auto& f : feeds.data)
        std::fill (f.begin(), f.end(), 0.0f);
    placement.mix (slots, feeds.pointers, 20000);
    // Unit input makes each feed sample equal to the gain in force, so any jump of 0.05 or more
    // between neighbours would be an audible step.
    for (int s = 0; s < 8; ++s)
        for (size_t i = 1; i < 20000; ++i)
            ASSERT_LT (std::fabs (feeds.data[(size_t) s][i] - feeds.data[(size_t) s][i - 1]), 0.05f) << s << " " << i;
    // Everything ends at the focus: speaker 2 carries all eight sources.
    EXPECT_NEAR (4.0f, feeds.data[2][19999], 1e-3f);
}

TEST (SpeakerPanner, MixAndPanDoNotAllocate)
{
    SpeakerPanner panner = standardPanner();
    SourcePlacement placement;
    placement.panner = &panner;
    placement.setFocusBearing (100.0f);
    std::vector<float> ones (512, 1.0f);
    const float* slots[8];
    for (auto& s : slots)
        s = ones.data();
    Feeds feeds (512);
    // Only the mix and pan calls below run under the counter; the vectors and feeds are built
    // before it starts.
    ScopedAllocationCount count;
    placement.mix (slots, feeds.pointers, 512);
    panner.pan (ones.data(), feeds.pointers, 512, 1, 200.0f, 0.3f);
    EXPECT_EQ (0, count.allocations());
}
