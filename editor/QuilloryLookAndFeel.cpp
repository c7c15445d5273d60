/*
 * Registers and unregisters this look-and-feel as the framework default; the check keeps another
 * default alive.
 */
#include "editor/QuilloryLookAndFeel.h"

QuilloryLookAndFeel::QuilloryLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (this); }

QuilloryLookAndFeel::~QuilloryLookAndFeel()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
