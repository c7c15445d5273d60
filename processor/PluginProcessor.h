#pragma once

#include "processor/HeadTrackerFeed.h"
#include "processor/InputLayout.h"
#include "processor/Parameters.h"
#include "renderer/BlockPath.h"
#include "tracker/HeadTrackerReceiver.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

/** Where the HRIRs come from; the number is saved in projects ("idxHrirType"). A restored state may hold any
    other number, which is kept as it is and renders with the built-in set. */
enum class HrirSource : int
{
    builtIn = 0,
    sofa = 1
};

/** How a SOFA set is prepared; the number is saved in projects ("idxHrirEq"). */
enum class HrirEq : int
{
    off = 0,          // the file's responses as they are
    diffuseField = 1  // low-frequency extended, diffuse-field equalised, level-matched to the built-in set
};

/** What the processor holds of the chosen SOFA file, taken at one moment. */
struct SofaStatus
{
    HrirSource source = HrirSource::builtIn;
    juce::String path;          // full path of the chosen file; empty when none
    bool loaded = false;        // the file was read and its filters are ready
    int fileSampleRate = 0;     // of the loaded file; 0 when none is loaded
    int irLength = 0;           // samples per response of the loaded file (cut to Parameters::longestResponse)
    std::string failureReason;  // why the last load failed, in a few words; empty after a success
    std::string trackingNote;   // why the loaded set does not follow the head (HrirSet::sofaTrackingNote); empty
                                // when it does or nothing is loaded

    bool isCut() const noexcept { return irLength > Parameters::longestResponse; }
};

