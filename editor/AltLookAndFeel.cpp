/*
 * Draws the plug-in's buttons, combo boxes and knobs on top of LookAndFeel_V3. The constructor
 * registers colour ids that components using this look-and-feel pick up, and drawComboBox reads
 * three of them back through the box's findColour. Knob drawing turns the slider's proportional
 * position into a frame index with frameRoundedUp or frameRoundedDown, then copies that frame out
 * of a film strip from EditorResources. The transparent subclass overrides only two methods: it
 * draws no button background and uses whole silver frames rounded down. The two static strip
 * constants are the only state shared by both classes.
 */
#include "editor/AltLookAndFeel.h"

#include "editor/EditorResources.h"

#include <cmath>

// These colours apply to every component using this look-and-feel unless the component sets its
// own colour for the same id.
AltLookAndFeel::AltLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xfff5f5f5));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffffffff));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff64c3d6));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff64c3d6));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffffff));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffffffff));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
}

// Each call that takes the first branch builds a new typeface from the embedded font data, because
// EditorResources::robotoRegular does not cache.
juce::Typeface::Ptr AltLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only the default sans-serif placeholder: a font that names a system typeface keeps it.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return EditorResources::robotoRegular();

    return juce::LookAndFeel_V3::getTypefaceForFont (font);
}

void AltLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Focus raises saturation by 1.3 and no focus lowers it by 0.9; a disabled button keeps only
    // half its alpha, an enabled one 0.9.
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                    .withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);

    // When a button is both down and highlighted, the down contrast of 0.2 wins over the hover
    // contrast of 0.1.
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        base = base.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.1f);

    // One pixel comes off so the 1-pixel stroke, offset by 0.5, stays inside the bounds; a 100 x
    // 30 button gets a 99 x 29 rectangle from 0.5 to 99.5.
    const auto w = (float) button.getWidth() - 1.0f;
    const auto h = (float) button.getHeight() - 1.0f;

    if (w > 0.0f && h > 0.0f)
    {
        const auto left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
        const auto top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

        juce::Path outline;
        // A corner is rounded only when neither of its two sides is connected to another button,
        // so grouped buttons meet with square edges.
        outline.addRoundedRectangle (0.5f, 0.5f, w, h, 4.0f, 4.0f, ! (left || top), ! (right || top), ! (left || bottom),
                                     ! (right || bottom));

        g.setGradientFill (juce::ColourGradient::vertical (base.brighter (0.2f), 0.0f, base.darker (0.25f), h));
        g.fillPath (outline);

        const auto brightness = base.getBrightness();
        // The highlight fades with the square of brightness: an opaque base at alpha 0.9 with
        // brightness 0.5 gives 0.4 x 0.9 x 0.25 = 0.09.
        g.setColour (juce::Colours::white.withAlpha (0.4f * base.getFloatAlpha() * brightness * brightness));
        // Shifting down one pixel and squeezing by (h - 1.6) / h lays the highlight just inside
        // the top edge; for h = 29 the scale is 27.4 / 29, about 0.945.
        g.strokePath (outline, juce::PathStrokeType (1.0f),
                      juce::AffineTransform::translation (0.0f, 1.0f).scaled (1.0f, (h - 1.6f) / h));

        // The plain outline goes on last and unshifted, so it covers the highlight's edges
        // whatever the base colour.
        g.setColour (juce::Colour (0xffffffff));
        g.strokePath (outline, juce::PathStrokeType (1.0f));
    }

    // Toggled on: a red frame, even on a button too thin for a body.
    if (button.getToggleState())
    {
        g.setColour (juce::Colour (0xffff0000).withAlpha (0.9f));
        g.drawRect (0, 0, button.getWidth(), button.getHeight(), 1);
    }
}

juce::Font AltLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return juce::Font (14.0f, juce::Font::plain); }

void AltLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY, int buttonW,
                                   int buttonH, juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    const auto bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    juce::Path arrows;
    // The two triangles span 30% to 70% of the button width; for a 20 x 20 button the upper one
    // has its apex at (10, 5) and its base at y = 9, and the lower one has its base at y = 11 and
    // its apex at y = 15.
    arrows.addTriangle (bx + 0.5f * bw, by + (0.45f - 0.2f) * bh, bx + 0.7f * bw, by + 0.45f * bh, bx + 0.3f * bw, by + 0.45f * bh);
    arrows.addTriangle (bx + 0.5f * bw, by + 0.75f * bh, bx + 0.7f * bw, by + 0.55f * bh, bx + 0.3f * bw, by + 0.55f * bh);

    const auto arrowColour = box.findColour (juce::ComboBox::arrowColourId);
    g.setColour (arrowColour.withMultipliedAlpha (0.7f));
    g.fillPath (arrows);
}

juce::Font AltLookAndFeel::getComboBoxFont (juce::ComboBox&) { return juce::Font (14.0f, juce::Font::plain); }

// The position is scaled to 0..126 and rounded up, so 0.5 gives 63 and 0.001 gives 1; frame 0
// comes only at 0 or below. NaN becomes 0, and jlimit holds every other value inside the strip.
int AltLookAndFeel::frameRoundedUp (float sliderPosProportional) noexcept
{
    const auto frame = std::ceil (sliderPosProportional * (float) (stripFrames - 1));
    return juce::jlimit (0, stripFrames - 1, std::isnan (frame) ? 0 : (int) frame);
}

// Rounding down reaches the last frame only at exactly 1.0; 0.999 gives floor(125.874) = 125.
int AltLookAndFeel::frameRoundedDown (float sliderPosProportional) noexcept
{
    const auto frame = std::floor (sliderPosProportional * (float) (stripFrames - 1));
    return juce::jlimit (0, stripFrames - 1, std::isnan (frame) ? 0 : (int) frame);
}

void AltLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPosProportional,
                                       float, float, juce::Slider& slider)
{
    const auto frame = frameRoundedUp (sliderPosProportional);
    // A slider that never set "lockWidth" reads false here and gets the blue strip.
    const auto locked = static_cast<bool> (slider.getProperties()["lockWidth"]);
    const auto strip = locked ? EditorResources::greyKnobStrip() : EditorResources::blueKnobStrip();
    // The source is the 60 x 60 centre of frame number frame, scaled to the whole component; frame
    // 63 starts at y = 70 x 63 + 5 = 4415.
    g.drawImage (strip, 0, 0, width, height, 5, stripFrameSize * frame + 5, stripFrameSize - 10, stripFrameSize - 10);
}

// Leaves the button's area undrawn, so whatever lies beneath it shows through.
void AltLookAndFeel_transparentButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void AltLookAndFeel_transparentButton::drawRotarySlider (juce::Graphics& g, int, int, int width, int height,
                                                         float sliderPosProportional, float, float, juce::Slider&)
{
    // Rounded down, unlike the base class, and the whole 70 x 70 frame is drawn without the
    // 5-pixel crop.
    const auto frame = frameRoundedDown (sliderPosProportional);
    g.drawImage (EditorResources::silverKnobStrip(), 0, 0, width, height, 0, stripFrameSize * frame, stripFrameSize,
                 stripFrameSize);
}
