#include "editor/QuilloryLookAndFeel.h"

VellicorAudioProcessor::QuilloryLookAndFeel::QuilloryLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (this); }

VellicorAudioProcessor::QuilloryLookAndFeel::~QuilloryLookAndFeel()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
