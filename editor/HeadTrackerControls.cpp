/*
 * Builds the head-tracker row and keeps it in step with the processor in both directions. A tick
 * or a port edit reads the processor's current settings, changes its own fields and writes them
 * back with setHeadTrackerSettings. It then schedules refresh 150 ms later, which copies the
 * settings and status text back into the controls without sending notifications, so the rewrite
 * cannot trigger another store. All five ticks share one LookAndFeel_V4 owned here, which the
 * destructor detaches.
 */
#include "editor/HeadTrackerControls.h"

#include "processor/PluginProcessor.h"

namespace
{
const juce::Colour textColour (0xfffcfcfc);

// The button only points at look; it does not own it, so the owner must outlive the button or
// detach it first.
void setUpTick (juce::ToggleButton& button, juce::LookAndFeel& look, const char* tooltip)
{
    button.setColour (juce::ToggleButton::textColourId, textColour);
    button.setColour (juce::ToggleButton::tickColourId, textColour);
    button.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff9a9a9a));
    button.setLookAndFeel (&look);
    button.setTooltip (tooltip);
}

void setUpLabel (juce::Label& label, const juce::String& text, float height)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (height, juce::Font::plain));
    label.setColour (juce::Label::textColourId, textColour);
    label.setJustificationType (juce::Justification::centredLeft);
    // An empty border lets the text start at the label's left edge, in line with the fixed layout
    // in resized.
    label.setBorderSize ({});
}
} // namespace

// tickLook is declared after the buttons, so it is built after them; the buttons get the pointer
// only in the body below.
HeadTrackerControls::HeadTrackerControls (VellicorAudioProcessor* processorToUse)
    : processor (processorToUse), tickLook (std::make_unique<juce::LookAndFeel_V4>())
{
    jassert (processor != nullptr);

    setUpTick (onButton, *tickLook, "Follow a head tracker that sends OSC over UDP (/ypr yaw pitch roll in degrees, "
                                    "/yaw, /pitch, /roll, /quaternion w x y z). While on, Yaw, Pitch and Roll are not used.");
    setUpTick (networkButton, *tickLook, "Listen on every network interface (a phone on Wi-Fi needs this); "
                                         "otherwise only programs on this computer (127.0.0.1) can send.");
    setUpTick (invertYaw, *tickLook, "Flip the sign of the tracker's yaw (trackers disagree on signs).");
    setUpTick (invertPitch, *tickLook, "Flip the sign of the tracker's pitch.");
    setUpTick (invertRoll, *tickLook, "Flip the sign of the tracker's roll.");
    for (auto* tick : { &onButton, &networkButton, &invertYaw, &invertPitch, &invertRoll })
    {
        // Any tick writes all five tick states at once through store.
        tick->onClick = [this] { store(); };
        addAndMakeVisible (*tick);
    }

    setUpLabel (portLabel, "Port", 14.0f);
    addAndMakeVisible (portLabel);
    // The filter takes only digits and at most five of them, so "70000" can be typed but takePort
    // rejects it.
    portField.setInputRestrictions (5, "0123456789");
    portField.setJustification (juce::Justification::centred);
    portField.setTooltip ("UDP port the tracker sends to (default 9000).");
    portField.onReturnKey = [this] { takePort(); };
    portField.onFocusLost = [this] { takePort(); };
    portField.onEscapeKey = [this] { refresh(); };
    addAndMakeVisible (portField);

    setUpLabel (invertLabel, "Invert", 14.0f);
    addAndMakeVisible (invertLabel);

    recentreButton.setTooltip ("Make the direction you are facing now the front.");
    recentreButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
    recentreButton.setColour (juce::TextButton::textColourOffId, textColour);
    // Recentre goes straight to the processor and schedules no refresh.
    recentreButton.onClick = [this] { processor->recentreHeadTracker(); };
    addAndMakeVisible (recentreButton);

    setUpLabel (statusLabel, {}, 13.0f);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffb9ac9a));
    addAndMakeVisible (statusLabel);

    refresh();
}

