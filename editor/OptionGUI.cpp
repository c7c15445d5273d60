/*
 * Builds the options panel's children, fills its combo boxes and keeps them in step with the
 * processor. The constructor sets each caption, box and button up through the small helpers below,
 * then selects the processor's current values; a 1000 ms timer repeats that selection and
 * refreshes the head-tracker and drop-zone children. User choices arrive at comboBoxChanged and
 * buttonClicked, which call the processor's setters. The input box's item indexes are not layout
 * numbers: layoutForItem and itemForLayout translate between the two in both directions.
 */
#include "editor/OptionGUI.h"

#include "processor/PluginProcessor.h"

namespace
{
// Returns 0 for any index outside 0..9, so a -1 from an empty selection or an unknown layout lands
// on the first item; e.g. mapIndex (itemForLayout, 8) gives 5, and layoutForItem[5] gives 8 back.
int mapIndex (const int (&table)[10], int index) { return index >= 0 && index < 10 ? table[index] : 0; }

// The text goes through TRANS, so a loaded translation replaces it; captions cannot be edited.
void setUpCaption (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (TRANS (text), juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, juce::Colour (0xfffcfcfc));
}

/** A button connected on all four edges, with one colour for its body and one for its text, on and off. */
void setUpButton (juce::TextButton& button, juce::Button::Listener* listener, juce::Colour body, juce::Colour text)
{
    button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight | juce::Button::ConnectedOnTop
                              | juce::Button::ConnectedOnBottom);
    button.addListener (listener);
    button.setColour (juce::TextButton::buttonColourId, body);
    // The on colour equals the body colour, so a toggled state looks the same as an untoggled one.
    button.setColour (juce::TextButton::buttonOnColourId, body);
    button.setColour (juce::TextButton::textColourOnId, text);
    button.setColour (juce::TextButton::textColourOffId, text);
}

void setUpChoiceBox (juce::ComboBox& box, juce::ComboBox::Listener* listener)
{
    // Not editable, so only listed items can be chosen; with nothing selected the box shows empty
    // text.
    box.setEditableText (false);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setTextWhenNothingSelected ({});
    box.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    box.addListener (listener);
}
} // namespace

