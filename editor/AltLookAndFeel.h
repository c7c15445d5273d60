#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The plug-in's look-and-feel: its colours, Roboto Regular for the default sans-serif typeface, a rounded button
    with a white outline, a flat black combo box, and knobs drawn from the blue film strip (the grey one while the
    slider's "lockWidth" property is non-zero).

    Knob strips hold 127 frames of 70 x 70; this class picks frame ceil(position x 126) and shows its 60 x 60 centre
    (the 5-pixel margin cropped).

    [message thread] All drawing. Holds no data of its own.
*/
class AltLookAndFeel : public juce::LookAndFeel_V3
{
public:
    static constexpr int stripFrames = 127;
    static constexpr int stripFrameSize = 70;

    AltLookAndFeel();

    /** Roboto Regular (embedded) for the default sans-serif name; the system typeface for any other name. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** Plain, height 14, for every button. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    /** Plain, height 14, for every combo box. */
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** Strip frame for a proportional position, rounded up (this class) or down (the silver knob); positions
        outside 0..1 are held to the first or last frame, so a frame never lies outside its strip. */
    static int frameRoundedUp (float sliderPosProportional) noexcept;
    static int frameRoundedDown (float sliderPosProportional) noexcept;
};

/**
    For controls that lie invisibly over the skin or use the silver knob: draws no button background, and draws
    knobs from the silver strip, frame floor(position x 126), whole (70 x 70). Everything else is AltLookAndFeel's.
    Held by value by each component that uses it, which deletes its children first.

    [message thread]
*/
class AltLookAndFeel_transparentButton : public AltLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};
