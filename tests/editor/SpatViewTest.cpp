// The spat view: presses and drags set Angle and Width (or only Angle while Width is locked), with gestures, and
// the band drawn on the dial follows Angle and Width.

#include "support/EditorWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using P = VellicorAudioProcessor;

juce::Point<float> inView (const VellicorAudioProcessorEditor& e, float x, float y)
{
    return e.spat.getPosition().toFloat() + juce::Point<float> (x, y);
}

/** Degrees of the band's ring (radius 125 around the view's centre) that are drawn, sampled once per degree;
    and whether the sample at the given bearing (clockwise from up) is lit. */
struct RingCoverage
{
    int litDegrees = 0;
    bool litAt (int bearing) const { return lit[(bearing % 360 + 360) % 360]; }
    bool lit[360] {};
};

RingCoverage ringCoverage (Spat& spat)
{
    const auto image = spat.createComponentSnapshot (spat.getLocalBounds());
    RingCoverage coverage;
    for (int deg = 0; deg < 360; ++deg)
    {
        const auto a = juce::degreesToRadians ((float) deg);
        const auto x = (int) std::lround (150.0f + 125.0f * std::sin (a));
        const auto y = (int) std::lround (150.0f - 125.0f * std::cos (a));
        coverage.lit[deg] = image.getPixelAt (x, y).getAlpha() > 128;
        coverage.litDegrees += coverage.lit[deg] ? 1 : 0;
    }
    return coverage;
}
} // namespace