OptionGUI::OptionGUI (VellicorAudioProcessor* processorToUse)
    : processor (processorToUse), inputConfigBox ("presetList"), label_InputConfig ("label_InputConfig"),
      label_BassBoost ("label_BassBoost"), bassBoostBox ("presetList"), label_HrirEq ("label_HrirEq"),
      hrirEqBox ("presetList"), label_Lfe ("label_Lfe"), lfeBox ("presetList"), headTracker (processorToUse),
      dragAndDrop (processorToUse)
{
    // Checked only in debug builds; every other method dereferences processor without a test.
    jassert (processor != nullptr);

    closeButton.setName ("closeButton");
    // Transparent body and text, and the transparent look-and-feel set below, leave it invisible
    // but clickable; added first, so every later child sits above it and gets its own clicks.
    setUpButton (closeButton, this, juce::Colour (0x00ffffff), juce::Colour (0x00000000)); // all transparent
    addAndMakeVisible (closeButton);

    setUpChoiceBox (inputConfigBox, this);
    inputConfigBox.setTooltip ("Input channel config: the order of the input channels (mono, stereo, 5.1 or 7.1); "
                               "the host's channel count decides which are offered.");
    addAndMakeVisible (inputConfigBox);

    setUpCaption (label_InputConfig, "Input channel config", juce::Justification::centredLeft);
    addAndMakeVisible (label_InputConfig);
    setUpCaption (label_BassBoost, "Bass Boost", juce::Justification::centred);
    addAndMakeVisible (label_BassBoost);

    setUpChoiceBox (bassBoostBox, this);
    bassBoostBox.setTooltip ("Bass Boost: more low end in the output: off, +3, +6 or +9 dB.");
    addAndMakeVisible (bassBoostBox);

    setUpCaption (label_HrirEq, "HRIR EQ", juce::Justification::centred);
    addAndMakeVisible (label_HrirEq);
    setUpChoiceBox (hrirEqBox, this);
    hrirEqBox.setTooltip ("HRIR EQ for SOFA sets: Diffuse-field extends the bass, removes the colouration common "
                          "to all directions and matches the level of the built-in set; Off uses the file as it is.");
    hrirEqBox.addItem (TRANS ("Off"), 1);
    hrirEqBox.addItem (TRANS ("Diffuse-field"), 2);
    addAndMakeVisible (hrirEqBox);

    setUpCaption (label_Lfe, "LFE", juce::Justification::centredLeft);
    addAndMakeVisible (label_Lfe);
    setUpChoiceBox (lfeBox, this);
    lfeBox.setTooltip ("LFE: Monitor plays the LFE channel as a calibrated room does (low-passed at 120 Hz, +10 dB, "
                       "on both ears); Rear source renders it as a loudspeaker behind you; Off drops it.");
    // Ids are the choice index plus one, because the framework reserves id 0 for no selection.
    for (int item = 0; item < Parameters::lfeChoices; ++item)
        lfeBox.addItem (TRANS (Parameters::lfeNames[item]), item + 1);
    addAndMakeVisible (lfeBox);

    headTracker.setName ("headTracker");
    addAndMakeVisible (headTracker);

    dragAndDrop.setName ("dragAndDrop");
    addAndMakeVisible (dragAndDrop);

    textButtonClear.setName ("textButtonClear");
    textButtonClear.setButtonText (TRANS ("Clear"));
    textButtonClear.setTooltip ("Forget the SOFA file and use the built-in HRIR.");
    setUpButton (textButtonClear, this, juce::Colour (0xff000000), juce::Colour (0xfffcfcfc));
    addAndMakeVisible (textButtonClear);

    // setSize calls resized, which places every child.
    setSize (500, 380);
    closeButton.setLookAndFeel (&transparentLookAndFeel);

    // Ids 1..10 follow layoutForItem; the separators after ids 1, 2 and 6 mark where the enabled
    // prefix for 1, 2, 6 and 8 channels ends.
    for (int item = 0; item < 10; ++item)
    {
        inputConfigBox.addItem (TRANS (InputLayout::names[layoutForItem[item]]), item + 1);
        if (item == 0 || item == 1 || item == 5)
            inputConfigBox.addSeparator();
    }
    updateInputChoices();

    for (int item = 0; item < Parameters::bassBoostChoices; ++item)
        bassBoostBox.addItem (TRANS (Parameters::bassBoostNames[item]), item + 1);
    // This one asks for an asynchronous notification, so comboBoxChanged may later hand the same
    // index back to setBassBoost; the two boxes below use dontSendNotification and never call
    // back.
    bassBoostBox.setSelectedItemIndex (processor->bassBoostIndex.load(), juce::sendNotificationAsync);
    // A stored value outside 0..1 gives an id with no item, and the box then shows its empty text.
    hrirEqBox.setSelectedId (processor->hrirEq.load() + 1, juce::dontSendNotification);
    lfeBox.setSelectedId (processor->lfeMode.load() + 1, juce::dontSendNotification);

    startTimer (1000);
}

OptionGUI::~OptionGUI()
{
    // Stops the ticks before the children the callback touches are destroyed.
    stopTimer();
    closeButton.setLookAndFeel (nullptr);
}

void OptionGUI::paint (juce::Graphics& g)
{
    // A dark translucent band behind the captions and choice boxes (x 172..500, y 30..130).
    g.setColour (juce::Colour (0xba000000));
    g.fillRect (172, 30, 328, 100);
    // One-pixel divider at x 172, running 350 px from y 30 to the panel's bottom at 380.
    g.setColour (juce::Colour (0xffb9ac9a));
    g.fillRect (172, 30, 1, 350);
}

