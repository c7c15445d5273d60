/*
 * Renders each skin as an opaque picture in two stages. First `surface` runs a per-pixel shader
 * over the whole window with 2 x 2 supersampling: wood, brushed metal, or one of three hexagon
 * tile styles. Then `render` paints the shared layout over it through one `Graphics` context. The
 * layers go in a fixed order: vignette, header band, knob panel, dial, emblem, with each one
 * covering what came before. The shaders read a `Raster::Noise` seeded from the surface kind, so
 * every skin's texture comes out the same on each run. The panel and dial are placed from
 * `Layout`, so they line up with the editor's fixed child bounds.
 */
#include "Skins.h"

#include "Brand.h"
#include "Layout.h"
#include "Raster.h"

namespace Skins
{
namespace
{
using Raster::clamp01;
using Raster::mix;
using juce::Colour;

constexpr float pi = juce::MathConstants<float>::pi;

// Multiplies each channel by the factor and clamps it to 0..1, forcing alpha to 1 so surface
// colours stay opaque; for example red 0.8 times 1.18 gives 0.944, but red 0.9 would clamp at 1.
Colour scaleBrightness (Colour c, float factor)
{
    return Colour::fromFloatRGBA (clamp01 (c.getFloatRed() * factor), clamp01 (c.getFloatGreen() * factor),
                                  clamp01 (c.getFloatBlue() * factor), 1.0f);
}

// --- surfaces ---------------------------------------------------------------------------------------------------

Colour woodAt (const Raster::Noise& n, float x, float y)
{
    // Boards are 76 pixels tall: y = 200 falls in board 2, at 48 pixels into it.
    constexpr float boardHeight = 76.0f;
    const auto board = std::floor (y / boardHeight);
    const auto inBoard = y - board * boardHeight;

    // Boards are cut from different logs: each gets its own offset, tint and end joint.
    const auto boardSeed = n.lattice ((int) board, 91);
    // The joint sits between x 60 and x 440, chosen per board from a lattice value in 0..1. Pixels
    // right of it form piece 1, and `ox` shifts the noise input by 37 per board and 113 per piece,
    // so neighbouring pieces never sample the same grain.
    const auto jointX = 60.0f + 380.0f * n.lattice ((int) board, 17);
    const auto piece = x < jointX ? 0.0f : 1.0f;
    const auto ox = board * 37.0f + piece * 113.0f;

    // Growth rings: thin dark latewood lines that wander along the board, over softer early wood.
    const auto warp = n.fbm (x * 0.0026f + ox, y * 0.012f + board * 3.1f, 4);
    // One ring period is one unit of t, about 6.7 pixels of y (1 / 0.15) before the warp bends it.
    const auto t = y * 0.15f + warp * 11.0f + boardSeed * 5.0f + piece * 1.7f;
    const auto phase = 0.5f + 0.5f * std::sin (t * 2.0f * pi);
    // The seventh power keeps only the crests as thin lines: phase 0.9 becomes about 0.48, while
    // 0.5 becomes about 0.008.
    const auto lines = std::pow (phase, 7.0f);
    // A slower swell, one period every four units of t (about 27 pixels), squared to soften the
    // troughs.
    const auto band = std::pow (0.5f + 0.5f * std::sin (t * 0.5f * pi + 1.3f), 2.0f);
    const auto fibre = n.fbm (x * 0.035f + ox, y * 1.1f, 3);
    const auto blotch = n.fbm (x * 0.006f + ox, y * 0.03f, 3);

    const Colour light (0xffb98049), dark (0xff4e2812);
    // Tone 0 is the light early wood and 1 the dark latewood; the 0.22 bias tilts the mix towards
    // dark, and the clamp keeps extreme noise sums in range.
    const auto tone = clamp01 (0.62f * lines + 0.16f * band + 0.3f * (fibre - 0.5f) + 0.35f * (blotch - 0.5f) + 0.22f);
    auto c = Raster::mixColour (light, dark, tone);
    // Gives each board a brightness between 0.9 and 1.06.
    c = scaleBrightness (c, 0.9f + 0.16f * boardSeed);

    // Seams: a dark groove with a lit lower lip between boards, and the end joint.
    if (inBoard < 1.2f)
        c = scaleBrightness (c, 0.35f);
    else if (inBoard < 2.2f)
        c = scaleBrightness (c, 1.18f);
    // The end joint is a line about 1.2 pixels wide, dimmed to 45 percent.
    if (std::abs (x - jointX) < 0.6f)
        c = scaleBrightness (c, 0.45f);
    return c;
}

Colour metalAt (const Raster::Noise& n, float x, float y)
{
    // Noise input is stretched along x (0.0035 against 0.85 on y), so values change quickly
    // downwards and slowly across, which draws the horizontal brushing streaks.
    const auto streak = n.fbm (x * 0.0035f, y * 0.85f, 3);
    const auto fine = n.value (x * 0.06f, y * 2.7f + 11.0f);
    // A broad diagonal sheen with one period every 520 units of 0.9 x + 0.55 y.
    const auto sheen = 0.5f + 0.5f * std::cos ((x * 0.9f + y * 0.55f) / 520.0f * 2.0f * pi + 0.6f);
    // v stays between about 0.505 and 0.825, so the clamps below only matter for blue near the top
    // of that range; the slightly larger blue factor tints the metal cool.
    const auto v = 0.60f + 0.14f * (streak - 0.5f) + 0.05f * (fine - 0.5f) + 0.13f * sheen;
    return Colour::fromFloatRGBA (clamp01 (v * 0.97f), clamp01 (v * 0.985f), clamp01 (v * 1.02f), 1.0f);
}

// `radius` is the tile's centre-to-corner distance in pixels. `face` and `groove` are the tile
// colour and the colour between tiles.
struct HexStyle
{
    Colour face, groove;
    float radius;
    float metallic; // 0 = matte, 1 = strong moving sheen
};

// Finds the nearest tile centre among the 3 x 3 candidates around the pixel. It then uses the
// hexagonal distance `best` (0 at the centre, 1 on the tile edge) to place the shading, bevel and
// groove.
Colour hexAt (const Raster::Noise& n, const HexStyle& s, float x, float y)
{
    // Flat-topped hexagons: columns 1.5 R apart, rows sqrt(3) R apart, odd columns shifted by half a row.
    const auto R = s.radius;
    const auto rowStep = std::sqrt (3.0f) * R;
    const auto apothem = rowStep * 0.5f;
    const auto col0 = (int) std::floor (x / (1.5f * R));

    float best = 1.0e9f;
    juce::Point<float> local;
    int bestCol = 0, bestRow = 0;
    for (int col = col0 - 1; col <= col0 + 1; ++col)
    {
        // Odd columns are shifted down by half a row, so each column has its own nearest row.
        const auto offset = (col & 1) != 0 ? apothem : 0.0f;
        const auto row0 = (int) std::round ((y - offset) / rowStep);
        for (int row = row0 - 1; row <= row0 + 1; ++row)
        {
            const juce::Point<float> centre { (float) col * 1.5f * R, (float) row * rowStep + offset };
            const auto p = juce::Point<float> (x, y) - centre;
            const auto ax = std::abs (p.x), ay = std::abs (p.y);
            // Hexagonal norm over the apothem: for R = 13 the apothem is about 11.26, so both a
            // point 11.26 straight above the centre and the corner at (13, 0) give d = 1.
            const auto d = juce::jmax (ay, ax * 0.8660254f + ay * 0.5f) / apothem;
            if (d < best)
            {
                best = d;
                local = p;
                bestCol = col;
                bestRow = row;
            }
        }
    }

    // Each tile gets a fixed brightness between 0.95 and 1.03 from its column and row.
    const auto cellTone = n.lattice (bestCol, bestRow);
    auto c = scaleBrightness (s.face, 0.95f + 0.08f * cellTone);

    // Soft lighting from the top left across each tile, plus the fine grain of the surface.
    c = scaleBrightness (c, 1.0f - 0.07f * (local.y + 0.5f * local.x) / R
                                + 0.05f * (n.value (x * 0.7f, y * 0.7f) - 0.5f));

    // Only the gold tiles have `metallic` above zero. They get a diagonal band with a period of
    // 260, plus a spot that depends on the pixel's angle in its tile and grows towards the edges
    // through `best`.
    if (s.metallic > 0.0f)
    {
        const auto band = 0.5f + 0.5f * std::sin ((x * 0.8f - y * 1.1f) / 260.0f * 2.0f * pi);
        const auto spot = 0.5f + 0.5f * std::cos (std::atan2 (local.y, local.x) - 2.2f);
        c = scaleBrightness (c, 1.0f + s.metallic * (0.22f * band - 0.1f + 0.08f * spot * best));
    }

    // Bevel: the facet under the pixel faces one of six directions; facets turned to the light are brighter.
    const auto bevelStart = 0.78f, grooveStart = 0.9f;
    if (best > bevelStart)
    {
        const auto angle = std::atan2 (local.y, local.x);
        // Snaps the pixel's angle to the nearest edge normal of a flat-topped hexagon: 30, 90,
        // 150, 210, 270 or 330 degrees.
        const auto facet = pi / 6.0f + pi / 3.0f * std::round ((angle - pi / 6.0f) / (pi / 3.0f));
        // With y pointing down, the facet at 270 degrees (facing up) gets lit = 0.83 and a
        // brightness of up to 1.2, while the facet at 90 degrees gets -0.83 and about 0.8.
        const auto lit = -(std::cos (facet) * 0.55f + std::sin (facet) * 0.83f); // light from the upper left
        // Ramps the bevel in between d = 0.78 and 0.82, so the facet edge has no hard step.
        const auto amount = Raster::smoothstep (bevelStart, bevelStart + 0.04f, best);
        c = scaleBrightness (c, 1.0f + amount * 0.24f * lit);
    }
    // Blends towards the groove colour from d = 0.9 to 0.95. The outer tenth of each tile's
    // apothem (about 1.1 pixels at R = 13) shades into the gap, so neighbouring tiles make a
    // groove about 2 pixels wide.
    const auto groove = Raster::smoothstep (grooveStart, grooveStart + 0.05f, best);
    return Raster::mixColour (c, s.groove, groove);
}

// The noise is seeded with 7 plus the enum value, and each lambda holds its own copy of it. The
// base is RGB, so the finished skin has no alpha.
juce::Image surface (Surface kind)
{
    juce::Image image (juce::Image::RGB, Layout::windowWidth, Layout::windowHeight, true);
    Raster::Noise n { 7u + (uint32_t) kind };
    Raster::Shader shader;
    switch (kind)
    {
        case Surface::wood:
            shader = [n] (float x, float y) { return woodAt (n, x, y); };
            break;
        case Surface::brushedMetal:
            shader = [n] (float x, float y) { return metalAt (n, x, y); };
            break;
        case Surface::beigeHexagons:
            shader = [n] (float x, float y) { return hexAt (n, { Colour (0xffd9c7a2), Colour (0xff7f6d52), 13.0f, 0.0f }, x, y); };
            break;
        case Surface::greenHexagons:
            shader = [n] (float x, float y) { return hexAt (n, { Colour (0xffadcba6), Colour (0xff5d7a5c), 13.0f, 0.0f }, x, y); };
            break;
        case Surface::goldHexagons:
            shader = [n] (float x, float y) { return hexAt (n, { Colour (0xffcfa347), Colour (0xff5e4310), 13.0f, 1.0f }, x, y); };
            break;
    }
    // With ss = 2 each pixel averages four samples at offsets 0.25 and 0.75, which is 760,000
    // shader calls for 500 x 380.
    Raster::shade (image, shader, 2);
    return image;
}

// --- layout -----------------------------------------------------------------------------------------------------

void drawVignette (juce::Graphics& g)
{
    // The radial gradient reaches 38 percent black at the corner (0, 0), about 320 pixels from the
    // centre. The stop at 0.55 keeps roughly the inner 176 pixels untouched.
    const auto centre = juce::Point<float> (250.0f, 200.0f);
    juce::ColourGradient vignette (juce::Colours::transparentBlack, centre.x, centre.y, juce::Colours::black.withAlpha (0.38f),
                                   0.0f, 0.0f, true);
    vignette.addColour (0.55, juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillAll();
}

void drawHeader (juce::Graphics& g)
{
    // A soft shadow under the band first, then the band itself.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.45f), 0.0f, (float) Layout::headerHeight,
                                             juce::Colours::transparentBlack, 0.0f, (float) Layout::headerHeight + 7.0f, false));
    // Fades from 45 percent black at y 30 to clear at y 37, just under the band.
    g.fillRect (0, Layout::headerHeight, Layout::windowWidth, 7);
    g.setColour (juce::Colours::black);
    g.fillRect (0, 0, Layout::windowWidth, Layout::headerHeight);

