#pragma once

#include "standalone/FilePlayer.h"

// What the framework's plug-in window needs before it (its own program includes more, with macros we avoid).
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/**
    The standalone program's file player: a bar under the plug-in window with Open, Play / Pause, Close, Loop and a
    position slider, and below them the file's name (or why it does not play); a file dropped on the bar opens too.

    While a file is open the player, not the framework's holder, drives the processor: the holder's player is
    detached and this bar's device callback renders the file through the processor; the device runs at the file's
    rate (asked for when the file opens). Close gives the processor back to the holder, with the device input.

    [message thread] Everything but the device callback, which runs FilePlayer::render on the audio thread.
*/
class FilePlayerBar : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      private juce::Timer,
                      private juce::AudioIODeviceCallback
{
public:
    static constexpr int height = 52;

    explicit FilePlayerBar (juce::StandalonePluginHolder& holderToUse);
    ~FilePlayerBar() override;

    /** Opens a file for playing (paused at its start). False with the reason shown in the bar. */
    bool openFile (const juce::File& file);
    /** Stops the player and gives the processor back to the holder. */
    void closeFile();

    void resized() override;
    void paint (juce::Graphics&) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    FilePlayer player;
    juce::TextButton openButton { "Open..." }, playButton { "Play" }, closeButton { "Close" };
    juce::ToggleButton loopButton { "Loop" };
    juce::Slider positionSlider;
    juce::Label status;

private:
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
    void detach();
    void showState();

    juce::StandalonePluginHolder& holder;
    std::unique_ptr<juce::FileChooser> chooser;
    bool attached = false;
};