void OptionGUI::resized()
{
    // Covers the whole panel; the children laid out after it are on top, so only clicks that miss
    // them close the panel.
    closeButton.setBounds (0, 0, 500, 380);
    inputConfigBox.setBounds (196, 65, 173, 19);
    label_InputConfig.setBounds (213, 35, 142, 24);
    label_BassBoost.setBounds (403, 35, 74, 24);
    bassBoostBox.setBounds (399, 65, 82, 19);
    label_HrirEq.setBounds (399, 86, 82, 18);
    hrirEqBox.setBounds (386, 106, 108, 19);
    label_Lfe.setBounds (213, 86, 142, 18);
    lfeBox.setBounds (196, 106, 173, 19);
    // Head-tracker controls fill y 130..208 and the drop zone y 208..380, both right of the
    // divider.
    headTracker.setBounds (173, 130, 327, 78);
    dragAndDrop.setBounds (173, 208, 327, 172);
    // Sits over the drop zone's lower part; it was added after the drop zone, so it takes clicks
    // there.
    textButtonClear.setBounds (310, 350, 47, 22);
}

void OptionGUI::timerCallback()
{
    updateInputChoices();
    bassBoostBox.setSelectedItemIndex (processor->bassBoostIndex.load(), juce::sendNotificationAsync);
    hrirEqBox.setSelectedId (processor->hrirEq.load() + 1, juce::dontSendNotification);
    lfeBox.setSelectedId (processor->lfeMode.load() + 1, juce::dontSendNotification);
    headTracker.refresh();
    dragAndDrop.updateText();
}

void OptionGUI::updateInputChoices()
{
    const auto channels = processor->getTotalNumInputChannels();

    // Everything is disabled first, so a channel count other than 1, 2, 6 or 8 leaves no item
    // enabled.
    for (int id = 1; id <= 10; ++id)
        inputConfigBox.setItemEnabled (id, false);

    // Enables a prefix of ids: e.g. 6 channels enables ids 1..6 (mono, stereo and the 5.1 orders),
    // 8 channels all ten.
    const auto enabledItems = channels == 1 ? 1 : channels == 2 ? 2 : channels == 6 ? 6 : channels == 8 ? 10 : 0;
    for (int id = 1; id <= enabledItems; ++id)
        inputConfigBox.setItemEnabled (id, true);

    // Before any layout has been chosen (hosts that detect it at their first block) the first item is shown without
    // being reported as a choice: the panel's own refresh must not pick a layout for the user.
    const auto layout = processor->inputConfig.load();
    // Example: layout 8 maps to item index 5, which is id 6.
    inputConfigBox.setSelectedItemIndex (mapIndex (itemForLayout, layout),
                                         InputLayout::isValid (layout) ? juce::sendNotificationAsync : juce::dontSendNotification);
}

void OptionGUI::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &inputConfigBox)
    {
        // An empty selection gives index -1, which mapIndex turns into layout 0.
        processor->setInputLayout (mapIndex (layoutForItem, inputConfigBox.getSelectedItemIndex()));
    }
    else if (box == &bassBoostBox)
    {
        // The item index is the bass-boost choice itself, so it is passed unchanged.
        processor->setBassBoost (bassBoostBox.getSelectedItemIndex());
    }
    else if (box == &hrirEqBox && hrirEqBox.getSelectedId() - 1 != processor->hrirEq.load())
    {
        // Reached only when the id differs from the processor's value, so reselecting the current
        // choice does nothing; the drop zone's text is refreshed at once instead of at the next
        // tick.
        processor->setHrirEq (hrirEqBox.getSelectedId() - 1);
        dragAndDrop.updateText();
    }
    else if (box == &lfeBox && lfeBox.getSelectedId() > 0)
    {
        // Id 0 (nothing selected) is skipped by the test above, so the mode passed is 0 or more.
        processor->setLfeMode (lfeBox.getSelectedId() - 1);
    }
}

void OptionGUI::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
    {
        // Only the panel hides; the editor's gear shows it again.
        setVisible (false);
    }
    else if (button == &textButtonClear)
    {
        processor->clearSofa();
        // Refreshed now rather than waiting up to a second for the timer.
        dragAndDrop.updateText();
    }
}
