#pragma once

#include "editor/AltLookAndFeel.h"
#include "editor/KnobSlider.h"
#include "editor/OptionGUI.h"
#include "editor/QuilloryLookAndFeel.h"
#include "editor/Spat.h"
#include "editor/WelcomeGUI.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VellicorAudioProcessor;

/**
    The Width padlock: its 10 x 13 picture drawn where the skin expects it (pictureOffset inside the button), in a hit
    area large enough to click without aiming. Toggles on click; open picture 85 % opaque, 100 % under the mouse,
    closed picture while on.
    [message thread]
*/
class PadlockButton : public juce::Button
{
public:
    static constexpr int pictureOffsetX = 3, pictureOffsetY = 8;

    PadlockButton();
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Image openPicture, closedPicture;
};

/**
    The plug-in window, a fixed 500 x 380: the skin picture, the Angle, Width and Gain knobs, the spat view, the gear
    that opens the options panel, the Width lock, and two invisible buttons over the skin (the header logo opens the
    welcome panel, the bottom-right emblem steps through the five skins).

    Every control writes straight into the processor; changes made elsewhere (host automation, restored state) are
    picked up by a 50 ms timer that polls the processor's guiNeedsUpdate flag.

    Knob <-> parameter: the mappings of processor/Parameters.h (degrees, percent, dB); the Gain knob is skewed so
    that 0 dB sits mid-travel. A value typed into a knob's box (after a double-click) is read as ParameterText reads
    a host's text, in the knob's unit and range, to the knob's step.

    Every control has a tooltip (what it does, its range); the tooltip window is the editor's last child.

    [message thread] Everything.
*/
class VellicorAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer,
                                     public juce::Slider::Listener,
                                     public juce::Button::Listener
{
public:
    static constexpr int numSkins = 5;
    static constexpr int timerPeriodMs = 50;

    explicit VellicorAudioProcessorEditor (VellicorAudioProcessor& processorToEdit);
    ~VellicorAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    /** Brings every control in line with the processor, then lowers its guiNeedsUpdate. */
    void updateFromProcessor();

    VellicorAudioProcessor& audioProcessor;

    // Declared in reverse order of destruction: the panels go first, then the other children, the picture, and
    // last the look-and-feels that they use (the shared default after everything else).
    juce::SharedResourcePointer<QuilloryLookAndFeel> sharedLookAndFeel;
    AltLookAndFeel_transparentButton transparentLookAndFeel;
    juce::Image background;
    PadlockButton buttonLockWidth;
    juce::TextButton buttonSwitchGUI;
    juce::TextButton buttonWelcome;
    juce::ImageButton engrenage;
    KnobSlider sliderGain;
    KnobSlider sliderWidth;
    Spat spat;
    KnobSlider sliderAngle;
    WelcomeGUI welcomePanel;
    OptionGUI optionsPanel;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };

    int currentSkin = 0;
    int lastLockWidth = -1;

private:
    int parameterIndexOf (const juce::Slider*) const;
    void showSkin (int index);
    void applyLockWidth (int lock);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellicorAudioProcessorEditor)
};
