#pragma once

#include "editor/AltLookAndFeel.h"
#include "editor/DragAndDrop.h"
#include "editor/HeadTrackerControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VellicorAudioProcessor;

/**
    The options panel: a 500 x 380 overlay over the whole editor with the input layout, bass boost and HRIR EQ choices, the
    OSC head tracker's controls (HeadTrackerControls), the SOFA drop zone and a Clear button that returns to the built-in HRIR. An invisible button under every other child
    covers the panel, so a click anywhere else hides it.

    Its choices go through the processor's actions (setInputLayout, setBassBoost, setLfeMode, clearSofa); the audio thread picks
    them up at its next block. A 1000 ms timer, running while the panel exists, brings its controls in
    line with changes made elsewhere (restored state, a new host channel count).

    Combo-box items: inputConfigBox has ids 1..10 (separators after ids 1, 2 and 6); bassBoostBox ids 1..4;
    hrirEqBox ids 1 (Off) and 2 (Diffuse-field), the HrirEq number plus one. lfeBox ids 1..3,
    the LFE choice plus one.
    [message thread] Everything.
*/
class OptionGUI : public juce::Component, public juce::Timer, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    /** Layout selected by each item index of inputConfigBox (separators not counted), and the way back. */
    static constexpr int layoutForItem[10] { 0, 1, 2, 3, 4, 8, 5, 6, 7, 9 };
    static constexpr int itemForLayout[10] { 0, 1, 2, 3, 4, 6, 7, 8, 5, 9 };

    /** processorToUse must not be null; it outlives the panel. */
    explicit OptionGUI (VellicorAudioProcessor* processorToUse);
    ~OptionGUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    /** Enables the layouts the host's input channel count allows and selects the processor's current one. */
    void updateInputChoices();

    VellicorAudioProcessor* processor;
    AltLookAndFeel_transparentButton transparentLookAndFeel;
    juce::TextButton closeButton;
    juce::ComboBox inputConfigBox;
    juce::Label label_InputConfig;
    juce::Label label_BassBoost;
    juce::ComboBox bassBoostBox;
    juce::Label label_HrirEq;
    juce::ComboBox hrirEqBox;
    juce::Label label_Lfe;
    juce::ComboBox lfeBox;
    HeadTrackerControls headTracker;
    DragAndDrop dragAndDrop;
    juce::TextButton textButtonClear;
};
