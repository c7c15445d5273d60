/*
 * Draws the welcome card into a transparent 220 x 280 ARGB image in one pass with fixed
 * coordinates. It paints a shadowed white rounded card, then covers its upper part with a red
 * gradient panel. The panel holds the maker's mark and its caption, a rule, and a top-down picture
 * of a listener ringed by speaker dots with a caption. A short hairline sits near the bottom of
 * the white strip below.
 */
#include "WelcomeCard.h"

#include "Brand.h"

namespace WelcomeCard
{
juce::Image render()
{
    juce::Image image (juce::Image::ARGB, 220, 280, true);
    juce::Graphics g (image);

    // The card spans x 8 to 212 and y 5 to 272, which leaves margin for the 8-pixel shadow pushed
    // 3 pixels down.
    const juce::Rectangle<float> card { 8.0f, 5.0f, 204.0f, 267.0f };
    constexpr float corner = 6.0f, redBottom = 230.0f;
    const juce::Colour red (0xffd8002f), redDark (0xffa30024);

    juce::Path cardShape;
    cardShape.addRoundedRectangle (card, corner);
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 8, { 0, 3 }).drawForPath (g, cardShape);
    g.setColour (juce::Colours::white);
    g.fillPath (cardShape);

    juce::Path redPanel;
    // Only the two top corners are rounded, and the panel stops at y 230. This leaves the card's
    // white lower part, y 230 to 272, showing below it.
    redPanel.addRoundedRectangle (card.getX(), card.getY(), card.getWidth(), redBottom - card.getY(), corner, corner, true,
                                  true, false, false);
    g.setGradientFill (juce::ColourGradient (red, 0.0f, card.getY(), redDark, 0.0f, redBottom, false));
    g.fillPath (redPanel);

    // The maker's mark at the top; the title label sits below it.
    const juce::Point<float> markCentre { 108.0f, 34.0f };
    // This is the panel gradient's colour at the mark's centre height: (34 - 5) / (230 - 5), about
    // 0.13 of the way from red to dark red.
    const auto cutColour = red.interpolatedWith (redDark, (markCentre.y - card.getY()) / (redBottom - card.getY()));
    Brand::drawQuillRing (g, markCentre, 19.0f, juce::Colours::white, juce::Colour (0xffffd5de), cutColour);
    g.setColour (juce::Colours::white.withAlpha (0.75f));
    g.setFont (Brand::font (9.0f, 0.3f));
    // Placed at y 62 to 74, just below the mark, which reaches down to y 53 at radius 19.
    g.drawText ("QUILLORY AUDIO LAB", juce::Rectangle<float> (20.0f, 62.0f, 180.0f, 12.0f), juce::Justification::centred, false);

    g.setColour (juce::Colours::white.withAlpha (0.85f));
    // The rule runs from x 34 to 186, centred on x 110 like the card.
    g.fillRect (juce::Rectangle<float> (34.0f, 107.0f, 152.0f, 1.0f));

    // Eight virtual loudspeakers around a listener seen from above.
    const juce::Point<float> c { 110.0f, 156.0f };
    g.setColour (juce::Colours::white.withAlpha (0.28f));
    g.drawEllipse (juce::Rectangle<float> (70.0f, 70.0f).withCentre (c), 1.0f);
    g.drawEllipse (juce::Rectangle<float> (44.0f, 44.0f).withCentre (c), 0.8f);
    // Dots sit on the outer 35-pixel ring, using the same clockwise-from-up mapping as the skins'
    // dial, so bearing 0 lands at (110, 121) straight above the head.
    for (const auto bearing : { 0.0f, 30.0f, 90.0f, 120.0f, 180.0f, 240.0f, 270.0f, 330.0f })
    {
        const auto a = juce::degreesToRadians (bearing);
        const juce::Point<float> p { c.x + 35.0f * std::sin (a), c.y - 35.0f * std::cos (a) };
        g.setColour (juce::Colours::white);
        g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (p));
    }
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    // The head is an upright oval with ears 6.5 pixels to each side. The nose points up to y
    // 146.5, so the head faces the dot at bearing 0.
    g.fillEllipse (juce::Rectangle<float> (12.0f, 14.0f).withCentre (c));
    g.fillEllipse (juce::Rectangle<float> (3.0f, 5.0f).withCentre (c.translated (-6.5f, 0.0f)));
    g.fillEllipse (juce::Rectangle<float> (3.0f, 5.0f).withCentre (c.translated (6.5f, 0.0f)));
    juce::Path nose;
    nose.addTriangle (c.x - 2.0f, c.y - 6.0f, c.x + 2.0f, c.y - 6.0f, c.x, c.y - 9.5f);
    g.fillPath (nose);

    g.setColour (juce::Colours::white.withAlpha (0.88f));
    g.setFont (Brand::font (11.0f, 0.05f));
    g.drawText ("Loudspeakers on headphones", juce::Rectangle<float> (14.0f, 200.0f, 192.0f, 16.0f),
                juce::Justification::centred, false);

    // A hairline closing the white strip.
    g.setColour (juce::Colour (0xffe6e6e6));
    // A 100-pixel line centred on x 110 at y 266, 6 pixels above the card's bottom edge.
    g.fillRect (juce::Rectangle<float> (60.0f, 266.0f, 100.0f, 1.0f));
    return image;
}
} // namespace WelcomeCard
