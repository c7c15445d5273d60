/*
 * Builds each knob as a vertical filmstrip of frameCount square frames of frameSize, one per
 * pointer position. strip gives every frame its own clipped, offset region and calls a per-frame
 * drawer with the frame index. pointerAngle turns that index into an angle sweeping 270° from
 * lower left to lower right. silver renders its brushed body once and copies it into every frame;
 * blue and grey share drawDarkFrame and differ only in their DarkStyle colours.
 */
#include "KnobStrips.h"

#include "Raster.h"

namespace KnobStrips
{
namespace
{
using juce::Colour;
constexpr float pi = juce::MathConstants<float>::pi;

float pointerAngle (int frame) // radians, clockwise from straight up
{
    // Frame 0 gives -135°, the last frame +135°, and frame (frameCount - 1) / 2 points straight up
    // when frameCount is odd. frameCount must be at least 2 for the division.
    return juce::degreesToRadians (-135.0f + 270.0f * (float) frame / (float) (frameCount - 1));
}

juce::Point<float> polar (juce::Point<float> c, float r, float angle)
{
    // Uses the same convention as pointerAngle, with y growing downwards: angle 0 points up and
    // positive angles turn clockwise.
    return { c.x + r * std::sin (angle), c.y - r * std::cos (angle) };
}

juce::Image strip (const std::function<void (juce::Graphics&, int frame)>& drawFrame)
{
    juce::Image image (juce::Image::ARGB, frameSize, frameSize * frameCount, true);
    juce::Graphics g (image);
    for (int f = 0; f < frameCount; ++f)
    {
        // saveState and restoreState keep each frame's clip and origin from piling onto the next,
        // and the clip keeps shadows and glows inside their own frame.
        g.saveState();
        g.reduceClipRegion (0, f * frameSize, frameSize, frameSize);
        g.setOrigin (0, f * frameSize);
        drawFrame (g, f);
        g.restoreState();
    }
    return image;
}

// --- silver -----------------------------------------------------------------------------------------------------

const juce::Point<float> silverCentre { 35.0f, 38.0f };
constexpr float silverRadius = 23.5f;

juce::Image silverBody()
{
    // Concentric brushing with the fixed cone-shaped reflections of turned aluminium.
    juce::Image body (juce::Image::ARGB, frameSize, frameSize, true);
    const Raster::Noise n { 5u };
    Raster::shade (body, [&n] (float x, float y) {
        const auto dx = x - silverCentre.x, dy = y - silverCentre.y;
        const auto r = std::sqrt (dx * dx + dy * dy);
        if (r > silverRadius)
            return juce::Colours::transparentBlack;
        const auto a = std::atan2 (dy, dx);
        // The noise depends on radius only, giving concentric rings. cos (2 (a + 0.75)) adds two
        // bright and two dark lobes around the disc, and the single cos term makes the lobes
        // unequal.
        auto v = 0.74f + 0.05f * (n.value (r * 2.2f, 3.0f) - 0.5f) + 0.13f * std::cos (2.0f * (a + 0.75f))
                 + 0.05f * std::cos (a + 2.3f);
        const auto rim = silverRadius - 2.2f;
        if (r > rim)
        {
            // lit is 1 where the rim faces the upper left (cos a = -0.6, sin a = -0.8) and -1 on
            // the opposite side. This lights and shades only the outer 2.2-pixel band.
            const auto lit = -(std::cos (a) * 0.6f + std::sin (a) * 0.8f); // light from the upper left
            v = v * 0.9f + 0.18f * lit;
        }
        v = Raster::clamp01 (v);
        // Red and green are scaled slightly below blue for a cool tint.
        return Colour::fromFloatRGBA (v * 0.98f, v * 0.99f, v, 1.0f);
    }, 4);
    return body;
}

// --- blue and grey ----------------------------------------------------------------------------------------------

const juce::Point<float> darkCentre { 35.0f, 35.0f };

struct DarkStyle
{
    // arc colours the value arc, arcGlow a wider translucent stroke under both arc and pointer,
    // and pointer the pointer line.
    Colour arc, arcGlow, pointer;
};

void drawDarkFrame (juce::Graphics& g, int frame, const DarkStyle& style)
{
    const auto c = darkCentre;
    const auto start = juce::degreesToRadians (-135.0f), end = juce::degreesToRadians (135.0f);
    const auto angle = pointerAngle (frame);
    constexpr float arcRadius = 25.5f;

    juce::Path track;
    track.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, start, end, true);
    g.setColour (juce::Colour (0xff0d0f11));
    // Two strokes, dark and wide then lighter and narrower, make a sunken groove over the full
    // range.
    g.strokePath (track, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colour (0xff25292d));
    g.strokePath (track, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // At frame 0 the value arc would start and end at -135°, so it is left out.
    if (frame > 0)
    {
        juce::Path value;
        value.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, start, angle, true);
        g.setColour (style.arcGlow);
        g.strokePath (value, juce::PathStrokeType (6.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (style.arc);
        g.strokePath (value, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Body: shadow, knurled skirt, then the dished top.
    const auto circle = [c] (float r) { return juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (c); };
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (circle (20.5f).translated (0.0f, 1.5f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff50565d), c.x - 14.0f, c.y - 16.0f, juce::Colour (0xff121417),
                                             c.x + 12.0f, c.y + 18.0f, false));
    g.fillEllipse (circle (19.5f));
    // Thirty knurl lines, 12° apart, start at the pointer angle, so the skirt turns with the
    // pointer.
    for (int i = 0; i < 30; ++i)
    {
        const auto a = angle + (float) i * pi * 2.0f / 30.0f;
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawLine (juce::Line<float> (polar (c, 16.6f, a), polar (c, 19.2f, a)), 0.9f);
    }
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1e22), c.x - 10.0f, c.y - 12.0f, juce::Colour (0xff3b4147),
                                             c.x + 10.0f, c.y + 12.0f, false));
    g.fillEllipse (circle (15.5f));
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawEllipse (circle (15.5f), 0.8f);

