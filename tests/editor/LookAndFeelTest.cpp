// The look-and-feel classes: film-strip frames and crops, the grey strip for a locked knob, the toggled button's
// frame, the typeface rule, and the one shared default look-and-feel across editors.

#include "editor/EditorResources.h"
#include "editor/QuilloryLookAndFeel.h"
#include "support/EditorWindow.h"

#include <gtest/gtest.h>

namespace
{
/** Largest difference of any channel between two images of the same size. */
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    // Reads b at a's coordinates, so b must be at least as large as a. The result runs from 0 to
    // 255: the largest gap in alpha, red, green or blue over all pixels.
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = juce::jmax (largest, std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()),
                                  juce::jmax (std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue())));
        }
    return largest;
}

/** What a knob drawing puts into a size x size area, at position pos. */
juce::Image drawKnob (juce::LookAndFeel& lnf, juce::Slider& slider, int size, float pos)
{
    // The image starts cleared and transparent, so only what the drawing adds is compared.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    // The rotary angles passed are 0 and 1, and pos is the slider's proportion 0..1, which the
    // tests match to a frame.
    lnf.drawRotarySlider (g, 3, 4, size, size, pos, 0.0f, 1.0f, slider);
    return image;
}

/** Part of a strip, as a picture of its own. */
juce::Image stripPart (const juce::Image& strip, int x, int y, int size)
{
    // getClippedImage shares the strip's pixels; createCopy makes an image with pixels of its own.
    return strip.getClippedImage ({ x, y, size, size }).createCopy();
}
} // namespace

TEST (LookAndFeel, KnobDrawingsPickAndCropTheirFrames)
{
    struct Case
    {
        float position;
        int blueFrame, silverFrame;
    };
    // Each strip has frames 0 to 126, and these cases pin down the rounding. At 0.001, 126 × 0.001
    // = 0.126 gives blue frame 1 but silver frame 0. At 0.999, 125.874 gives blue 126 but silver
    // 125.
    const Case cases[] { { 0.0f, 0, 0 }, { 0.001f, 1, 0 }, { 0.5f, 63, 63 }, { 0.999f, 126, 125 }, { 1.0f, 126, 126 } };

    AltLookAndFeel alt;
    AltLookAndFeel_transparentButton silver;
    juce::Slider slider;
    const auto blueStrip = EditorResources::blueKnobStrip(), silverStrip = EditorResources::silverKnobStrip();
    // A 70 × 8890 strip is one column of 127 frames, each 70 × 70, with frame n starting at y =
    // 70n.
    ASSERT_EQ (blueStrip.getBounds(), juce::Rectangle<int> (70, 8890));
    ASSERT_EQ (silverStrip.getBounds(), juce::Rectangle<int> (70, 8890));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        // The blue knob: the frame's 60 x 60 centre (drawn 1:1 here, so it must match pixel for pixel).
        const auto blue = drawKnob (alt, slider, 60, c.position);
        // A gap of at most 1 allows for rounding in the drawing.
        EXPECT_LE (largestDifference (blue, stripPart (blueStrip, 5, 70 * c.blueFrame + 5, 60)), 1);
        const auto neighbour = c.blueFrame == 0 ? 1 : c.blueFrame - 1;
        // The neighbouring frame (frame 1 when the expected one is 0) must differ by more than 16,
        // so a match with the wrong frame cannot pass.
        EXPECT_GT (largestDifference (blue, stripPart (blueStrip, 5, 70 * neighbour + 5, 60)), 16);

        // The silver knob: the whole 70 x 70 frame.
        const auto whole = drawKnob (silver, slider, 70, c.position);
        EXPECT_LE (largestDifference (whole, stripPart (silverStrip, 0, 70 * c.silverFrame, 70)), 1);
        const auto other = c.silverFrame == 0 ? 2 : c.silverFrame - 2;
        // Here the frame compared against lies two away, or is frame 2 when the expected one is 0.
        EXPECT_GT (largestDifference (whole, stripPart (silverStrip, 0, 70 * other, 70)), 16);
    }
}

TEST (LookAndFeel, LockWidthPropertyPicksTheGreyStrip)
{
    struct Case
    {
        juce::var property;
        bool grey;
    };
    // A missing property and 0 keep the blue strip; 1 and 2 both give grey.
    const Case cases[] { { juce::var(), false }, { 0, false }, { 1, true }, { 2, true } };
    AltLookAndFeel alt;
    // Both pictures come from the last frame, 126, because the knob is drawn at 1.0.
    const auto grey = stripPart (EditorResources::greyKnobStrip(), 5, 70 * 126 + 5, 60);
    const auto blue = stripPart (EditorResources::blueKnobStrip(), 5, 70 * 126 + 5, 60);
    // The two pictures must differ clearly, or the checks below could not tell them apart.
    ASSERT_GT (largestDifference (grey, blue), 16);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.property.toString());
        // A new slider for each case, so no property is left over from the case before.
        juce::Slider slider;
        if (! c.property.isVoid())
            slider.getProperties().set ("lockWidth", c.property);
        const auto drawn = drawKnob (alt, slider, 60, 1.0f);
        EXPECT_LE (largestDifference (drawn, c.grey ? grey : blue), 1);
    }
}

