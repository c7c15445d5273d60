/*
 * Draws and edits the spat view. A click or drag turns the mouse point into an Angle (clockwise
 * bearing from the top) and a Width (one minus the distance from the centre) and sends both to the
 * processor inside host change gestures. paint draws a band whose direction follows padX and padY
 * and whose sweep grows as width rises, then the listener turned by the head's yaw. The editor
 * sets padX and padY from the parameters and calls followHead each tick.
 */
#include "editor/Spat.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// The listener seen from above, facing up at yaw 0: still shoulders, then the head with nose and ears turned by
// the yaw (clockwise on screen, as the dial's bearings).
void drawListener (juce::Graphics& g, juce::Point<float> c, float yawDegrees)
{
    const auto shoulders = juce::Rectangle<float> (66.0f, 26.0f).withCentre (c.translated (0.0f, 8.0f));
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (shoulders.translated (0.0f, 2.0f).expanded (1.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a5158), c.x, shoulders.getY(), juce::Colour (0xff2a2f34), c.x,
                                             shoulders.getBottom(), false));
    g.fillEllipse (shoulders);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawEllipse (shoulders.reduced (0.5f), 1.0f);

    // Restores the untransformed state at the end of the function; the shoulders are drawn before
    // it so they do not turn.
    const juce::Graphics::ScopedSaveState turned (g);
    g.addTransform (juce::AffineTransform::rotation (juce::degreesToRadians (yawDegrees), c.x, c.y - 2.0f));
    const auto head = juce::Rectangle<float> (26.0f, 31.0f).withCentre (c.translated (0.0f, -2.0f));
    // Ears go first; the head drawn later covers their inner halves.
    for (const auto side : { -1.0f, 1.0f })
    {
        const auto ear = juce::Rectangle<float> (7.0f, 11.0f).withCentre ({ c.x + side * 14.0f, c.y - 1.0f });
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillEllipse (ear.translated (0.0f, 1.0f));
        g.setColour (juce::Colour (0xff737c84));
        g.fillEllipse (ear);
    }
    juce::Path nose;
    // Longer than the head's outline needs, so that the way it faces reads at a glance.
    nose.addTriangle (c.x - 6.0f, head.getY() + 6.0f, c.x + 6.0f, head.getY() + 6.0f, c.x, head.getY() - 8.5f);
    nose = nose.createPathWithRoundedCorners (2.0f);
    g.setColour (juce::Colour (0xff9ba4ac));
    g.fillPath (nose);

    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillEllipse (head.translated (0.0f, 2.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb7bfc6), head.getX() + 6.0f, head.getY() + 5.0f,
                                             juce::Colour (0xff5f676f), head.getRight(), head.getBottom(), true));
    g.fillEllipse (head);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.drawEllipse (head.reduced (0.6f), 1.0f);
}
} // namespace

Pad::Pad (VellicorAudioProcessor& processorToUse) : processor (processorToUse) {}

void Pad::resized() {}

// Starts from the processor's yaw, so the first followHead repaints only on a real change.
Spat::Spat (VellicorAudioProcessor& processorToUse)
    : Pad (processorToUse), headYaw (processorToUse.headOrientation().yaw)
{
}

void Spat::mouseDown (const juce::MouseEvent& e)
{
    // Gestures begin on the press and end on release, so a whole drag is one gesture per
    // parameter.
    processor.beginParameterChangeGesture (VellicorAudioProcessor::widthParameter);
    processor.beginParameterChangeGesture (VellicorAudioProcessor::angleParameter);
    takeMousePosition (e.position);
}

void Spat::mouseDrag (const juce::MouseEvent& e) { takeMousePosition (e.position); }

void Spat::mouseUp (const juce::MouseEvent&)
{
    processor.endParameterChangeGesture (VellicorAudioProcessor::widthParameter);
    processor.endParameterChangeGesture (VellicorAudioProcessor::angleParameter);
}

void Spat::takeMousePosition (juce::Point<float> position)
{
    // Clamped, so dragging outside the view gives rim values.
    padX = juce::jlimit (0.0f, 1.0f, position.x / (float) getWidth());
    padY = juce::jlimit (0.0f, 1.0f, position.y / (float) getHeight());
    repaint();

    const auto x = (padX - 0.5f) * 2.0f;
    const auto y = (0.5f - padY) * 2.0f; // upwards positive

    // Example: top centre (x 0, y 1) gives 0; right middle (1, 0) gives 0.25; left middle (-1, 0)
    // gives -0.25, wrapped to 0.75.
    auto angle = (juce::MathConstants<float>::halfPi - std::atan2 (y, x)) / juce::MathConstants<float>::twoPi;
    if (angle < 0.0f)
        angle += 1.0f;

    // Centre gives 1, distance 1 gives 0 and the corners (distance about 1.41) clamp to 0; a
    // locked width keeps the current value.
    const auto width = widthLocked ? processor.getParameter (VellicorAudioProcessor::widthParameter)
                                   : juce::jlimit (0.0f, 1.0f, 1.0f - std::sqrt (x * x + y * y));

    processor.setParameterNotifyingHost (VellicorAudioProcessor::angleParameter, angle);
    processor.setParameterNotifyingHost (VellicorAudioProcessor::widthParameter, width);
}

void Spat::paint (juce::Graphics& g)
{
    const auto x = (padX - 0.5f) * 2.0f;
    // v points down, so theta runs clockwise from the right.
    const auto v = (padY - 0.5f) * 2.0f; // downwards positive
    const auto theta = std::atan2 (v, x);

    auto r = std::sqrt (x * x + v * v);
    // When locked, the band's radius comes from the Width parameter, not from where the pad point
    // sits.
    if (widthLocked)
        r = 1.0f - processor.getParameter (VellicorAudioProcessor::widthParameter);
    r = juce::jmin (1.0f, r);

    // 2 pi at r = 0.1 falling linearly to 0.1 radian at r = 1.
    const auto sweep = (r - 0.1f) / -0.9f * 6.1831856f + 6.2831855f;
    // Below r 0.1 the band is a full circle; e.g. r 0.55 gives a sweep near 3.19 radians.
    const auto half = r < 0.1f ? juce::MathConstants<float>::pi : sweep / 2.0f;

    // Adding half pi turns theta into the pie segment's angle measured clockwise from the top; a
    // point at the right gives half pi there too.
    const auto centre = theta + juce::MathConstants<float>::halfPi;
    arcPath.clear();
    arcPath.addPieSegment (bandBounds[0], bandBounds[1], bandBounds[2], bandBounds[3], centre + half, centre - half,
                           bandInnerProportion);

    // A translucent outline stroked first, then the fill drawn over it.
    g.setColour (juce::Colour (0x5ec5daf6));
    g.strokePath (arcPath, juce::PathStrokeType (3.0f));
    g.setColour (juce::Colour (0xf65ec5da));
    g.fillPath (arcPath);

    drawListener (g, getLocalBounds().toFloat().getCentre(), headYaw);
}

void Spat::followHead()
{
    const auto yaw = processor.headOrientation().yaw;
    // Called every 50 ms, so it repaints only when the yaw has moved.
    if (yaw != headYaw)
    {
        headYaw = yaw;
        repaint();
    }
}