/**
    The plug-in's audio processor: six host parameters (Angle, Width, Gain, Yaw, Pitch, Roll; normalised 0..1,
    shown to hosts in units through processor/HostParameter.h), the head orientation (from Yaw, Pitch and Roll, or
    from headTrackerFeed while a tracker drives it; head tracking is on for every set), the input layout, the block path (renderer/BlockPath.h: renderer,
    bass boost, output gain; then silent extra outputs), bypass and the saved state. It builds no GUI object: the
    editor (editor/) is supplied by the plug-in's entry point, so the command-line tool and the tests run it
    headless.

    Every user or host action that takes several steps is one call here (chooseSofa, clearSofa, setInputLayout,
    setBassBoost), used alike by the editor, the state restore, the command-line tool and the tests; new settings
    get a sibling call. The settings fields stay public for the editor's and tests' reads.

    Threads:
      - [audio thread] processBlock(), processBlockBypassed(), detectInputLayout(), applyInputLayout(). They
        allocate, free and lock nothing. Only they (and prepareToPlay() before blocks) touch gainSmoothed,
        bassBoostSmoothed, bassFilterState, layoutChannels, sentOrientation and the renderer's audio-thread calls.
      - [host's prepare thread, normally the message thread] prepareToPlay(): makes the HRIR sets for the rate
        (resampling, allocating, taking the renderer's load lock) and publishes them; the audio thread adopts them at
        its next block, so a rate change while playing keeps the sets in use until then.
      - [any thread] setParameter() and the other parameter calls: store atomics and raise guiNeedsUpdate.
      - [any non-audio thread] the actions, sofaStatus(), getStateInformation(), setStateInformation(); any two
        threads may call them at once (the editor on the message thread while a host restores a state on another).
        SOFA loads are serialised by sofaLoadLock; the chosen path and the load's outcome are published together
        under statusLock, which is held only to copy them.
      - [message thread] construction, destruction.
    Hand-over: every field another thread writes for the audio thread is an atomic. A writer stores the values
    first and raises the flag (layoutChanged, hrirChanged) last; the audio thread takes the flag with
    exchange(false) before it acts, so a change announced while it acts is applied at the next block.

    Layouts: bassFilterState [rendered output channel], 2 floats (0 = left ear, 1 = right ear).
*/
class VellicorAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int latencySamples = Parameters::latencySamples;
    static constexpr int numParameters = Parameters::count;
    enum ParameterIndex
    {
        angleParameter = Parameters::angle,
        widthParameter = Parameters::width,
        gainParameter = Parameters::gain,
        yawParameter = Parameters::yaw,
        pitchParameter = Parameters::pitch,
        rollParameter = Parameters::roll
    };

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

    /** The plug-in has an editor, but this headless processor makes none: the plug-in's entry point
        (editor/PluginEntry.cpp) creates a subclass that does. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    //==============================================================================
    using juce::AudioProcessor::getParameterName;
    using juce::AudioProcessor::getParameterText;

    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    /** Distinct identifiers ("angle", "width", "gain", "yaw", "pitch", "roll"), so that formats that need symbols (LV2) tell them apart. */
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

    /** [any thread] The head orientation in degrees that drives the renderer: the tracker's while headTrackerFeed is
        active, otherwise the Yaw, Pitch and Roll parameters'. No allocation, no lock. */
    HeadOrientation headOrientation() const noexcept;

    /** [audio thread] Hands headOrientation() to the renderer; called at the start of every processBlock(). */
    void applyHeadOrientation() noexcept;

    /** [audio thread] True once the output gain and the bass boost have reached their targets. */
    bool gainsSettled() const noexcept;

    //==============================================================================
    // Actions [any non-audio thread]

    /** Reads the SOFA file at path and makes it the HRIR source (the drop zone, the command line). True when it
        loaded; otherwise the built-in set is heard and sofaStatus() says why. */
    bool chooseSofa (const juce::String& path);
    /** Forgets the SOFA file and goes back to the built-in HRIRs (the Clear button). */
    void clearSofa();
    /** Reads the SOFA file at path and remembers it, leaving the HRIR source as it is (a restored state, whose
        source arrives as its own element). An empty path empties the loaded set. True when it loaded. */
    bool loadSofaFile (const juce::String& path);
    /** Stores the HRIR source as a number (any number is kept; only HrirSource::sofa selects the file). */
    void setHrirSource (int source);
    /** Stores an input layout (InputLayout::Index); the audio thread applies it at its next block. */
    void setInputLayout (int index);
    /** Stores a bass boost choice (0..3; anything else is off). */
    void setBassBoost (int index);
    /** Stores the HRIR EQ choice (HrirEq; 0 is off, anything else diffuse-field) and prepares a loaded SOFA set
        again with it; the audio thread adopts the new set at its next block. */
    void setHrirEq (int index);
    /** Stores an LFE choice (Parameters::lfeNames; anything else is the rear source); it glides in at the next
        block. */
    void setLfeMode (int index);

    /** Stores the OSC head tracker's settings (saved in the state) and, where the receiver is enabled, hands them
        to it: its thread binds or releases the port; this never waits for the socket. */
    void setHeadTrackerSettings (const HeadTrackerSettings&);
    HeadTrackerSettings headTrackerSettings() const;
    /** Makes the tracker's current orientation the front (the Recentre button). */
    void recentreHeadTracker();
    /** The receiver's status line for the options panel: "Off", "Listening on 127.0.0.1:9000, 60 msg/s",
        "Port 9000 is in use". "Off" wherever the receiver is not enabled. */
    juce::String headTrackerStatus() const;
    /** [message thread] Lets this instance open the OSC port and applies the settings stored so far. The plug-in's
        entry point calls it; the command-line tool and most tests do not, so a state with the tracker on opens no
        socket there. */
    void enableHeadTrackerReceiver();

    /** [any non-audio thread] The chosen SOFA file and what became of it; never waits for a load in progress. */
    SofaStatus sofaStatus() const;
    HrirSource hrirSource() const noexcept { return static_cast<HrirSource> (hrirType.load()); }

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
    std::atomic<float> yawValue { Parameters::info[Parameters::yaw].defaultValue };
    std::atomic<float> pitchValue { Parameters::info[Parameters::pitch].defaultValue };
    std::atomic<float> rollValue { Parameters::info[Parameters::roll].defaultValue };
    /** A head tracker's orientation (the OSC receiver fills it); while active the three parameters are ignored. */
    HeadTrackerFeed headTrackerFeed;
    std::atomic<bool> guiNeedsUpdate { true };
    std::atomic<bool> layoutChanged { false };
    std::atomic<bool> hrirChanged { false };
    std::atomic<int> inputConfig { InputLayout::notChosen };
    std::atomic<int> hrirType { 0 };
    std::atomic<int> hrirEq { static_cast<int> (HrirEq::diffuseField) };
    std::atomic<bool> sofaLoaded { false };
    float bassFilterState[2] {};
    std::atomic<float> bassBoostGain { 0.0f };
    float bassBoostSmoothed = 0.0f;
    std::atomic<int> bassBoostIndex { 0 };
    std::atomic<int> lfeMode { Parameters::lfeForNewInstances };
    std::atomic<int> idxGUI { 0 };
    std::atomic<int> lockWidth { 0 };

private:
    // Guarded by statusLock; written together once a load has finished.
    mutable std::mutex statusLock;
    juce::String sofaPath;
    SofaStatus loadOutcome;

    // Held for a whole load, so that loads from different threads neither interleave nor publish out of order.
    std::mutex sofaLoadLock;

    /** [any non-audio thread, sofaLoadLock held] Copies the renderer's tracking note of the set it made last into
        loadOutcome. */
    void publishTrackingNote();

    // [audio thread] What applyHeadOrientation() last handed to the renderer.
    HeadOrientation sentOrientation;
    bool orientationSent = false;

    void clearUnrenderedOutputs (float* const* channels, int numChannels, int numSamples) const noexcept;

    // The OSC receiver's orientations go to headTrackerFeed (stored before the active flag).
    struct TrackerToFeed final : HeadTrackerReceiver::Output
    {
        explicit TrackerToFeed (HeadTrackerFeed& f) : feed (f) {}
        void headTrackerOrientation (bool active, const HeadOrientation&) noexcept override;
        HeadTrackerFeed& feed;
    };

    // Guarded by trackerLock; the receiver exists only once enabled and is destroyed before the feed.
    mutable std::mutex trackerLock;
    HeadTrackerSettings trackerSettings;
    TrackerToFeed trackerToFeed { headTrackerFeed };
    std::unique_ptr<HeadTrackerReceiver> trackerReceiver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellicorAudioProcessor)
};
