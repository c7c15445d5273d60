#pragma once

#include "editor/AltLookAndFeel.h"

/**
    The process-wide look-and-feel: an AltLookAndFeel that makes itself the framework's default while it exists,
    so every component without a look-and-feel of its own (and every text asking for the default sans-serif
    typeface) uses it. One exists while at least one editor does: each editor holds it through
    juce::SharedResourcePointer (its first member, so released after the editor's children), whose holder keeps the
    count and the instance under a spin lock, creates the object for the first holder and deletes it when the last
    one lets go. The processor never makes one, so headless uses (the command-line tool, the processor tests) build
    no GUI object.

    [message thread] construction, destruction (with the editors) and drawing.
*/
class QuilloryLookAndFeel : public AltLookAndFeel
{
public:
    QuilloryLookAndFeel();
    /** Hands the default back to the framework (if this is still the default) before the drawing code goes. */
    ~QuilloryLookAndFeel() override;
};
