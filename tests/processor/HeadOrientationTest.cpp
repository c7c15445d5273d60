// The head orientation as the processor hands it to the renderer: from the Yaw, Pitch and Roll parameters, or from
// the tracker's feed while it is active, against a bare renderer given the same orientation directly.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace ProcessorHarness;

namespace
{
using P = VellicorAudioProcessor;

const juce::String listen = juce::String (ORVALINTH_TEST_DATA) + "/sofa/LISTEN_1002_IRC_1002_C_HRIR.sofa";

// A renderer set up as a new processor sets up its own, with the measured set, for a stereo host.
Channels renderDirectly (const Channels& input, bool tracking, HeadOrientation o)
{
    SpeakerRenderer renderer { 0 };
    BlockPath::configure (renderer);
    renderer.setHrirEq (static_cast<int> (HrirEq::diffuseField));
    renderer.setLfeMode (Parameters::lfeForNewInstances);
    renderer.enableHeadTracking (tracking);
    renderer.setAngle (0.0f);
    renderer.setWidth (1.0f);
    renderer.prepare (defaultRate);
    EXPECT_EQ (renderer.loadSofa (listen.toRawUTF8()), 0);
    renderer.selectHrirSet (1);
    renderer.setInputLayout (InputLayout::rendererLayout (InputLayout::forHost (2, false, false)));
    renderer.setHeadOrientation (o.yaw, o.pitch, o.roll);

    const juce::ScopedNoDenormals noDenormals;
    auto output = input;
    float* channels[2] { output[0].data(), output[1].data() };
    for (int start = 0; start < (int) output[0].size(); start += 512)
    {
        float* block[2] { channels[0] + start, channels[1] + start };
        BlockPath::render (renderer, block, 2, 2, std::min (512, (int) output[0].size() - start));
    }
    return output;
}
} // namespace

TEST (ProcessorHeadOrientation, ParametersOrTheTrackerTurnTheHeadAsTheRendererDoes)
{
    struct Case
    {
        const char* what;
        float yaw, pitch, roll;          // parameters, degrees
        bool feedActive;
        HeadOrientation feed;
        bool tracked;                    // the reference renderer has head tracking on
        HeadOrientation heard;           // what the reference renderer is given
    };
    const Case cases[] {
        { "straight ahead: today's untracked output, bit for bit", 0, 0, 0, false, {}, false, {} },
        { "yaw 30 through the parameter", 30, 0, 0, false, {}, true, { 30, 0, 0 } },
        { "yaw -90, pitch 20, roll -15", -90, 20, -15, false, {}, true, { -90, 20, -15 } },
        { "the tracker wins over the parameters", -60, 0, 0, true, { 30, 10, 0 }, true, { 30, 10, 0 } },
        { "an inactive tracker is ignored", 30, 0, 0, false, { -120, 0, 0 }, true, { 30, 0, 0 } },
    };

    const auto input = noise (2, 16384, 11);
    const auto straight = renderDirectly (input, false, {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = make (2, 2);
        ASSERT_TRUE (processor->chooseSofa (listen));
        processor->setParameter (P::yawParameter, Parameters::fromDisplay (Parameters::yaw, c.yaw));
        processor->setParameter (P::pitchParameter, Parameters::fromDisplay (Parameters::pitch, c.pitch));
        processor->setParameter (P::rollParameter, Parameters::fromDisplay (Parameters::roll, c.roll));
        processor->headTrackerFeed.yaw = c.feed.yaw;
        processor->headTrackerFeed.pitch = c.feed.pitch;
        processor->headTrackerFeed.roll = c.feed.roll;
        processor->headTrackerFeed.active = c.feedActive;

        const auto output = process (*processor, input, 512);
        EXPECT_EQ (maxDifference (output, renderDirectly (input, c.tracked, c.heard), 2), 0.0f);
        // A turned head must sound different, or the rows above compare two untracked renders.
        if (c.tracked)
        {
            EXPECT_GT (maxDifference (output, straight, 2), 1.0e-3f);
        }
    }
}

TEST (ProcessorHeadOrientation, OrientationFollowsTheParametersAndTheFeedAtTheNextBlock)
{
    auto processor = make (2, 2);
    EXPECT_TRUE (processor->headOrientation().isZero());

    processor->setParameter (P::yawParameter, 0.25f);    // -90
    processor->setParameter (P::pitchParameter, 1.0f);   // 90
    processor->setParameter (P::rollParameter, 2.0f);    // held to 180
    auto o = processor->headOrientation();
    EXPECT_EQ (o.yaw, -90.0f);
    EXPECT_EQ (o.pitch, 90.0f);
    EXPECT_EQ (o.roll, 180.0f);

    processor->setParameter (P::yawParameter, std::nanf (""));   // a damaged value looks ahead
    EXPECT_EQ (processor->headOrientation().yaw, 0.0f);

    processor->headTrackerFeed.yaw = 45.0f;
    processor->headTrackerFeed.active = true;
    o = processor->headOrientation();
    EXPECT_EQ (o.yaw, 45.0f);
    EXPECT_EQ (o.pitch, 0.0f);
    processor->headTrackerFeed.active = false;
    EXPECT_EQ (processor->headOrientation().pitch, 90.0f);
}
