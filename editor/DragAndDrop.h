#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VellicorAudioProcessor;

/**
    The SOFA drop zone of the options panel. Accepts a drag whose first file name ends in ".sofa" (case-sensitive);
    a drop stores the path in the processor, loads the file through the renderer (which builds the new filters off
    the audio thread and hands them over lock-free), switches the processor to the SOFA HRIR type and raises
    hrirChanged last. The zone's text then reports the file's rate and filter size, a warning that it could not be
    loaded, or (with the built-in HRIR in use) an invitation to drop a file.

    [message thread] Everything, the load included (it runs synchronously in the drop callback).
*/
class DragAndDrop : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    /** The renderer uses at most this many samples of a response; longer ones are cut. */
    static constexpr int longestResponse = 51200;

    /** processorToUse may be null: the zone then ignores drops and never changes its text. */
    explicit DragAndDrop (VellicorAudioProcessor* processorToUse);

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Rebuilds statusText from the processor's HRIR state and repaints. */
    void updateText();
    void paint (juce::Graphics&) override;

    VellicorAudioProcessor* processor;
    juce::String statusText;
    bool dragHover = false;
};
