/*
 * Lets the standalone program play a file through the plug-in in place of the device input.
 * Opening a file reads it, stops the holder's own player, asks the device for the file's rate and
 * prepares the processor. Only then does it register this object as a device callback, so the
 * audio thread calls FilePlayer::render. Closing removes the callback and restarts the holder. The
 * attached flag records whether the callback is registered, and it gates the buttons, closeFile
 * and the timer's slider update. A 100 ms timer copies the player's position into the slider, and
 * the slider writes it back only while dragged.
 */
#include "standalone/FilePlayerBar.h"

#include "processor/PluginProcessor.h"

FilePlayerBar::FilePlayerBar (juce::StandalonePluginHolder& holderToUse) : holder (holderToUse)
{
    openButton.setTooltip ("Open a WAV, AIFF or FLAC file (mono, stereo, 5.1 or 7.1) to hear through the plug-in; "
                           "or drop one here");
    openButton.onClick = [this] {
        chooser = std::make_unique<juce::FileChooser> ("Open a file to play", juce::File(), "*.wav;*.aif;*.aiff;*.flac");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& fc) {
                                  // A cancelled dialog gives an empty File, which is ignored. The
                                  // chooser is a member so it stays alive while the asynchronous
                                  // dialog is open.
                                  if (fc.getResult() != juce::File())
                                      openFile (fc.getResult());
                              });
    };
    // Flips the flag that render() reads, and relabels the button at once rather than waiting for
    // the next timer tick.
    playButton.onClick = [this] { player.playing = ! player.playing.load(); showState(); };
    closeButton.setTooltip ("Stop playing the file and hear the audio input again");
    closeButton.onClick = [this] { closeFile(); };
    loopButton.onClick = [this] { player.looping = loopButton.getToggleState(); };
    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    positionSlider.setRange (0.0, 1.0);
    // Only a drag by the user seeks, so the timer's own updates do not move playback. For example,
    // a value of 0.25 on a 96000-sample file stores position 24000.
    positionSlider.onValueChange = [this] {
        if (positionSlider.isMouseButtonDown())
            player.position = (juce::int64) (positionSlider.getValue() * (double) player.length());
    };
    status.setText ("No file: the audio input is heard", juce::dontSendNotification);
    status.setFont (juce::Font (13.0f));
    status.setMinimumHorizontalScale (0.7f);

    for (auto* c : std::initializer_list<juce::Component*> { &openButton, &playButton, &closeButton, &loopButton,
                                                              &positionSlider, &status })
        addAndMakeVisible (c);
    showState();
    startTimer (100);
}

FilePlayerBar::~FilePlayerBar()
{
    // The timer is stopped first, and closeFile removes the device callback before the members it
    // uses are destroyed.
    stopTimer();
    closeFile();
}

