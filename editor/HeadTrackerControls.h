#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VellicorAudioProcessor;

/**
    The OSC head tracker's row of the options panel: On, the port, "Accept from the network", invert ticks for yaw,
    pitch and roll, Recentre, and the receiver's status line. Every change goes through the processor's
    setHeadTrackerSettings (the receiver's own thread binds the port; nothing here waits for it); refresh() brings
    the controls and the status in line with the processor (the panel's timer calls it).

    The port field takes 1..65535 on Return or when it loses focus; anything else puts the current port back.
    [message thread] Everything.
*/
class HeadTrackerControls : public juce::Component
{
public:
    /** processorToUse must not be null; it outlives the controls. */
    explicit HeadTrackerControls (VellicorAudioProcessor* processorToUse);
    ~HeadTrackerControls() override;

    void refresh();
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ToggleButton onButton { "OSC head tracker" };
    juce::Label portLabel;
    juce::TextEditor portField;
    juce::ToggleButton networkButton { "Accept from the network" };
    juce::Label invertLabel;
    juce::ToggleButton invertYaw { "Yaw" }, invertPitch { "Pitch" }, invertRoll { "Roll" };
    juce::TextButton recentreButton { "Recentre" };
    juce::Label statusLabel;

private:
    void store();
    void takePort();
    void refreshSoon();

    VellicorAudioProcessor* processor;
    std::unique_ptr<juce::LookAndFeel_V4> tickLook;
};