    // The logo spans x 10 to 188, inside the header's left 192 pixels.
    Brand::drawLogo (g, { 10.0f, 4.0f, (float) Layout::logoWidth - 14.0f, 22.0f }, Brand::ink, juce::Colours::black);

    // Product name centred over the dial, with a short accent line on each side.
    const auto nameFont = Brand::font (13.0f, 0.38f);
    const juce::String name ("ORVALINTH");
    const auto nameWidth = nameFont.getStringWidthFloat (name);
    const auto cx = Layout::dialCentre().x;
    g.setFont (nameFont);
    g.setColour (juce::Colour (0xffdfe3e6));
    // The box is 6 pixels wider than the measured name, so the centred text sits about 3 pixels
    // right of the dial's centre line (x 333).
    g.drawText (name, juce::Rectangle<float> (cx - nameWidth * 0.5f, 0.0f, nameWidth + 6.0f, (float) Layout::headerHeight),
                juce::Justification::centred, false);
    g.setColour (Brand::accent.withAlpha (0.8f));
    const auto y = (float) Layout::headerHeight * 0.5f;
    // Both accent lines are 16 pixels long: the left one ends 10 pixels before the name's measured
    // edge, and the right one starts 12 pixels after it.
    g.fillRect (juce::Rectangle<float> (cx - nameWidth * 0.5f - 26.0f, y - 0.5f, 16.0f, 1.0f));
    g.fillRect (juce::Rectangle<float> (cx + nameWidth * 0.5f + 12.0f, y - 0.5f, 16.0f, 1.0f));
}

void drawKnobWell (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    const auto area = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    // Lit lower lip, dark recess, shadow along the upper inner edge.
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    // The same ellipse moved down 1 pixel and grown by 0.5 pixels; the recess drawn over it leaves
    // only its lower rim showing as a lit lip.
    g.fillEllipse (area.translated (0.0f, 1.0f).expanded (0.5f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1f2124), centre.x, area.getY(), juce::Colour (0xff35383c),
                                             centre.x, area.getBottom(), false));
    g.fillEllipse (area);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // Inset by half a pixel so the 1-pixel ring stays inside the well.
    g.drawEllipse (area.reduced (0.5f), 1.0f);
}

