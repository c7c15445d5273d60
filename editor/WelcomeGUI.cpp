/*
 * Builds the about panel from a title label, a full-panel transparent close button and a link
 * button showing the domain of the build-defined address, then draws the welcome card behind them.
 * A click on the close button hides the panel, while the link opens its address itself.
 */
#include "editor/WelcomeGUI.h"

#include "editor/EditorResources.h"

#ifndef ORVALINTH_WEBSITE_URL
  #error "ORVALINTH_WEBSITE_URL must be defined by the build"
#endif

const char* const WelcomeGUI::websiteUrl = ORVALINTH_WEBSITE_URL;

WelcomeGUI::WelcomeGUI()
{
    labelTitle.setText ("Orvalinth v1.5", juce::dontSendNotification);
    labelTitle.setFont (juce::Font (20.0f, juce::Font::plain));
    labelTitle.setJustificationType (juce::Justification::centred);
    labelTitle.setEditable (false, false, false);
    labelTitle.setColour (juce::Label::textColourId, juce::Colour (0xfffcfcfc));
    addAndMakeVisible (labelTitle);

    // Added after the title and before the link, so this button sits over the title but under the
    // link, and the link still receives its own clicks.
    closeButton.setButtonText ({});
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    const juce::URL url (websiteUrl);
    // The button shows only the domain of the address, and the tooltip gives the full address.
    linkButton.setButtonText (url.getDomain());
    linkButton.setURL (url);
    linkButton.setTooltip (websiteUrl);
    linkButton.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffe10035));
    linkButton.setFont (juce::Font (14.0f, juce::Font::plain), true, juce::Justification::centred);
    addAndMakeVisible (linkButton);

    cardImage = EditorResources::welcomeCard();
    setSize (500, 380);
    closeButton.setLookAndFeel (&transparentLookAndFeel);
}

// Detaches the shared look-and-feel before the members are destroyed, so the button no longer
// refers to it by then.
WelcomeGUI::~WelcomeGUI() { closeButton.setLookAndFeel (nullptr); }

void WelcomeGUI::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    // Scales the whole picture, whatever its pixel size, into 220 x 280 at (143, 50).
    g.drawImage (cardImage, 143, 50, 220, 280, 0, 0, cardImage.getWidth(), cardImage.getHeight());
}

void WelcomeGUI::resized()
{
    labelTitle.setBounds (165, 125, 175, 24);
    // Spans the whole 500 x 380 panel, so a click anywhere outside the link closes it.
    closeButton.setBounds (0, 0, 500, 380);
    linkButton.setBounds (169, 289, 169, 22);
}

void WelcomeGUI::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        setVisible (false);
}