    // Pointer.
    g.setColour (style.arcGlow);
    g.drawLine (juce::Line<float> (polar (c, 6.0f, angle), polar (c, 14.0f, angle)), 4.0f);
    juce::Path pointer;
    pointer.startNewSubPath (polar (c, 6.0f, angle));
    pointer.lineTo (polar (c, 14.0f, angle));
    g.setColour (style.pointer);
    g.strokePath (pointer, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

juce::Image silver()
{
    const auto body = silverBody();
    // body is captured by reference, which holds because strip draws every frame before returning.
    return strip ([&body] (juce::Graphics& g, int frame) {
        const auto c = silverCentre;
        const auto angle = pointerAngle (frame);

        // The fixed marker above the knob, where the pointer stands at the middle frame.
        juce::Path marker;
        // The marker stays at the top centre in every frame; the pointer meets it when
        // pointerAngle is 0.
        marker.addTriangle (c.x - 3.0f, 5.0f, c.x + 3.0f, 5.0f, c.x, 10.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillPath (marker, juce::AffineTransform::translation (0.0f, 1.0f));
        g.setColour (juce::Colour (0xfff0f2f4));
        g.fillPath (marker);

        juce::Path disc;
        disc.addEllipse (juce::Rectangle<float> (silverRadius * 2.0f, silverRadius * 2.0f).withCentre (c));
        // The shadow is cast by the disc outline before the body is drawn over it, so only its
        // spread beyond the disc and its 2-pixel drop show.
        juce::DropShadow (juce::Colours::black.withAlpha (0.75f), 6, { 0, 2 }).drawForPath (g, disc);
        g.drawImageAt (body, 0, 0);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawEllipse (juce::Rectangle<float> (silverRadius * 2.0f, silverRadius * 2.0f).withCentre (c), 0.8f);

        // An engraved pointer: a dark groove with a lit lower edge.
        const auto from = polar (c, 8.0f, angle), to = polar (c, 20.5f, angle);
        juce::Path groove;
        groove.startNewSubPath (from);
        groove.lineTo (to);
        const juce::PathStrokeType stroke (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        // A light copy of the groove, 0.5 right and 0.8 down, goes first; the dark groove drawn
        // over it leaves a lit lower edge.
        g.strokePath (groove, stroke, juce::AffineTransform::translation (0.5f, 0.8f));
        g.setColour (juce::Colour (0xff2b2f34));
        g.strokePath (groove, stroke);
    });
}

juce::Image blue()
{
    // arcGlow is the arc colour at 22% opacity; grey's uses 12%.
    const DarkStyle style { Colour (0xff3fb4f0), Colour (0xff3fb4f0).withAlpha (0.22f), Colour (0xffe8f7ff) };
    return strip ([&style] (juce::Graphics& g, int frame) { drawDarkFrame (g, frame, style); });
}

juce::Image grey()
{
    const DarkStyle style { Colour (0xff8a9096), Colour (0xff8a9096).withAlpha (0.12f), Colour (0xffa9aeb3) };
    return strip ([&style] (juce::Graphics& g, int frame) { drawDarkFrame (g, frame, style); });
}
} // namespace KnobStrips
