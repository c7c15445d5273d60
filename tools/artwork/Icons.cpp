/*
 * Draws each icon at eight times its final size, with the Graphics scaled by that factor so the
 * shapes are given in final-pixel units. It then hands the large image and the factor to
 * Raster::reduce for the returned image. The gear is one even-odd path of teeth and hole, filled
 * over an offset copy as a shadow. The padlock is a stroked shackle over a gradient body with a
 * keyhole.
 */
#include "Icons.h"

#include "Raster.h"

namespace Icons
{
namespace
{
constexpr int scale = 8;
constexpr float pi = juce::MathConstants<float>::pi;
} // namespace

juce::Image gear()
{
    constexpr int size = 22 * scale;
    juce::Image big (juce::Image::ARGB, size, size, true);
    juce::Graphics g (big);
    g.addTransform (juce::AffineTransform::scale ((float) scale));

    const juce::Point<float> c { 11.0f, 11.0f };
    constexpr int teeth = 8;
    constexpr float outer = 10.2f, root = 7.6f;
    juce::Path shape;
    for (int i = 0; i < teeth; ++i)
    {
        // Each tooth: flanks narrowing from the root circle to a flat top.
        const auto a = (float) i * 2.0f * pi / teeth;
        // half is half the 45° tooth pitch (22.5°). Flanks meet the root circle at ±0.62 of it
        // (about ±14°), and the flat top spans ±0.36 (about ±8°) around the tooth's angle.
        const auto half = pi / teeth;
        const auto pointAt = [c] (float r, float angle) { return juce::Point<float> (c.x + r * std::sin (angle), c.y - r * std::cos (angle)); };
        const auto p0 = pointAt (root, a - half * 0.62f), p1 = pointAt (outer, a - half * 0.36f);
        const auto p2 = pointAt (outer, a + half * 0.36f), p3 = pointAt (root, a + half * 0.62f);
        if (i == 0)
            shape.startNewSubPath (p0);
        else
            shape.lineTo (p0);
        shape.lineTo (p1);
        shape.lineTo (p2);
        shape.lineTo (p3);
        const auto next = a + 2.0f * pi / teeth;
        // Continuing the same subpath along the root circle, from this tooth's right flank to the
        // next tooth's left flank, joins all teeth into one outline.
        shape.addCentredArc (c.x, c.y, root, root, 0.0f, a + half * 0.62f, next - half * 0.62f, false);
    }
    shape.closeSubPath();
    shape.addEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (c));
    // Even-odd filling makes the 7-unit circle a hole instead of part of the solid.
    shape.setUsingNonZeroWinding (false);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The shadow is the same shape 0.6 units lower, which is 4.8 pixels before reduction.
    g.fillPath (shape, juce::AffineTransform::translation (0.0f, 0.6f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff4f6f8), 4.0f, 2.0f, juce::Colour (0xffa3abb2), 18.0f, 21.0f, false));
    g.fillPath (shape);
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.drawEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (c), 0.5f);
    return Raster::reduce (big, scale);
}

juce::Image padlock (bool closed)
{
    juce::Image big (juce::Image::ARGB, 10 * scale, 13 * scale, true);
    juce::Graphics g (big);
    g.addTransform (juce::AffineTransform::scale ((float) scale));

    const auto body = closed ? juce::Colour (0xff3fb4f0) : juce::Colour (0xff9aa1a7);
    const auto bodyDark = closed ? juce::Colour (0xff1d77b5) : juce::Colour (0xff636a70);

    // Shackle: a U of 1.4-pixel bar.
    juce::Path shackle;
    // Open: the right leg stops short of the body.
    shackle.startNewSubPath (2.4f, 7.0f);
    shackle.lineTo (2.4f, 4.0f);
    // From -π/2 to π/2, clockwise from twelve o'clock, the arc runs over the top and joins the
    // left leg at x 2.4 to the right leg at x 7.6.
    shackle.addCentredArc (5.0f, 4.0f, 2.6f, 2.6f, 0.0f, -pi * 0.5f, pi * 0.5f, false);
    // Closed, the right leg reaches y 7, inside the body that starts at 6; open, it stops at 4.6,
    // short of the body.
    shackle.lineTo (7.6f, closed ? 7.0f : 4.6f);
    g.setColour (closed ? bodyDark.brighter (0.3f) : juce::Colour (0xffb9c0c6));
    g.strokePath (shackle, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    const juce::Rectangle<float> box { 0.5f, 6.0f, 9.0f, 6.8f };
    g.setGradientFill (juce::ColourGradient (body.brighter (0.25f), 0.0f, box.getY(), bodyDark, 0.0f, box.getBottom(), false));
    g.fillRoundedRectangle (box, 1.3f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // Keyhole: a round head at (5, 8.9) and a slot below it.
    g.fillEllipse (juce::Rectangle<float> (2.0f, 2.0f).withCentre ({ 5.0f, 8.9f }));
    g.fillRect (juce::Rectangle<float> (4.55f, 9.0f, 0.9f, 1.9f));
    return Raster::reduce (big, scale);
}
} // namespace Icons
