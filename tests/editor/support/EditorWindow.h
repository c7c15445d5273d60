#pragma once

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Runs the message loop (timers, asynchronous updates, repaints) for about the given time. [message thread] */
void pumpMessages (int milliseconds);

/** Records what the processor sends to the host: parameter values and gesture begin/end, in order. */
struct HostRecorder : juce::AudioProcessorListener
{
    struct Event
    {
        enum Kind { valueChange, begin, end } kind;
        int index;
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    /** Values sent for one parameter, in order. */
    std::vector<float> valuesOf (int index) const;
    /** Gesture calls as text, e.g. "begin 1, begin 0, end 1, end 0". */
    std::string gestures() const;

    std::vector<Event> events;
};

/** A processor that accepts any main-bus layout, so that a test can give it any number of input channels. */
class AnyLayoutProcessor : public VellicorAudioProcessor
{
public:
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

/**
    A real editor of its own processor, shown in a window of the virtual display. Mouse and file-drag events are
    injected through the window's peer, so they travel the framework's own paths (hit testing, click and
    double-click detection, drag targets). Positions are in editor (window) pixels.
*/
class EditorWindow
{
public:
    /** prepare runs on the processor before the editor exists (e.g. to set a saved state). */
    explicit EditorWindow (const std::function<void (VellicorAudioProcessor&)>& prepare = {});
    ~EditorWindow();

    void move (juce::Point<float> position);
    void press (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void dragTo (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void release (juce::Point<float> position);
    void click (juce::Point<float> position);
    void doubleClick (juce::Point<float> position);
    /** Vertical drag from a point, in steps, up for positive pixels; the button is released at the end. */
    void dragVertically (juce::Point<float> from, float upwardPixels);

    /** Drags files over the window at position; true when a component there accepted them. */
    bool dragFilesOver (const juce::StringArray& files, juce::Point<float> position);
    /** Drops files at position and runs the loop until the (asynchronous) drop has been delivered. */
    bool dropFiles (const juce::StringArray& files, juce::Point<float> position);
    void dragFilesAway (const juce::StringArray& files);

    /** Repaints the window into an image the size of the editor. */
    juce::Image snapshot();
    /** Writes a snapshot as PNG into the build's snapshot folder. */
    void saveSnapshot (const juce::String& name);

    std::unique_ptr<AnyLayoutProcessor> processor;
    std::unique_ptr<VellicorAudioProcessorEditor> editor;
    HostRecorder host;

private:
    void send (juce::Point<float> position, juce::ModifierKeys modifiers);
    juce::ComponentPeer& peer() const;

    juce::int64 clock;
};

/** Centre of a child's bounds, in editor coordinates. */
juce::Point<float> centreOf (const juce::Component& child, const juce::Component& editor);