TEST (LookAndFeel, ToggledButtonGetsARedFrameEvenWithoutABody)
{
    struct Case
    {
        int width, height;
        bool toggled;
    };
    // 1 × 20 and 20 × 1 leave no room for a body, yet the corner must still show the frame.
    const Case cases[] { { 1, 20, true }, { 20, 1, true }, { 30, 20, true }, { 30, 20, false } };
    AltLookAndFeel alt;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + (c.toggled ? " on" : " off"));
        juce::TextButton button;
        button.setSize (c.width, c.height);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, c.width, c.height, true);
        juce::Graphics g (image);
        alt.drawButtonBackground (g, button, juce::Colours::black, false, false);

        const auto corner = image.getPixelAt (0, 0);
        if (c.toggled)
        {
            EXPECT_GT (corner.getRed(), 200);
            EXPECT_LT (corner.getGreen(), 40);
            EXPECT_NEAR (corner.getFloatAlpha(), 0.9f, 0.02f);
        }
        else
        {
            EXPECT_LT (corner.getRed(), 200); // no red frame; the white outline is rounded away at the corner
        }
        // Inner points are checked only when both sides are larger than 2 pixels.
        if (c.width > 2 && c.height > 2)
        {
            // The body: dark inside; untoggled, a white outline along the top edge (the red frame covers it).
            if (! c.toggled)
            {
                EXPECT_GT (image.getPixelAt (c.width / 2, 0).getBrightness(), 0.5f);
            }
            // The centre stays dark whether the button is toggled or not.
            EXPECT_LT (image.getPixelAt (c.width / 2, c.height / 2).getBrightness(), 0.3f);
        }
    }
}

TEST (LookAndFeel, RobotoOnlyForTheDefaultSansSerifName)
{
    AltLookAndFeel alt;
    // A font with no name given carries the default sans-serif name, and for that name the
    // look-and-feel returns Roboto.
    const auto roboto = alt.getTypefaceForFont (juce::Font (14.0f));
    ASSERT_NE (roboto, nullptr);
    EXPECT_EQ (roboto->getName(), "Roboto");

    // Any installed typeface name works here; the test needs at least one.
    const auto systemName = juce::Font::findAllTypefaceNames();
    ASSERT_FALSE (systemName.isEmpty());
    const auto named = juce::Font (systemName[0], 14.0f, juce::Font::plain);
    // A font with an explicit name is passed through to the system typeface of that name.
    const auto system = alt.getTypefaceForFont (named);
    ASSERT_NE (system, nullptr);
    EXPECT_EQ (system->getName(), systemName[0]);
}

TEST (LookAndFeel, FontsAndColours)
{
    AltLookAndFeel alt;
    juce::TextButton button;
    juce::ComboBox box;
    // The font is 14 high whatever height the button asks for (40 here).
    EXPECT_EQ (alt.getTextButtonFont (button, 40).getHeight(), 14.0f);
    EXPECT_EQ (alt.getComboBoxFont (box).getHeight(), 14.0f);
    EXPECT_EQ (alt.findColour (juce::ComboBox::outlineColourId), juce::Colour (0xfff5f5f5));
    EXPECT_EQ (alt.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xff64c3d6));
    EXPECT_EQ (alt.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffffffff));
}

TEST (LookAndFeel, OneSharedDefaultWhileAnyEditorLives)
{
    // Precondition: no earlier test left a Quillory default behind.
    ASSERT_EQ (dynamic_cast<QuilloryLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    // The processor alone makes none.
    VellicorAudioProcessor processor;
    EXPECT_EQ (dynamic_cast<QuilloryLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    auto first = std::make_unique<VellicorAudioProcessorEditor> (processor);
    auto second = std::make_unique<VellicorAudioProcessorEditor> (processor);
    QuilloryLookAndFeel* shared = first->sharedLookAndFeel;
    ASSERT_NE (shared, nullptr);
    // The second editor gets the first editor's instance rather than a new one.
    EXPECT_EQ (second->sharedLookAndFeel.operator QuilloryLookAndFeel*(), shared);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    // One reference for each live editor.
    EXPECT_EQ (first->sharedLookAndFeel.getReferenceCount(), 2);

    first.reset();
    // The default outlives the first editor because the second one still holds a reference.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    second.reset();
    // Once the last editor is gone, the default is no longer a Quillory instance.
    EXPECT_EQ (dynamic_cast<QuilloryLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    // A later editor makes a new one.
    VellicorAudioProcessorEditor third (processor);
    EXPECT_NE (dynamic_cast<QuilloryLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST (LookAndFeel, TwoEditorsShareItAndCloseInEitherOrder)
{
    using Quillory = QuilloryLookAndFeel;
    // Each closing order runs on a fresh pair of windows.
    for (const bool firstGoesFirst : { true, false })
    {
        SCOPED_TRACE (firstGoesFirst ? "first closed first" : "second closed first");
        auto a = std::make_unique<EditorWindow>();
        auto b = std::make_unique<EditorWindow>();
        Quillory* shared = a->editor->sharedLookAndFeel;
        EXPECT_EQ (&a->editor->sliderAngle.getLookAndFeel(), shared);
        EXPECT_EQ (&b->editor->optionsPanel.inputConfigBox.getLookAndFeel(), shared);
        // The Gain knob keeps the editor's own transparent look-and-feel, not the shared one.
        EXPECT_EQ (&b->editor->sliderGain.getLookAndFeel(), &b->editor->transparentLookAndFeel);

        (firstGoesFirst ? a : b).reset();
        // Lets messages queued by the closed editor run before the survivor is used.
        pumpMessages (60);
        auto& survivor = firstGoesFirst ? b : a;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
        // Repainting and switching skins use the shared look-and-feel after the other editor is
        // gone; one click from the default skin gives skin 1.
        survivor->editor->repaint();
        survivor->click (centreOf (survivor->editor->buttonSwitchGUI, *survivor->editor));
        EXPECT_EQ (survivor->editor->currentSkin, 1);
        pumpMessages (60);

        survivor.reset();
        EXPECT_EQ (dynamic_cast<Quillory*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }
}
