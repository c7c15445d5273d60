/*
 * Builds the plug-in window and links its controls to the processor. Knobs are configured through
 * setUpKnob; their moves reach sliderValueChanged, which writes normalised values, and drags are
 * wrapped in host change gestures. The 50 ms timer calls updateFromProcessor only while the
 * processor's guiNeedsUpdate is raised, and lets the spat view follow the head on every tick.
 * currentSkin and lastLockWidth mirror the processor so that updateFromProcessor touches the skin
 * and the lock only when the processor's value differs from them.
 */
#include "editor/PluginEditor.h"

#include "editor/EditorResources.h"
#include "processor/ParameterText.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// The tooltip first: the value box the framework makes below copies it. Range, unit and home value come from the
// parameter's mapping.
void setUpKnob (juce::Slider& knob, juce::Slider::Listener* listener, int parameter, const juce::String& tooltip,
                std::optional<double> (*valueIn) (const juce::String&))
{
    knob.setTooltip (tooltip);
    // Text that does not parse yields no value and the knob keeps its current one; the lambda
    // lives in the knob it captures, so the reference outlives no knob.
    knob.valueFromTextFunction = [&knob, valueIn] (const juce::String& text) { return valueIn (text).value_or (knob.getValue()); };
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // Box below the knob, 40 x 15, not read-only, so typed values are accepted.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 40, 15);
    knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd7d7d7));
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff92928d));
    knob.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0x3affffff));
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xffb3b1ad));
    knob.addListener (listener);

    const auto& info = Parameters::info[parameter];
    // A step of 1 snaps drags and typed values to whole display units.
    knob.setRange (info.displayMinimum, info.displayMaximum, 1.0);
    // Read as UTF-8 so a non-ASCII unit symbol displays correctly.
    knob.setTextValueSuffix (juce::String (juce::CharPointer_UTF8 (info.unit)));
    // Double-click returns the knob to the parameter's default, converted to display units.
    knob.setDoubleClickReturnValue (true, Parameters::toDisplay (parameter, info.defaultValue));
}
} // namespace

PadlockButton::PadlockButton()
    : juce::Button ("buttonLockWidth"), openPicture (EditorResources::padlockOpen()),
      closedPicture (EditorResources::padlockClosed())
{
    // Each click flips the toggle state that buttonClicked reads.
    setClickingTogglesState (true);
}

void PadlockButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Shows the closed picture while pressed too, so the result is visible before release.
    const auto closed = shouldDrawButtonAsDown || getToggleState();
    // The open picture is drawn at 0.85 opacity until hovered; the closed one is always at 1.
    g.setOpacity (closed || shouldDrawButtonAsHighlighted ? 1.0f : 0.85f);
    g.drawImageAt (closed ? closedPicture : openPicture, pictureOffsetX, pictureOffsetY);
}

