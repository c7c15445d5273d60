#include "editor/DragAndDrop.h"

#include "processor/PluginProcessor.h"

DragAndDrop::DragAndDrop (VellicorAudioProcessor* processorToUse) : processor (processorToUse)
{
    setTooltip ("HRIR set: drop a SOFA file here, or click to choose one.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    updateText();
}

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

    dragHover = false;
    loadFile (files[0]);
}

void DragAndDrop::loadFile (const juce::String& path)
{
    processor->chooseSofa (path);

    updateText();
}

void DragAndDrop::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasClicked() && ! e.mods.isPopupMenu() && contains (e.getPosition()))
        chooseFile();
}

void DragAndDrop::chooseFile()
{
    if (processor == nullptr)
        return;

    const auto chosen = processor->sofaStatus().path;
    const juce::File current (juce::File::isAbsolutePath (chosen) ? chosen : juce::String());
    const auto folder = current.getParentDirectory().isDirectory() ? current.getParentDirectory()
                                                                    : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    chooser = std::make_unique<juce::FileChooser> ("Choose a SOFA file", folder, "*.sofa", useNativeChooser);

    const juce::Component::SafePointer<DragAndDrop> zone (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [zone] (const juce::FileChooser& fc) {
                              const auto file = fc.getResult();
                              if (zone != nullptr && file != juce::File())
                                  zone->filesDropped ({ file.getFullPathName() }, 0, 0);
                          });
}

void DragAndDrop::resized() { updateText(); }

juce::Font DragAndDrop::textFont() { return juce::Font (14.0f); }

// The bottom strip is left to the panel's Clear button.
juce::Rectangle<int> DragAndDrop::textArea() const { return getLocalBounds().reduced (16, 0).withTrimmedBottom (30); }

juce::String DragAndDrop::shortenedToFit (const juce::String& text, const juce::Font& font, float maxWidth)
{
    if (font.getStringWidthFloat (text) <= maxWidth)
        return text;

    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const auto fits = [&] (int head, int tail) {
        return font.getStringWidthFloat (text.substring (0, head) + ellipsis + text.getLastCharacters (tail)) <= maxWidth;
    };

    // The file name whole, with as much of the folder as fits; a few characters of the folder at least, or the name
    // itself is cut in the middle too.
    constexpr int minimumHead = 4;
    const auto name = text.length() - juce::jmax (0, text.lastIndexOfChar ('/'));
    if (fits (minimumHead, name))
    {
        auto head = minimumHead;
        while (head + 1 + name < text.length() && fits (head + 1, name))
            ++head;
        return text.substring (0, head) + ellipsis + text.getLastCharacters (name);
    }

    // Otherwise the same share of start and end, the end first.
    auto keep = text.length() - 1;
    while (keep > 0 && ! fits (keep / 2, keep - keep / 2))
        --keep;
    return text.substring (0, keep / 2) + ellipsis + text.getLastCharacters (keep - keep / 2);
}

juce::String DragAndDrop::lineWithPath (const juce::String& prefix, const juce::String& path) const
{
    const auto font = textFont();
    const auto width = (float) textArea().getWidth();
    if (width <= 0.0f)
        return prefix + path;
    return prefix + shortenedToFit (path, font, width - font.getStringWidthFloat (prefix));
}

void DragAndDrop::updateText()
{
    if (processor == nullptr)
        return;

    const juce::String title ("SOFA DRAG-AND-DROP ZONE\n\n");
    const auto status = processor->sofaStatus();

    if (status.source == HrirSource::sofa && status.loaded)
    {
        const auto resampledTo = processor->renderer.hrirSet.sofaResampledRate();
        statusText = title + lineWithPath ("SOFA loaded: ", status.path) + "\n\n" + "Sampling freq: "
                     + juce::String (status.fileSampleRate) + " Hz"
                     + (resampledTo != 0 ? " (resampled to " + juce::String (resampledTo) + " Hz)" : juce::String())
                     + "\n\n" + "Filter size: " + juce::String (status.irLength)
                     + " samples" + (status.isCut() ? " (cut to " + juce::String (Parameters::longestResponse) + ")" : "")
                     + "\n\n"
                     // Why the set does not follow the head, its reason on a line of its own to fit the zone.
                     + juce::String (status.trackingNote).replaceFirstOccurrenceOf (": ", ":\n");
    }
    else if (status.source == HrirSource::sofa)
    {
        // The reader's reason on the line after the path (wrapped by the drawing when long).
        const juce::String reason (status.failureReason);
        statusText = title + "Warning ! \n\n" + lineWithPath (" Could not load ", status.path)
                     + (reason.isEmpty() ? "" : "\n" + reason) + "\n\n" + "Using default HRIR instead\n\n";
    }
    else if (status.source == HrirSource::builtIn)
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
    // A long report (a set that renders untracked says why) gets a smaller font rather than running under Clear.
    auto font = textFont();
    const auto area = textArea();
    const auto lines = juce::StringArray::fromLines (statusText).size();
    if (lines > 0 && font.getHeight() * (float) lines > (float) area.getHeight())
        font.setHeight (juce::jmax (9.0f, (float) area.getHeight() / (float) lines));
    g.setFont (font);
    g.drawFittedText (statusText, area, juce::Justification::centred, lines, 0.0f);
}