bool FilePlayerBar::openFile (const juce::File& file)
{
    auto* processor = dynamic_cast<VellicorAudioProcessor*> (holder.processor.get());
    auto& devices = holder.deviceManager;
    // Playing needs this plug-in's processor and an open device to run at the file's rate; without
    // them the current file and callback are left as they are.
    if (processor == nullptr || devices.getCurrentAudioDevice() == nullptr)
    {
        status.setText ("No audio device: choose one in the audio settings", juce::dontSendNotification);
        return false;
    }

    // The track is replaced only while no callback reads it.
    const auto wasAttached = attached;
    detach();
    juce::String error;
    if (! player.open (file, error))
    {
        status.setText (error, juce::dontSendNotification);
        if (wasAttached)
        {
            devices.addAudioCallback (this);
            attached = true;
        }
        return false;
    }
    // The holder's player is stopped only once the file has been read, and each later failure
    // restarts it.
    holder.stopPlaying();

    // The device runs at the file's rate (no resampling in the audio path).
    auto* device = devices.getCurrentAudioDevice();
    // Rates within 0.5 Hz count as equal. A device at 48000 with a file at 44100 differs by 3900,
    // so the setup is changed and the device reopened.
    if (std::abs (device->getCurrentSampleRate() - player.sampleRate()) > 0.5)
    {
        auto setup = devices.getAudioDeviceSetup();
        setup.sampleRate = player.sampleRate();
        devices.setAudioDeviceSetup (setup, true);
        // Changing the setup can close and reopen the device, so the pointer is fetched again and
        // may be null.
        device = devices.getCurrentAudioDevice();
    }
    // The rate is checked again because the device may refuse it. The processor is prepared for
    // blocks of at least 512, so a 256-sample device buffer still prepares it for 512.
    if (device == nullptr || std::abs (device->getCurrentSampleRate() - player.sampleRate()) > 0.5
        || ! player.prepare (*processor, juce::jmax (device->getCurrentBufferSizeSamples(), 512)))
    {
        status.setText ("The audio device cannot play " + juce::String (player.sampleRate()) + " Hz",
                        juce::dontSendNotification);
        holder.startPlaying();
        showState();
        return false;
    }

    // The toggle may have changed while no file was open, and copying it makes the new file loop
    // as the button shows.
    player.looping = loopButton.getToggleState();
    // The callback is added only after prepare(), so render() never runs on a processor prepared
    // for another channel count or rate.
    devices.addAudioCallback (this);
    attached = true;
    status.setText (player.fileName() + " (" + juce::String (player.numChannels()) + " ch, "
                        + juce::String (player.sampleRate()) + " Hz)",
                    juce::dontSendNotification);
    showState();
    return true;
}

void FilePlayerBar::detach()
{
    // Safe to call when nothing is attached; the flag ends false either way.
    if (attached)
        holder.deviceManager.removeAudioCallback (this);
    attached = false;
}

void FilePlayerBar::closeFile()
{
    // When nothing is attached, this bar has not stopped the holder (or has already restarted it),
    // so there is nothing to give back.
    if (! attached)
        return;
    detach();
    player.playing = false;
    holder.startPlaying(); // the holder prepares the processor for the device's channels again
    status.setText ("No file: the audio input is heard", juce::dontSendNotification);
    showState();
}

void FilePlayerBar::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                      int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // The processor is looked up on each block, and render() runs only if it is this plug-in's
    // type.
    if (auto* processor = dynamic_cast<VellicorAudioProcessor*> (holder.processor.get()))
        player.render (*processor, outputs, numOutputs, numSamples);
}

void FilePlayerBar::timerCallback()
{
    // The slider is left alone while dragged so the timer does not pull it from under the mouse.
    // length() > 0 avoids dividing by zero. For example, position 12000 of 48000 shows 0.25.
    if (attached && player.length() > 0 && ! positionSlider.isMouseButtonDown())
        positionSlider.setValue ((double) player.position.load() / (double) player.length(), juce::dontSendNotification);
    showState();
}

void FilePlayerBar::showState()
{
    // Play, Close and seeking work only while the player drives the processor.
    playButton.setEnabled (attached);
    closeButton.setEnabled (attached);
    positionSlider.setEnabled (attached);
    playButton.setButtonText (player.playing.load() ? "Pause" : "Play");
}

void FilePlayerBar::resized()
{
    // Controls on the first row, the file's name or the reason it does not play on the second.
    auto area = getLocalBounds().reduced (4, 3);
    auto row = area.removeFromTop (24);
    status.setBounds (area);
    openButton.setBounds (row.removeFromLeft (64));
    row.removeFromLeft (4);
    playButton.setBounds (row.removeFromLeft (56));
    row.removeFromLeft (4);
    closeButton.setBounds (row.removeFromLeft (52));
    row.removeFromLeft (4);
    loopButton.setBounds (row.removeFromLeft (60));
    positionSlider.setBounds (row);
}

void FilePlayerBar::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff202020)); }

bool FilePlayerBar::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Only the first dropped name is checked, case-insensitively by extension.
    const auto name = files[0].toLowerCase();
    return name.endsWith (".wav") || name.endsWith (".aif") || name.endsWith (".aiff") || name.endsWith (".flac");
}

// Of several dropped files, only the first is opened.
void FilePlayerBar::filesDropped (const juce::StringArray& files, int, int) { openFile (juce::File (files[0])); }
