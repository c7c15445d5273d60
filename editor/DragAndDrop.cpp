#include "editor/DragAndDrop.h"

#include "processor/PluginProcessor.h"

DragAndDrop::DragAndDrop (VellicorAudioProcessor* processorToUse) : processor (processorToUse) { updateText(); }

bool DragAndDrop::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! files.isEmpty() && files[0].endsWith (".sofa");
}

void DragAndDrop::fileDragEnter (const juce::StringArray&, int, int)
{
    dragHover = true;
    repaint();
}

void DragAndDrop::fileDragMove (const juce::StringArray&, int, int) {}

void DragAndDrop::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

void DragAndDrop::filesDropped (const juce::StringArray& files, int, int)
{
    // The framework drops only what isInterestedInFileDrag accepted; a direct call gets the same check.
    if (processor == nullptr || ! isInterestedInFileDrag (files))
        return;

    const auto path = files[0];
    processor->sofaPath = path;
    processor->sofaLoaded = processor->renderer.loadSofa (path.toRawUTF8()) == 0;
    processor->hrirType = 1;
    processor->hrirChanged = true; // last: the audio thread acts on the values stored above

    dragHover = false;
    updateText();
}

void DragAndDrop::updateText()
{
    if (processor == nullptr)
        return;

    const juce::String title ("SOFA DRAG-AND-DROP ZONE\n\n");
    const auto type = processor->hrirType.load();

    if (type == 1 && processor->sofaLoaded.load())
    {
        const auto length = processor->renderer.sofaIrLength();
        statusText = title + "SOFA loaded: " + processor->sofaPath + "\n\n" + "Sampling freq: "
                     + juce::String (processor->renderer.sofaSampleRate()) + " Hz\n\n" + "Filter size: "
                     + juce::String (length) + " samples" + (length > longestResponse ? " (cut to 51200)" : "") + "\n\n";
    }
    else if (type == 1)
    {
        statusText = title + "Warning ! \n\n Could not load " + processor->sofaPath + "\n\n" + "Using default HRIR instead\n\n";
    }
    else if (type == 0)
    {
        statusText = title + "Using default HRIR\n\n" + "Drag-and-drop SOFA file here";
    }

    repaint();
}

void DragAndDrop::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xf65ec5da).withAlpha (0.2f));

    if (dragHover)
    {
        g.setColour (juce::Colour (0xf65ec5da));
        g.drawRect (getLocalBounds(), 2);
    }

    g.setColour (juce::Colours::whitesmoke);
    g.setFont (g.getCurrentFont().withHeight (14.0f));
    g.drawFittedText (statusText, getLocalBounds().reduced (16, 0), juce::Justification::centred, 4, 0.0f);
}
