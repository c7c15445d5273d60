#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VellicorAudioProcessor;

/**
    The SOFA drop zone of the options panel. Accepts a drag whose first file name ends in ".sofa" (case-sensitive),
    and a click opens a file chooser for ".sofa" files (asynchronous; the chosen file is taken as a drop). A drop
    hands the path to the processor's chooseSofa() (which loads the file, builds the new filters off the audio
    thread and hands them over lock-free). The zone's text then reports the file's rate and filter size, a warning
    that it could not be loaded with the reader's reason, or (with the built-in HRIR in use) an invitation to drop
    a file. A path too long for the zone is shown shortened in the middle (the start of the folder and the file name
    kept), so that every line stays inside.

    [message thread] Everything, the load included (it runs synchronously in the drop callback).
*/
class DragAndDrop : public juce::Component, public juce::FileDragAndDropTarget, public juce::SettableTooltipClient
{
public:
    /** processorToUse may be null: the zone then ignores drops and never changes its text. */
    explicit DragAndDrop (VellicorAudioProcessor* processorToUse);

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    /** A click (not a drag) opens the chooser. */
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;

    /** Opens the file chooser, in the chosen file's folder when there is one. */
    void chooseFile();

    /** text with its middle replaced by an ellipsis, as much of its start and end kept as fit maxWidth (whole file
        name first, when a path's file name fits with a few characters of its folder). */
    static juce::String shortenedToFit (const juce::String& text, const juce::Font& font, float maxWidth);
    /** The font of the status text. */
    static juce::Font textFont();
    /** Where the status text is drawn: above a 30-pixel strip at the bottom for the options panel's Clear button. */
    juce::Rectangle<int> textArea() const;

    /** Rebuilds statusText from the processor's HRIR state and repaints. */
    void updateText();
    void paint (juce::Graphics&) override;

    VellicorAudioProcessor* processor;
    juce::String statusText;
    bool dragHover = false;
    /** Tests use the framework's own chooser window, which they can drive, instead of the desktop's dialog. */
    bool useNativeChooser = true;
    std::unique_ptr<juce::FileChooser> chooser;

private:
    void loadFile (const juce::String& path);
    /** A prefix and the path after it, the path shortened so that the line fits the text area. */
    juce::String lineWithPath (const juce::String& prefix, const juce::String& path) const;
};