void drawPanel (juce::Graphics& g)
{
    // The panel covers x 16 to 158 and y 46 to 359, behind all three knobs and their captions.
    const juce::Rectangle<float> panel { 16.0f, 46.0f, 142.0f, 313.0f };
    constexpr float corner = 12.0f;

    juce::Path outline;
    outline.addRoundedRectangle (panel, corner);
    juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 10, { 0, 3 }).drawForPath (g, outline);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5b5f63), 0.0f, panel.getY(), juce::Colour (0xff3b3e42), 0.0f,
                                             panel.getBottom(), false));
    g.fillPath (outline);

    // Powder-coat grain on the panel.
    {
        // The grain is white above the noise midpoint and black below it, at up to 4.5 percent
        // alpha. The save and restore pair limits the rounded-outline clip to this image, so the
        // corners get no grain and later drawing is not clipped.
        juce::Image grain (juce::Image::ARGB, (int) panel.getWidth(), (int) panel.getHeight(), true);
        const Raster::Noise n { 99u };
        Raster::shade (grain, [&n] (float x, float y) {
            const auto v = n.value (x * 0.9f, y * 0.9f);
            return (v > 0.5f ? juce::Colours::white : juce::Colours::black).withAlpha (std::abs (v - 0.5f) * 0.09f);
        });
        g.saveState();
        g.reduceClipRegion (outline);
        g.drawImageAt (grain, (int) panel.getX(), (int) panel.getY());
        g.restoreState();
    }

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawRoundedRectangle (panel.reduced (1.0f), corner - 1.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (panel.reduced (0.5f).expanded (0.5f), corner, 1.0f);

    // Knob wells and their value-box slots.
    const auto knobs = { std::make_pair (Layout::angleKnob, 30.0f), std::make_pair (Layout::widthKnob, 30.0f),
                         std::make_pair (Layout::gainKnob, 34.5f) };
    for (const auto& [bounds, radius] : knobs)
    {
        drawKnobWell (g, Layout::knobCentre (bounds), radius);
        // For the angle knob (74, 87, 60, 77) the well centre is (104, 118). The slot is the 40 x
        // 15 value box, spanning x 84 to 124 and y 149 to 164, darkened 2 pixels wider on each
        // side.
        const auto box = juce::Rectangle<float> ((float) bounds.getCentreX() - 20.0f, (float) bounds.getBottom() - 15.0f, 40.0f, 15.0f);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRoundedRectangle (box.expanded (2.0f, 2.0f), 3.0f);
    }

    // Thin separators between the three controls.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // The one separator at y 246 falls between the width knob (ending at 242) and the gain knob
    // (starting at 255). It is a dark line with a faint light line just below it.
    for (const auto y : { 246.0f })
    {
        g.fillRect (juce::Rectangle<float> (30.0f, y, 114.0f, 1.0f));
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.fillRect (juce::Rectangle<float> (30.0f, y + 1.0f, 114.0f, 1.0f));
    }

    // Captions beside the knobs.
    g.setFont (Brand::font (13.5f, 0.03f));
    const auto captions = { std::make_pair (juce::String ("Angle"), Layout::angleKnob),
                            std::make_pair (juce::String ("Width"), Layout::widthKnob),
                            std::make_pair (juce::String ("Gain"), Layout::gainKnob) };
    // Captions are right-aligned to x 68, about 6 pixels left of the 30-radius wells, and centred
    // on each rotary area's height. A black copy 1 pixel lower is drawn first as a shadow.
    for (const auto& [text, bounds] : captions)
    {
        const auto cy = Layout::knobCentre (bounds).y;
        const juce::Rectangle<float> area { 18.0f, cy - 9.0f, 50.0f, 18.0f };
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawText (text, area.translated (0.0f, 1.0f), juce::Justification::centredRight, false);
        g.setColour (juce::Colour (0xffe6e8ea));
        g.drawText (text, area, juce::Justification::centredRight, false);
    }
}

