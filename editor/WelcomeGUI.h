#pragma once

#include "editor/AltLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The about card: the 220 x 280 welcome picture at (143, 50) drawn 80 % opaque, the title "Orvalinth v1.5" and a
    link to the maker's web page. An invisible button covers the whole 500 x 380 panel, under the link and over the
    title, so a click anywhere but on the link hides the panel. Holds no reference to the processor.

    The web address is set in one place in the build (ORVALINTH_WEBSITE_URL).
    [message thread]
*/
class WelcomeGUI : public juce::Component, public juce::Button::Listener
{
public:
    static const char* const websiteUrl;

    WelcomeGUI();
    ~WelcomeGUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    // Declared so that destruction runs: children, then the picture, then the look-and-feel they use.
    AltLookAndFeel_transparentButton transparentLookAndFeel;
    juce::Image cardImage;
    juce::HyperlinkButton linkButton;
    juce::TextButton closeButton;
    juce::Label labelTitle;
};
