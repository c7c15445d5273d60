/*
 * Draws the maker's marks from paths and fills. The typeface stored by setTypeface backs every
 * Font that font builds, so it must be set before any text is drawn. drawQuillRing strokes an open
 * ring, fills the quill over it and cuts a shaft through the quill. drawLogo and drawEmblem both
 * place that ring: the first beside a wordmark and tag, the second on a metal disc.
 */
#include "Brand.h"

namespace Brand
{
namespace
{
juce::Typeface::Ptr typeface;

const juce::Point<float> diagonal { 0.70710678f, 0.70710678f }; // towards the lower right

/** A quill along the diagonal: a rounded vane inside the ring narrowing to a pointed nib past its lower right. */
juce::Path quillShape (juce::Point<float> centre, float radius)
{
    const juce::Point<float> normal { -diagonal.y, diagonal.x };
    // t moves along the diagonal and side across it, both in radii from the centre: along (1.5, 0)
    // is the nib tip, half a radius beyond the ring's outer edge.
    const auto along = [&] (float t, float side) { return centre + diagonal * (radius * t) + normal * (radius * side); };

    juce::Path p;
    p.startNewSubPath (along (-0.62f, 0.0f));
    p.cubicTo (along (-0.55f, 0.3f), along (0.05f, 0.36f), along (0.55f, 0.1f));
    p.quadraticTo (along (0.95f, 0.05f), along (1.5f, 0.0f));
    p.quadraticTo (along (0.95f, -0.05f), along (0.55f, -0.1f));
    p.cubicTo (along (0.05f, -0.36f), along (-0.55f, -0.3f), along (-0.62f, 0.0f));
    p.closeSubPath();
    return p;
}
} // namespace

void setTypeface (juce::Typeface::Ptr roboto) { typeface = std::move (roboto); }

juce::Font font (float height, float kerning)
{
    return juce::Font (typeface).withHeight (height).withExtraKerningFactor (kerning);
}

void drawQuillRing (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour ringColour,
                    juce::Colour quillColour, juce::Colour cutColour)
{
    // The ring opens at the lower right, where the quill's nib leaves it.
    const auto stroke = radius * 0.19f;
    // The stroke is centred on r so its outer edge lands on radius: for radius 10, the stroke is
    // 1.9 and r is 9.05.
    const auto r = radius - stroke * 0.5f;
    juce::Path ring;
    // Angles run clockwise from twelve o'clock. 163° to 467° (107° past a full turn) covers 304°,
    // leaving a 56° gap centred on 135°, the lower right, where the nib passes.
    ring.addCentredArc (centre.x, centre.y, r, r, 0.0f, juce::degreesToRadians (163.0f), juce::degreesToRadians (467.0f), true);
    g.setColour (ringColour);
    g.strokePath (ring, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto quill = quillShape (centre, radius);
    g.setColour (quillColour);
    g.fillPath (quill);

    // The shaft splitting the vane.
    g.setColour (cutColour);
    // The line runs from 0.45 radii behind the centre to 0.5 ahead and is never thinner than half
    // a pixel. It is drawn in cutColour, so it reads as a slit in the vane.
    g.drawLine (juce::Line<float> (centre - diagonal * (radius * 0.45f), centre + diagonal * (radius * 0.5f)),
                juce::jmax (0.5f, radius * 0.06f));
}

void drawLogo (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour wordColour, juce::Colour background)
{
    const auto h = area.getHeight();
    const auto markRadius = h * 0.34f;
    const juce::Point<float> markCentre { area.getX() + markRadius + h * 0.08f, area.getCentreY() - h * 0.02f };
    drawQuillRing (g, markCentre, markRadius, ink, accent, background);

    // The word starts after the mark's diameter plus a 0.42 h gap: 110 in for a height of 100.
    auto textArea = area.withTrimmedLeft (markRadius * 2.0f + h * 0.42f);
    const auto wordFont = font (h * 0.66f, 0.04f);
    g.setColour (wordColour);
    g.setFont (wordFont);
    g.drawText ("quillory", textArea.removeFromLeft (wordFont.getStringWidthFloat ("quillory") + 2.0f),
                juce::Justification::centredLeft, false);

    // A thin rule and a small tag after the wordmark.
    textArea.removeFromLeft (h * 0.28f);
    // The rule stands 0.28 h after the word, runs from 0.28 h to 0.72 h down the area and is one
    // pixel wide; another 0.28 h gap follows before the tag.
    g.setColour (wordColour.withAlpha (0.35f));
    g.fillRect (juce::Rectangle<float> (textArea.getX(), area.getY() + h * 0.28f, 1.0f, h * 0.44f));
    textArea.removeFromLeft (h * 0.28f);
    g.setColour (wordColour.withAlpha (0.62f));
    g.setFont (font (h * 0.3f, 0.22f));
    g.drawText ("AUDIO LAB", textArea, juce::Justification::centredLeft, false);
}

void drawEmblem (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto c = area.getCentre();
    const auto r = area.getWidth() * 0.5f;

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillEllipse (area.reduced (0.5f).translated (0.6f, 1.0f));

    // Rim: brushed ring lit from the top left.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe9edf0), c.x - r, c.y - r, juce::Colour (0xff6d757c),
                                             c.x + r, c.y + r, false));
    g.fillEllipse (area.reduced (0.5f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff14181b), c.x, c.y - r, juce::Colour (0xff2c3338), c.x,
                                             c.y + r, false));
    g.fillEllipse (area.reduced (r * 0.16f));
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawEllipse (area.reduced (r * 0.16f + 0.5f), 0.7f);

    // The mark sits 9% of the radius up and left of centre, at 52% of the radius. Its cut colour
    // lies close to the dark face's gradient, so the shaft reads as a slit.
    drawQuillRing (g, c.translated (-r * 0.09f, -r * 0.09f), r * 0.52f, ink, accent, juce::Colour (0xff1d2327));
}
} // namespace Brand