VellicorAudioProcessorEditor::VellicorAudioProcessorEditor (VellicorAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (&processorToEdit), audioProcessor (processorToEdit), spat (processorToEdit),
      optionsPanel (&processorToEdit)
{
    setUpKnob (sliderAngle, this, Parameters::angle,
               "Angle: the direction the sources face, 0 to 360 degrees, clockwise (0 = front, 90 = right, "
               "180 = behind, 270 = left). Drag, or double-click the value to type one.",
               ParameterText::angleDegreesIn);
    sliderAngle.setName ("sliderAngle");
    addAndMakeVisible (sliderAngle);

    spat.setName ("spat");
    spat.setTooltip ("Click or drag to set Angle (the direction from the centre, clockwise, 90 = right) and Width "
                     "(the centre is 100 %, the rim 0 %).");
    addAndMakeVisible (spat);

    setUpKnob (sliderWidth, this, Parameters::width,
               "Width: how far the loudspeakers spread around the listener, 0 to 100 % (100 % = every loudspeaker "
               "at its own place, 0 % = all at the Angle). Drag, or double-click the value to type one.",
               ParameterText::widthPercentIn);
    sliderWidth.setName ("sliderWidth");
    addAndMakeVisible (sliderWidth);

    setUpKnob (sliderGain, this, Parameters::gain,
               "Gain: output level, -90 to +10 dB (0 dB by default). Drag, or double-click the value to type one.",
               ParameterText::gainDecibelsIn);
    sliderGain.setName ("sliderGain");
    // With the -90..+10 dB range of the tooltip, 0 dB is 0.9 of the range, and 0.9 to the power
    // 6.5 is about 0.50 of the travel.
    sliderGain.setSkewFactor (6.5);
    addAndMakeVisible (sliderGain);

    const auto gear = EditorResources::gear();
    engrenage.setName ("engrenage");
    engrenage.setTooltip ("Options: input channel layout, bass boost and the HRIR set (SOFA file).");
    // The gear image is rescaled to the button keeping its proportions, at opacity 0.85 normally,
    // 1.0 under the mouse and 0.5 while pressed.
    engrenage.setImages (false, true, true, gear, 0.85f, {}, gear, 1.0f, {}, gear, 0.5f, {}, 0.0f);
    engrenage.addListener (this);
    addAndMakeVisible (engrenage);

    buttonWelcome.setName ("buttonWelcome");
    buttonWelcome.setTooltip ("About Orvalinth");
    // No text: the skin's header logo is the visible part, and the transparent look-and-feel set
    // below draws nothing of the button.
    buttonWelcome.setButtonText ({});
    buttonWelcome.addListener (this);
    addAndMakeVisible (buttonWelcome);

    buttonSwitchGUI.setName ("buttonSwitchGUI");
    buttonSwitchGUI.setTooltip ("Next skin (five in turn)");
    buttonSwitchGUI.setColour (juce::TextButton::textColourOnId, juce::Colour (0x00000000));
    buttonSwitchGUI.setColour (juce::TextButton::textColourOffId, juce::Colour (0x00000000));
    buttonSwitchGUI.addListener (this);
    addAndMakeVisible (buttonSwitchGUI);

    buttonLockWidth.setTooltip ("Lock Width: the Width knob and the view then change only Angle.");
    buttonLockWidth.addListener (this);
    addAndMakeVisible (buttonLockWidth);

    background = EditorResources::skin (0);
    setSize (500, 380);
    // Read from the processor so the first updateFromProcessor sees no skin change.
    currentSkin = audioProcessor.idxGUI.load();
    background = EditorResources::skin (currentSkin);

    optionsPanel.setName ("optionsPanel");
    // Added hidden; the gear and the logo button show them.
    addChildComponent (optionsPanel);
    welcomePanel.setName ("welcomePanel");
    addChildComponent (welcomePanel);
    addChildComponent (tooltipWindow);

    // These three are drawn by the transparent look-and-feel; the destructor detaches them before
    // it goes.
    buttonWelcome.setLookAndFeel (&transparentLookAndFeel);
    sliderGain.setLookAndFeel (&transparentLookAndFeel);
    buttonSwitchGUI.setLookAndFeel (&transparentLookAndFeel);
    // Matches neither 0 nor 1, so the first updateFromProcessor applies the processor's lock
    // state.
    lastLockWidth = -1;
    // Only Angle wraps around its ends when dragged; KnobSlider reads this property at each
    // mouse-down.
    sliderAngle.getProperties().set ("endless", 1);

    // Controls match the processor before the first paint, then the timer keeps them there.
    updateFromProcessor();
    startTimer (timerPeriodMs);
}

VellicorAudioProcessorEditor::~VellicorAudioProcessorEditor()
{
    stopTimer();
    buttonWelcome.setLookAndFeel (nullptr);
    sliderGain.setLookAndFeel (nullptr);
    buttonSwitchGUI.setLookAndFeel (nullptr);
}

void VellicorAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    // An opaque colour, so the skin is drawn at full opacity.
    g.setColour (juce::Colour (0xff000000));
    // The skin is scaled to 500 x 380 whatever its own pixel size.
    g.drawImage (background, 0, 0, 500, 380, 0, 0, background.getWidth(), background.getHeight());
}

void VellicorAudioProcessorEditor::resized()
{
    sliderAngle.setBounds (74, 87, 60, 77);
    spat.setBounds (183, 54, 300, 300);
    sliderWidth.setBounds (74, 165, 60, 77);
    sliderGain.setBounds (69, 255, 70, 87);
    engrenage.setBounds (461, 7, 18, 18);
    buttonWelcome.setBounds (0, 0, 192, 30);
    buttonSwitchGUI.setBounds (448, 336, 32, 32);
    // The picture stays at (131, 212); the hit area around it leaves the Width knob's rim to the knob.
    buttonLockWidth.setBounds (131 - PadlockButton::pictureOffsetX, 212 - PadlockButton::pictureOffsetY, 24, 28);
}

// -1 means the slider is not one of the three knobs; every caller then does nothing.
int VellicorAudioProcessorEditor::parameterIndexOf (const juce::Slider* slider) const
{
    if (slider == &sliderAngle)
        return VellicorAudioProcessor::angleParameter;
    if (slider == &sliderWidth)
        return VellicorAudioProcessor::widthParameter;
    if (slider == &sliderGain)
        return VellicorAudioProcessor::gainParameter;
    return -1;
}

void VellicorAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    const auto index = parameterIndexOf (slider);
    // Begin and end bracket a drag so a host records it as one automation gesture.
    if (index >= 0)
        audioProcessor.beginParameterChangeGesture (index);
}

void VellicorAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    const auto index = parameterIndexOf (slider);
    if (index >= 0)
        audioProcessor.endParameterChangeGesture (index);
}

void VellicorAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    const auto index = parameterIndexOf (slider);
    // fromDisplay turns the knob's degrees, percent or dB into the normalised value the processor
    // takes.
    if (index >= 0)
        audioProcessor.setParameterNotifyingHost (index, Parameters::fromDisplay (index, slider->getValue()));
}

void VellicorAudioProcessorEditor::timerCallback()
{
    if (audioProcessor.guiNeedsUpdate.load())
        updateFromProcessor();

    // A tracker moves the head without raising guiNeedsUpdate.
    spat.followHead();
}

void VellicorAudioProcessorEditor::showSkin (int index)
{
    background = EditorResources::skin (index);
    repaint();
}

void VellicorAudioProcessorEditor::applyLockWidth (int lock)
{
    sliderWidth.getProperties().set ("lockWidth", lock);
    // Width is disabled while locked, so the knob cannot be dragged.
    sliderWidth.setEnabled (lock != 1);
    repaint();
}

void VellicorAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &engrenage)
    {
        if (! optionsPanel.isVisible())
        {
            optionsPanel.setVisible (true);
            // Refreshed on opening so the choices match the host's channel count now, not after
            // the panel's next one-second tick.
            optionsPanel.updateInputChoices();
        }
        else
        {
            optionsPanel.setVisible (false);
        }
    }
    else if (button == &buttonWelcome)
    {
        welcomePanel.setVisible (! welcomePanel.isVisible());
    }
    else if (button == &buttonSwitchGUI)
    {
        // Steps 0, 1, 2, 3, 4 and back to 0; any stored value above 3 also wraps to 0.
        const auto next = currentSkin <= numSkins - 2 ? currentSkin + 1 : 0;
        currentSkin = next;
        // Stored on the processor so its state and any later editor show the same skin.
        audioProcessor.idxGUI = next;
        showSkin (next);
    }
    else if (button == &buttonLockWidth)
    {
        const auto lock = buttonLockWidth.getToggleState() ? 1 : 0;
        // lastLockWidth follows the click, so the next updateFromProcessor finds no change and
        // leaves the button alone.
        lastLockWidth = lock;
        audioProcessor.lockWidth = lock;
        spat.widthLocked = lock != 0;
        applyLockWidth (lock);
    }
}

void VellicorAudioProcessorEditor::updateFromProcessor()
{
    // Lowered before reading, so that a change arriving during the update raises it again for the next tick.
    audioProcessor.guiNeedsUpdate = false;

    // Normalised values in 0..1.
    const auto a = audioProcessor.getParameter (VellicorAudioProcessor::angleParameter);
    const auto w = audioProcessor.getParameter (VellicorAudioProcessor::widthParameter);
    const auto g = audioProcessor.getParameter (VellicorAudioProcessor::gainParameter);

    const auto lock = audioProcessor.lockWidth.load();
    if (lock != lastLockWidth)
    {
        lastLockWidth = lock;
        spat.widthLocked = lock != 0;
        buttonLockWidth.setToggleState (lock != 0, juce::dontSendNotification);
        applyLockWidth (lock);
    }

    // Turns the clockwise bearing into a mathematical angle: a = 0 gives half pi (up), a = 0.25
    // gives 0 (right), the inverse of Spat's mouse mapping.
    const auto d = juce::MathConstants<float>::halfPi - juce::MathConstants<float>::twoPi * a;
    // Radius is 1 - w around the centre; e.g. a = 0.25, w = 0 gives padX 1, padY 0.5 (right edge),
    // while w = 1 puts the point at the centre (0.5, 0.5).
    spat.padX = (float) ((std::cos ((double) d) * (1.0 - (double) w) + 1.0) / 2.0);
    spat.padY = (float) ((1.0 - std::sin ((double) d) * (1.0 - (double) w)) / 2.0);
    spat.repaint();

    // dontSendNotification keeps these updates from reaching sliderValueChanged and writing the
    // values back.
    sliderAngle.setValue (Parameters::toDisplay (Parameters::angle, a), juce::dontSendNotification);
    sliderWidth.setValue (Parameters::toDisplay (Parameters::width, w), juce::dontSendNotification);
    sliderGain.setValue (Parameters::toDisplay (Parameters::gain, g), juce::dontSendNotification);

    const auto skin = audioProcessor.idxGUI.load();
    if (skin != currentSkin)
    {
        currentSkin = skin;
        showSkin (skin);
    }
}