TEST (SpatView, PressSetsAngleAndWidthFromThePosition)
{
    struct Case
    {
        const char* where;
        float x, y, angle, width;
    };
    const Case cases[] {
        { "centre", 150.0f, 150.0f, 0.25f, 1.0f }, // a zero vector's direction counts as 0: 90 degrees
        { "top edge", 150.0f, 0.0f, 0.0f, 0.0f },
        { "top-left corner", 0.0f, 0.0f, 0.875f, 0.0f }, // outside the inscribed circle: Width 0
        { "right, half way", 225.0f, 150.0f, 0.25f, 0.5f },
        { "below", 150.0f, 270.0f, 0.5f, 0.2f },
        { "left", 60.0f, 150.0f, 0.75f, 0.4f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        EditorWindow w ([] (VellicorAudioProcessor& p) { p.setParameter (P::widthParameter, 0.7f); });
        w.move (inView (*w.editor, c.x, c.y));
        w.press (inView (*w.editor, c.x, c.y));

        const auto angles = w.host.valuesOf (P::angleParameter), widths = w.host.valuesOf (P::widthParameter);
        ASSERT_EQ (angles.size(), 1u);
        ASSERT_EQ (widths.size(), 1u);
        EXPECT_NEAR (angles[0], c.angle, 1e-6f);
        EXPECT_NEAR (widths[0], c.width, 1e-6f);
        // Angle first, then Width, after both gestures began.
        EXPECT_EQ (w.host.events[0].kind, HostRecorder::Event::begin);
        EXPECT_EQ (w.host.events[2].index, (int) P::angleParameter);
        EXPECT_EQ (w.host.events[3].index, (int) P::widthParameter);

        w.release (inView (*w.editor, c.x, c.y));
        EXPECT_EQ (w.host.gestures(), "begin 1, begin 0, end 1, end 0");
        EXPECT_NEAR (w.processor->getParameter (P::angleParameter), c.angle, 1e-6f);
        EXPECT_NEAR (w.processor->getParameter (P::widthParameter), c.width, 1e-6f);
    }
}

TEST (SpatView, DragBeyondTheEdgeStaysOnTheSquaresEdge)
{
    EditorWindow w;
    auto& e = *w.editor;
    w.move (inView (e, 150.0f, 150.0f));
    w.press (inView (e, 150.0f, 150.0f));
    w.dragTo (inView (e, 450.0f, -80.0f)); // far outside, up and right
    EXPECT_FLOAT_EQ (e.spat.padX, 1.0f);
    EXPECT_FLOAT_EQ (e.spat.padY, 0.0f);
    EXPECT_NEAR (w.processor->getParameter (P::angleParameter), 0.125f, 1e-6f);
    EXPECT_FLOAT_EQ (w.processor->getParameter (P::widthParameter), 0.0f);
    w.release (inView (e, 450.0f, -80.0f));
    EXPECT_EQ (w.host.gestures(), "begin 1, begin 0, end 1, end 0");
}

TEST (SpatView, LockedWidthChangesOnlyAngleAndKeepsTheBandsExtent)
{
    EditorWindow w ([] (VellicorAudioProcessor& p) {
        p.setParameter (P::widthParameter, 0.5f);
        p.lockWidth = 1;
    });
    auto& e = *w.editor;
    ASSERT_TRUE (e.spat.widthLocked);

    const juce::Point<float> path[] { { 290.0f, 150.0f }, { 150.0f, 30.0f }, { 20.0f, 150.0f }, { 150.0f, 149.0f } };
    const int bearings[] { 90, 0, 270, 0 };
    w.move (inView (e, path[0].x, path[0].y));
    w.press (inView (e, path[0].x, path[0].y));
    for (size_t i = 0; i < std::size (path); ++i)
    {
        SCOPED_TRACE (i);
        w.dragTo (inView (e, path[i].x, path[i].y));
        EXPECT_NEAR (w.processor->getParameter (P::angleParameter), (float) bearings[i] / 360.0f, 1e-6f);
        EXPECT_FLOAT_EQ (w.processor->getParameter (P::widthParameter), 0.5f);

        // The band follows the mouse's direction with the locked Width's extent (about 203 degrees).
        const auto ring = ringCoverage (e.spat);
        EXPECT_TRUE (ring.litAt (bearings[i]));
        EXPECT_FALSE (ring.litAt (bearings[i] + 180));
        EXPECT_NEAR (ring.litDegrees, 203, 4);
    }
    w.release (inView (e, 150.0f, 149.0f));

    // Width was sent again, unchanged, with every position.
    for (const auto width : w.host.valuesOf (P::widthParameter))
        EXPECT_FLOAT_EQ (width, 0.5f);
    EXPECT_EQ (w.host.gestures(), "begin 1, begin 0, end 1, end 0");
}

TEST (SpatView, BandExtentFollowsWidth)
{
    struct Case
    {
        float angle, width;
        int minDegrees, maxDegrees;
    };
    const Case cases[] {
        { 0.0f, 0.95f, 360, 360 },  // the full ring whatever the Angle
        { 0.6f, 0.95f, 360, 360 },
        { 0.0f, 0.0f, 4, 9 },       // 0.1 radian (5.7 degrees), plus the outline's ends
        { 0.25f, 0.0f, 4, 9 },
        { 0.125f, 0.5f, 199, 207 }, // 3.53 radians
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("angle " + juce::String (c.angle) + " width " + juce::String (c.width));
        EditorWindow w ([&] (VellicorAudioProcessor& p) {
            p.setParameter (P::angleParameter, c.angle);
            p.setParameter (P::widthParameter, c.width);
        });
        const auto ring = ringCoverage (w.editor->spat);
        EXPECT_GE (ring.litDegrees, c.minDegrees);
        EXPECT_LE (ring.litDegrees, c.maxDegrees);
        EXPECT_TRUE (ring.litAt ((int) std::lround (c.angle * 360.0f)));
    }
}

TEST (SpatView, TheListenersHeadTurnsWithTheYawThatDrivesTheRenderer)
{
    // The nose, 19 pixels from the point the head turns about, lies in the bearing the head faces; elsewhere
    // on that circle there is no nose.
    const auto noseAt = [] (const juce::Image& image, float bearing) {
        const auto a = juce::degreesToRadians (bearing);
        const auto pixel = image.getPixelAt ((int) std::lround (150.0f + 19.0f * std::sin (a)),
                                             (int) std::lround (148.0f - 19.0f * std::cos (a)));
        const juce::Colour nose (0xff9ba4ac);
        return pixel.getAlpha() > 200 && std::abs (pixel.getRed() - nose.getRed()) < 16
               && std::abs (pixel.getGreen() - nose.getGreen()) < 16 && std::abs (pixel.getBlue() - nose.getBlue()) < 16;
    };
    struct Case
    {
        const char* what;
        float yawParameter;   // degrees
        bool tracker;
        float trackerYaw;
        float facing;         // bearing on screen, clockwise from up
    };
    const Case cases[] {
        { "straight ahead", 0.0f, false, 0.0f, 0.0f },
        { "yaw 60 through the parameter", 60.0f, false, 0.0f, 60.0f },
        { "yaw -90", -90.0f, false, 0.0f, 270.0f },
        { "yaw 180", 180.0f, false, 0.0f, 180.0f },
        { "a tracker's yaw wins over the parameter", 60.0f, true, -150.0f, 210.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorWindow w ([&] (VellicorAudioProcessor& p) {
            p.setParameter (P::yawParameter, Parameters::fromDisplay (Parameters::yaw, c.yawParameter));
            p.headTrackerFeed.yaw = c.trackerYaw;
            p.headTrackerFeed.active = c.tracker;
        });
        auto& spat = w.editor->spat;
        const auto image = spat.createComponentSnapshot (spat.getLocalBounds());
        EXPECT_TRUE (noseAt (image, c.facing));
        for (const float away : { 90.0f, 180.0f, 270.0f })
            EXPECT_FALSE (noseAt (image, c.facing + away)) << away;
    }

    // A tracker moving the head while the editor is open: the timer follows it without a parameter change.
    EditorWindow w;
    auto& spat = w.editor->spat;
    w.processor->headTrackerFeed.yaw = 60.0f;
    w.processor->headTrackerFeed.active = true;
    pumpMessages (VellicorAudioProcessorEditor::timerPeriodMs * 3);
    EXPECT_TRUE (noseAt (spat.createComponentSnapshot (spat.getLocalBounds()), 60.0f));
}

TEST (SpatView, SnapshotsOfTheHeadAtYawZeroAndSixty)
{
    for (const float yaw : { 0.0f, 60.0f })
    {
        EditorWindow w ([&] (VellicorAudioProcessor& p) {
            p.setParameter (P::angleParameter, 0.125f);
            p.setParameter (P::widthParameter, 0.45f);
            p.setParameter (P::yawParameter, Parameters::fromDisplay (Parameters::yaw, yaw));
        });
        pumpMessages (VellicorAudioProcessorEditor::timerPeriodMs * 2);
        EXPECT_NEAR (w.editor->spat.headYaw, yaw, 1.0e-3f);
        w.saveSnapshot ("spat_head_yaw_" + juce::String ((int) yaw));
    }
}
