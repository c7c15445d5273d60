#pragma once

#include "editor/AltLookAndFeel.h"
#include "processor/PluginProcessor.h"

/**
    The process-wide look-and-feel: an AltLookAndFeel that makes itself the framework's default while it exists,
    so every component without a look-and-feel of its own (and every text asking for the default sans-serif
    typeface) uses it. One exists while at least one processor does: each processor holds it through
    juce::SharedResourcePointer, whose holder keeps the count and the instance under a spin lock, creates the object
    for the first holder and deletes it when the last one lets go.

    [any thread that creates or destroys processors] construction and destruction, inside the holder's lock.
    [message thread] drawing.
*/
class VellicorAudioProcessor::QuilloryLookAndFeel : public AltLookAndFeel
{
public:
    QuilloryLookAndFeel();
    /** Hands the default back to the framework (if this is still the default) before the drawing code goes. */
    ~QuilloryLookAndFeel() override;
};