// tickLook is destroyed before the buttons, because members die in reverse order, so each button
// must drop its pointer here first.
HeadTrackerControls::~HeadTrackerControls()
{
    for (auto* tick : { &onButton, &networkButton, &invertYaw, &invertPitch, &invertRoll })
        tick->setLookAndFeel (nullptr);
}

void HeadTrackerControls::refresh()
{
    const auto settings = processor->headTrackerSettings();
    // dontSendNotification keeps onClick from firing, so a refresh never calls store.
    onButton.setToggleState (settings.on, juce::dontSendNotification);
    networkButton.setToggleState (settings.acceptFromNetwork, juce::dontSendNotification);
    invertYaw.setToggleState (settings.inverts.yaw, juce::dontSendNotification);
    invertPitch.setToggleState (settings.inverts.pitch, juce::dontSendNotification);
    invertRoll.setToggleState (settings.inverts.roll, juce::dontSendNotification);
    recentreButton.setEnabled (settings.on);
    // The field is left alone while it has focus, so a periodic refresh cannot wipe out a port the
    // user is still typing.
    if (! portField.hasKeyboardFocus (true))
        portField.setText (juce::String (settings.port), juce::dontSendNotification);
    statusLabel.setText (processor->headTrackerStatus(), juce::dontSendNotification);
}

void HeadTrackerControls::store()
{
    // Starting from the processor's settings keeps the port and any field not set on this path
    // unchanged.
    auto settings = processor->headTrackerSettings();
    settings.on = onButton.getToggleState();
    settings.acceptFromNetwork = networkButton.getToggleState();
    settings.inverts = { invertYaw.getToggleState(), invertPitch.getToggleState(), invertRoll.getToggleState() };
    processor->setHeadTrackerSettings (settings);
    // The button is enabled at once instead of waiting for the delayed refresh.
    recentreButton.setEnabled (settings.on);
    refreshSoon();
}

void HeadTrackerControls::takePort()
{
    // Text that is not a number, or an empty field, reads as 0 and fails the range check below.
    const int port = portField.getText().getIntValue();
    auto settings = processor->headTrackerSettings();
    // An unchanged port makes no call to setHeadTrackerSettings.
    if (port >= 1 && port <= 65535 && port != settings.port)
    {
        settings.port = port;
        processor->setHeadTrackerSettings (settings);
    }
    // The field is rewritten from the processor either way, so a rejected "0" shows the current
    // port again.
    portField.setText (juce::String (processor->headTrackerSettings().port), juce::dontSendNotification);
    refreshSoon();
}

void HeadTrackerControls::refreshSoon()
{
    // The receiver binds on its own thread: show its answer shortly after.
    juce::Component::SafePointer<HeadTrackerControls> self (this);
    // If the controls are deleted within the 150 ms, the SafePointer is null and the callback does
    // nothing.
    juce::Timer::callAfterDelay (150, [self] {
        if (self != nullptr)
            self->refresh();
    });
}

void HeadTrackerControls::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xba000000));
}

void HeadTrackerControls::resized()
{
    // Fixed pixel positions that ignore the component's size: rows at y 1, 21 and 41, and the
    // status line at 61.
    onButton.setBounds (18, 1, 150, 20);
    portLabel.setBounds (214, 1, 30, 20);
    portField.setBounds (246, 2, 60, 18);
    invertLabel.setBounds (22, 21, 44, 20);
    invertYaw.setBounds (64, 21, 52, 20);
    invertPitch.setBounds (116, 21, 60, 20);
    invertRoll.setBounds (176, 21, 52, 20);
    recentreButton.setBounds (232, 22, 74, 19);
    networkButton.setBounds (18, 41, 200, 20);
    statusLabel.setBounds (22, 61, 300, 15);
}
