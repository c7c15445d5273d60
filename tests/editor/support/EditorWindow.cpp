/*
 * Test harness that drives a real editor in a desktop window. The constructor builds the
 * processor, runs the optional prepare callback, creates and shows the editor and attaches a
 * HostRecorder, which logs value changes and gesture begin/end in arrival order for valuesOf and
 * gestures to read back. Mouse events go through the window's peer with a fake clock, so every
 * input helper needs the peer that addToDesktop creates. pumpMessages steps the message loop so
 * timers, asynchronous drops and repaints happen before a test looks.
 */
#include "support/EditorWindow.h"

#include <gtest/gtest.h>

namespace juce
{
// The message loop's single step (juce_events); the public loop that runs for a time exists only in builds that
// permit modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// When no message is pending it sleeps 1 ms rather than spinning, and returns only once the
// deadline has passed.
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void HostRecorder::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    events.push_back ({ Event::valueChange, index, newValue });
}

void HostRecorder::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    events.push_back ({ Event::begin, index, 0.0f });
}

void HostRecorder::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    events.push_back ({ Event::end, index, 0.0f });
}

std::vector<float> HostRecorder::valuesOf (int index) const
{
    std::vector<float> values;
    for (const auto& e : events)
        if (e.kind == Event::valueChange && e.index == index)
            values.push_back (e.value);
    return values;
}

// Value changes are skipped and the separator goes only between entries, so begins on 1 then 0 and
// ends on 1 then 0 give "begin 1, begin 0, end 1, end 0"; with no gestures the result is empty.
std::string HostRecorder::gestures() const
{
    std::string text;
    for (const auto& e : events)
        if (e.kind != Event::valueChange)
            text += (text.empty() ? "" : ", ") + std::string (e.kind == Event::begin ? "begin " : "end ") + std::to_string (e.index);
    return text;
}

// prepare runs before the editor exists, so the editor starts from that state, and before the
// recorder is attached, so its values are not recorded.
EditorWindow::EditorWindow (const std::function<void (VellicorAudioProcessor&)>& prepare)
    : processor (std::make_unique<AnyLayoutProcessor>()),
      clock (juce::Time::currentTimeMillis())
{
    if (prepare)
        prepare (*processor);

    editor = std::make_unique<VellicorAudioProcessorEditor> (*processor);
    processor->addListener (&host);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // Lets the new window settle and its first timers and repaints run before a test sends input.
    pumpMessages (20);
}

// The recorder is detached first, and the editor is freed before the processor it was built on.
EditorWindow::~EditorWindow()
{
    processor->removeListener (&host);
    editor.reset();
    processor.reset();
}

juce::ComponentPeer& EditorWindow::peer() const
{
    auto* p = editor->getPeer();
    jassert (p != nullptr);
    return *p;
}

void EditorWindow::send (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    // A fake clock that runs 20 ms per event keeps the framework's click and double-click detection deterministic.
    clock += 20;
    // Set as well as passed, so code that reads the current modifier state while handling the
    // event sees the same buttons.
    juce::ModifierKeys::currentModifiers = modifiers;
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, clock);
}

void EditorWindow::move (juce::Point<float> position)
{
    // With send's own 20 ms, a move lands 1020 ms after the previous event.
    clock += 1000; // far from the previous click: never part of a double-click
    send (position, {});
}

void EditorWindow::press (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    send (position, modifiers.withFlags (juce::ModifierKeys::leftButtonModifier));
}

// Identical to press; the framework treats it as a drag because the button is already down.
void EditorWindow::dragTo (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    send (position, modifiers.withFlags (juce::ModifierKeys::leftButtonModifier));
}

void EditorWindow::release (juce::Point<float> position) { send (position, {}); }

void EditorWindow::click (juce::Point<float> position)
{
    move (position);
    press (position);
    release (position);
    pumpMessages (5);
}

// Each event is 20 ms after the previous one, so the second press comes 40 ms after the first,
// well within the framework's double-click time.
void EditorWindow::doubleClick (juce::Point<float> position)
{
    move (position);
    press (position);
    release (position);
    press (position);
    release (position);
    pumpMessages (5);
}

// With upwardPixels 100, the five steps move to 20, 40, 60, 80 and 100 pixels above the start, and
// the release happens at the last of them.
void EditorWindow::dragVertically (juce::Point<float> from, float upwardPixels)
{
    move (from);
    press (from);
    constexpr int steps = 5;
    for (int i = 1; i <= steps; ++i)
        dragTo (from.translated (0.0f, -upwardPixels * (float) i / (float) steps));
    release (from.translated (0.0f, -upwardPixels));
    pumpMessages (5);
}

bool EditorWindow::dragFilesOver (const juce::StringArray& files, juce::Point<float> position)
{
    juce::ComponentPeer::DragInfo info;
    info.files = files;
    info.position = position.roundToInt();
    return peer().handleDragMove (info);
}

bool EditorWindow::dropFiles (const juce::StringArray& files, juce::Point<float> position)
{
    juce::ComponentPeer::DragInfo info;
    info.files = files;
    info.position = position.roundToInt();
    const auto accepted = peer().handleDragDrop (info);
    pumpMessages (30);
    return accepted;
}

void EditorWindow::dragFilesAway (const juce::StringArray& files)
{
    juce::ComponentPeer::DragInfo info;
    info.files = files;
    // A point outside the window, so the exit is not taken as a move over any component.
    info.position = { -100, -100 };
    peer().handleDragExit (info);
}

juce::Image EditorWindow::snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds()); }

void EditorWindow::saveSnapshot (const juce::String& name)
{
    const juce::File folder (ORVALINTH_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // Deleted first because a JUCE FileOutputStream appends to an existing file instead of
    // replacing it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    EXPECT_TRUE (out.openedOk() && png.writeImageToStream (snapshot(), out)) << file.getFullPathName();
}

juce::Point<float> centreOf (const juce::Component& child, const juce::Component& editor)
{
    // The child's bounds are in its parent's coordinates, so they are mapped into the editor's
    // space before the centre is taken.
    return editor.getLocalArea (child.getParentComponent(), child.getBounds()).toFloat().getCentre();
}