// Bearings run clockwise from straight up on screen: 0 gives (cx, cy - r) and 90 gives (cx + r,
// cy).
juce::Point<float> polar (juce::Point<float> centre, float radius, float bearingDegrees)
{
    const auto a = juce::degreesToRadians (bearingDegrees);
    return { centre.x + radius * std::sin (a), centre.y - radius * std::cos (a) };
}

// Paints the dial from the outside in, around the spat view's centre (333, 204). Each smaller disc
// covers the middle of the one before, so the order of the fills sets which rings stay visible.
void drawDial (juce::Graphics& g)
{
    const auto c = Layout::dialCentre();
    const auto circle = [c] (float r) { return juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (c); };

    juce::Path outer;
    outer.addEllipse (circle (146.0f));
    juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 14, { 0, 4 }).drawForPath (g, outer);

    // Bezel: a metal ring lit from the top left.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8c949b), c.x - 110.0f, c.y - 120.0f, juce::Colour (0xff1e2226),
                                             c.x + 110.0f, c.y + 130.0f, false));
    g.fillEllipse (circle (146.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b3035), c.x, c.y - 140.0f, juce::Colour (0xff3a4046), c.x,
                                             c.y + 140.0f, false));
    g.fillEllipse (circle (143.0f));
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawEllipse (circle (142.5f), 1.0f);

    // Scale on the bezel: a tick every 10 degrees, longer every 30, an accent at the front.
    for (int deg = 0; deg < 360; deg += 10)
    {
        // Every third tick is major, giving 12 long ticks and 24 short ones; long ticks start 1.5
        // pixels further in and are thicker.
        const auto major = deg % 30 == 0;
        g.setColour (juce::Colour (0xffc9d0d6).withAlpha (major ? 0.85f : 0.4f));
        g.drawLine (juce::Line<float> (polar (c, major ? 133.5f : 135.0f, (float) deg), polar (c, 140.0f, (float) deg)),
                    major ? 1.4f : 1.0f);
    }
    juce::Path front;
    // A triangle on bearing 0 with its base at radius 141 spanning 6.4 degrees, pointing inwards
    // to radius 134.5.
    front.addTriangle (polar (c, 141.0f, -3.2f), polar (c, 141.0f, 3.2f), polar (c, 134.5f, 0.0f));
    g.setColour (Brand::accent);
    g.fillPath (front);

    // The groove the spat band lights up.
    g.setColour (juce::Colour (0xff0b0d0f));
    // The groove radius of 132 stays inside the shortest tick start (133.5), so the scale is not
    // covered.
    g.fillEllipse (circle (132.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.7f), c.x, c.y - 132.0f,
                                             juce::Colours::white.withAlpha (0.06f), c.x, c.y + 132.0f, false));
    g.drawEllipse (circle (131.5f), 1.0f);
    g.setColour (Brand::accent.withAlpha (0.07f));
    // An 8.4-pixel stroke centred on radius 124.8 covers 120.6 to 129, exactly the ring the spat
    // view's band occupies.
    g.drawEllipse (circle (Layout::bandOuterRadius - 4.2f), 8.4f);

    // The face inside the band.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a3036), c.x, c.y - 40.0f, juce::Colour (0xff15181b), c.x,
                                             c.y + 118.0f, true));
    // The face (radius 117) ends inside the band's inner radius of 120.6, so a dark strip of
    // groove stays between them.
    g.fillEllipse (circle (117.0f));
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (circle (117.0f), 1.2f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawEllipse (circle (115.8f), 1.0f);

    // Distance rings and the four main bearings, faint.
    for (const auto r : { 92.0f, 67.0f, 42.0f })
    {
        g.setColour (juce::Colours::white.withAlpha (r > 90.0f ? 0.12f : 0.085f));
        g.drawEllipse (circle (r), 1.0f);
    }
    const float dashes[] = { 2.0f, 4.0f };
    for (int deg = 0; deg < 360; deg += 45)
    {
        juce::Path dashed;
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, [&] {
            juce::Path p;
            // The four main bearings run from radius 30 to 93, and the diagonals from 46 to 108.
            // The main lines stop short of the labels, which are centred at radius 102.
            p.startNewSubPath (polar (c, deg % 90 == 0 ? 30.0f : 46.0f, (float) deg));
            p.lineTo (polar (c, deg % 90 == 0 ? 93.0f : 108.0f, (float) deg));
            return p;
        }(), dashes, 2);
        g.setColour (juce::Colours::white.withAlpha (deg % 90 == 0 ? 0.13f : 0.07f));
        g.fillPath (dashed);
    }
    g.setFont (Brand::font (9.5f, 0.08f));
    for (const auto& [deg, text] : { std::make_pair (0, "0"), std::make_pair (90, "90"), std::make_pair (180, "180"),
                                     std::make_pair (270, "270") })
    {
        // The label box is 30 x 12, so at bearing 0 the "0" spans y 96 to 108 above the centre.
        const auto p = polar (c, 102.0f, (float) deg);
        g.setColour (juce::Colour (0xffaeb7bf).withAlpha (0.75f));
        g.drawText (text, juce::Rectangle<float> (30.0f, 12.0f).withCentre (p), juce::Justification::centred, false);
    }

    // The listener's head is drawn by the editor's spat view, turned with the head's yaw.
}
} // namespace

juce::Image render (Surface kind)
{
    auto image = surface (kind);
    juce::Graphics g (image);
    // The vignette darkens only the surface, because every later layer is drawn over it.
    drawVignette (g);
    drawHeader (g);
    drawPanel (g);
    drawDial (g);
    Brand::drawEmblem (g, Layout::emblem.toFloat());
    return image;
}
} // namespace Skins
