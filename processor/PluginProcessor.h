#pragma once

#include "processor/InputLayout.h"
#include "renderer/BlockPath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/**
    The plug-in's audio processor: three host parameters (Angle, Width, Gain; normalised 0..1, shown to hosts in
    units through processor/HostParameter.h), the input layout, the block path (renderer/BlockPath.h: renderer,
    bass boost, output gain; then silent extra outputs), bypass and the saved state. Holds every setting of the
    instance in public fields that the editor's components read and write directly.

    Threads:
      - [audio thread] processBlock(), processBlockBypassed(), detectInputLayout(), applyInputLayout(). They
        allocate, free and lock nothing. Only they (and prepareToPlay() before blocks) touch gainSmoothed,
        bassBoostSmoothed, bassFilterState, layoutChannels and the renderer's audio-thread calls.
      - [host's prepare thread, normally the message thread] prepareToPlay(): makes the HRIR sets for the rate
        (resampling, allocating, taking the renderer's load lock) and publishes them; the audio thread adopts them at
        its next block, so a rate change while playing keeps the sets in use until then.
      - [any thread] setParameter() and the other parameter calls: store atomics and raise guiNeedsUpdate.
      - [message thread] construction, destruction, createEditor(); the editor writes the settings fields.
      - [state thread] getStateInformation(), setStateInformation(); may load a SOFA file (never on the audio
        thread). sofaPath is touched only by the message and state threads, never by the audio thread.
    Hand-over: every field another thread writes for the audio thread is an atomic. A writer stores the values
    first and raises the flag (layoutChanged, hrirChanged) last; the audio thread takes the flag with
    exchange(false) before it acts, so a change announced while it acts is applied at the next block.

    Layouts: bassFilterState [rendered output channel], 2 floats (0 = left ear, 1 = right ear).
*/
class VellicorAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int latencySamples = BlockPath::latencySamples;
    static constexpr int numParameters = 3;
    enum ParameterIndex { angleParameter = 0, widthParameter = 1, gainParameter = 2 };

    VellicorAudioProcessor();
    ~VellicorAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int estimatedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    bool silenceInProducesSilenceOut() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    //==============================================================================
    using juce::AudioProcessor::getParameterName;
    using juce::AudioProcessor::getParameterText;

    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    /** Distinct identifiers ("angle", "width", "gain"), so that formats that need symbols (LV2) tell them apart. */
    juce::String getParameterID (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    float getParameterDefaultValue (int index) override;
    void setParameter (int index, float value) override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** [audio thread, or the prepare call] Chooses inputConfig from the host's input channel count and hostType
        (raising layoutChanged when it changes), then applies it. */
    void detectInputLayout() noexcept;
    /** [audio thread, or the prepare call] Takes layoutChanged, then makes inputConfig effective: layoutChannels
        and the renderer's routing (which clears its slots). */
    void applyInputLayout() noexcept;

    /** [message thread] The processor most recently constructed on the calling thread and still alive (null when
        none): our format entry points find the instance that the framework's wrapper created through it. */
    static VellicorAudioProcessor* lastConstructedOnThisThread() noexcept;

    /** Bass boost amount for a choice: 1 -> 1.0, 2 -> 2.0, 3 -> 4.0, anything else 0.0 ("Off"). */
    static float bassBoostAmount (int index) noexcept;
    /** Linear output gain for a Gain value: 10^(dB / 20) with dB = value x 100 - 90, in single precision; 0 at
        -100 dB and below, and for values that give no finite gain. */
    static float gainForParameter (float value) noexcept;

    //==============================================================================
    SpeakerRenderer renderer { 0 };
    std::atomic<float> gainTarget { 1.0f };
    float gainSmoothed = 1.0f;
    /** Which host loaded the plug-in; tests may set hostType.type to act as another host. */
    juce::PluginHostType hostType;
    std::atomic<int> layoutChannels { 0 };
    const int renderedOutputs = 2;
    std::atomic<float> angleValue { 0.0f };
    std::atomic<float> widthValue { 1.0f };
    std::atomic<float> gainValue { 0.9f };
    std::atomic<bool> guiNeedsUpdate { true };
    std::atomic<bool> layoutChanged { false };
    std::atomic<bool> hrirChanged { false };
    std::atomic<int> inputConfig { InputLayout::notChosen };
    std::atomic<int> hrirType { 0 };
    /** [message and state threads only] Full path of the chosen SOFA file; empty when none. */
    juce::String sofaPath;
    std::atomic<bool> sofaLoaded { false };
    float bassFilterState[2] {};
    std::atomic<float> bassBoostGain { 0.0f };
    float bassBoostSmoothed = 0.0f;
    std::atomic<int> bassBoostIndex { 0 };
    std::atomic<int> idxGUI { 0 };
    std::atomic<int> lockWidth { 0 };

    /** The process-wide look-and-feel (editor/QuilloryLookAndFeel.h); declared last, so released first. */
    class QuilloryLookAndFeel;
    juce::SharedResourcePointer<QuilloryLookAndFeel> sharedLookAndFeel;

private:
    void clearUnrenderedOutputs (float* const* channels, int numChannels, int numSamples) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellicorAudioProcessor)
};
