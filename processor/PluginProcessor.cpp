/*
 * Implements the processor's host-facing calls and its per-block path. The constructor registers
 * the six parameters and pushes their defaults through setParameter, so the renderer, the gain
 * target and the orientation atomics start in step. Parameter and settings calls on other threads
 * only store atomics and flags. processBlock reads them at its next block in a fixed order: input
 * layout detection, head orientation, HRIR set adoption and pending layout, then render, bass
 * boost, output gain and silencing of the outputs past the two ears. prepareToPlay builds the sets
 * for a rate and raises hrirChanged last, so the audio thread adopts them only once they are
 * complete.
 */
#include "processor/PluginProcessor.h"

#include "processor/HostParameter.h"

#include "renderer/BlockPath.h"

#include <cmath>

namespace
{
    // One pointer per thread: an instance constructed on another thread never replaces the one
    // seen here.
    thread_local VellicorAudioProcessor* lastConstructed = nullptr;
}

VellicorAudioProcessor* VellicorAudioProcessor::lastConstructedOnThisThread() noexcept { return lastConstructed; }

VellicorAudioProcessor::VellicorAudioProcessor()
{
    // Stored before the rest of the setup, so the pointer names this instance as soon as its
    // constructor has begun.
    lastConstructed = this;
    setLatencySamples (latencySamples);

    // Parameter objects only for their texts in units; the values stay in the atomics below.
    for (int index = 0; index < numParameters; ++index)
        addParameter (new HostParameter (*this, index));

    // Through setParameter, so the renderer receives Angle 0 and Width 1 and stops rendering silence.
    for (int index = 0; index < numParameters; ++index)
        setParameterNotifyingHost (index, Parameters::info[index].defaultValue);

    // notChosen makes the first prepareToPlay, or for Cubase and Nuendo the first block, choose
    // the layout from the host's channel count.
    inputConfig = InputLayout::notChosen;
    BlockPath::configure (renderer);
    // Yaw is automatable at any moment, so every set carries the directions a turned head needs.
    renderer.enableHeadTracking (true);
    renderer.setHrirEq (hrirEq.load());

    gainTarget = 1.0f;
    gainSmoothed = 1.0f;
    guiNeedsUpdate = true;
    hrirType = 0;
    layoutChanged = false;
    hrirChanged = false;
    sofaLoaded = false;
    lockWidth = 0;
    bassBoostIndex = 0;
    setLfeMode (Parameters::lfeForNewInstances);
    idxGUI = 0;
    bassBoostGain = 0.0f;
    bassBoostSmoothed = 0.0f;
    bassFilterState[0] = bassFilterState[1] = 0.0f;
}

VellicorAudioProcessor::~VellicorAudioProcessor()
{
    trackerReceiver.reset();   // joins its thread while the feed still exists
    // A later instance on this thread may already have replaced the pointer; it is cleared only
    // when it still names this one.
    if (lastConstructed == this)
        lastConstructed = nullptr;
}

//==============================================================================
const juce::String VellicorAudioProcessor::getName() const { return "Orvalinth"; }

void VellicorAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // Cubase and Nuendo report their channel counts reliably only once blocks run: the first block detects there.
    if (inputConfig.load() == InputLayout::notChosen && ! (hostType.isCubase() || hostType.isNuendo()))
        detectInputLayout();

    setLatencySamples (latencySamples);
    // The sets for this rate are made here, never in processBlock; the block after this adopts them.
    renderer.prepare (sampleRate);
    {
        // Waits for any SOFA load in progress, as publishTrackingNote requires, so the note
        // describes the set made last.
        const std::lock_guard<std::mutex> loading (sofaLoadLock);
        publishTrackingNote();
    }
    // Raised after the sets exist, so the exchange in processBlock selects a finished set.
    hrirChanged = true;
}

void VellicorAudioProcessor::releaseResources() {}

void VellicorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flushes denormals for this block only, so the gain and filter glides toward zero stay cheap.
    const juce::ScopedNoDenormals noDenormals;

    if (inputConfig.load() == InputLayout::notChosen)
        detectInputLayout();

    // Runs before rendering, so a new orientation is heard in this block.
    applyHeadOrientation();

    // Set 1 only when the source is SOFA and a file is loaded; a failed load, or a restored source
    // number such as 2, renders set 0, the built-in one.
    if (hrirChanged.exchange (false))
        renderer.selectHrirSet (hrirSource() == HrirSource::sofa && sofaLoaded.load() ? 1 : 0);

    // Raised by setInputLayout on another thread; applyInputLayout lowers it before reading
    // inputConfig.
    if (layoutChanged.load())
        applyInputLayout();

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    float* const* channels = buffer.getArrayOfWritePointers();

    // The host now gives fewer channels than the layout reads: choose again from what it gives.
    if (layoutChannels.load() > getTotalNumInputChannels())
        detectInputLayout();

    // The layout's channel count is passed beside the buffer's, and the check above keeps it
    // within the host's inputs.
    BlockPath::render (renderer, channels, numChannels, layoutChannels.load(), numSamples);
    // Only the two ear channels get the boost; bassBoostSmoothed and bassFilterState carry over
    // between blocks, so a change glides in.
    BlockPath::applyBassBoost (channels, juce::jmin (renderedOutputs, numChannels), numSamples, bassBoostGain.load(),
                               bassBoostSmoothed, bassFilterState);
    // Every channel is scaled while gainSmoothed moves toward gainTarget; Gain 0.9 is 0 dB, a
    // target of 1.0.
    BlockPath::applyOutputGain (channels, numChannels, numSamples, gainTarget.load(), gainSmoothed);
    // Comes after the gain stage, so channels past the two ears end silent whatever came before.
    clearUnrenderedOutputs (channels, numChannels, numSamples);
}

void VellicorAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    float* const* channels = buffer.getArrayOfWritePointers();

    // A mono input is heard on both ears; any other input passes through as it is.
    if (getTotalNumInputChannels() == 1)
        for (int c = 1; c < juce::jmin (renderedOutputs, numChannels); ++c)
            juce::FloatVectorOperations::copy (channels[c], channels[0], numSamples);

    // Bypass neither renders nor applies gain; the extra outputs are still silenced, as in
    // processBlock.
    clearUnrenderedOutputs (channels, numChannels, numSamples);
}

HeadOrientation VellicorAudioProcessor::headOrientation() const noexcept
{
    HeadOrientation o;
    // When the feed is inactive, the parameters give the degrees; a Yaw value of 0.75 gives 0.75 x
    // 360 - 180 = 90 degrees.
    if (! headTrackerFeed.read (o.yaw, o.pitch, o.roll))
        o = { Parameters::orientationDegrees (Parameters::yaw, yawValue.load()),
              Parameters::orientationDegrees (Parameters::pitch, pitchValue.load()),
              Parameters::orientationDegrees (Parameters::roll, rollValue.load()) };
    return o;
}

void VellicorAudioProcessor::applyHeadOrientation() noexcept
{
    // Only a change is handed over: the renderer looks for the nearest directions again after each one.
    const auto o = headOrientation();
    // orientationSent is false before the first block, so the first orientation is always handed
    // over, even one equal to sentOrientation's initial values.
    if (orientationSent && o.yaw == sentOrientation.yaw && o.pitch == sentOrientation.pitch && o.roll == sentOrientation.roll)
        return;
    renderer.setHeadOrientation (o.yaw, o.pitch, o.roll);
    sentOrientation = o;
    orientationSent = true;
}

bool VellicorAudioProcessor::gainsSettled() const noexcept
{
    // False while either the output gain or the bass boost is still gliding.
    return BlockPath::isSettled (gainSmoothed, gainTarget.load()) && BlockPath::isSettled (bassBoostSmoothed, bassBoostGain.load());
}

void VellicorAudioProcessor::clearUnrenderedOutputs (float* const* channels, int numChannels,
                                                     int numSamples) const noexcept
{
    // Bounded by both the host's output count and the buffer; with two outputs the loop below
    // clears nothing.
    const int end = juce::jmin (getTotalNumOutputChannels(), numChannels);

    for (int c = renderedOutputs; c < end; ++c)
        juce::FloatVectorOperations::clear (channels[c], numSamples);
}

//==============================================================================
void VellicorAudioProcessor::detectInputLayout() noexcept
{
    const int hostChannels = getTotalNumInputChannels();
    // Overwritten by applyInputLayout below with the chosen layout's own count.
    layoutChannels = hostChannels;

    // The choice depends on the channel count and on whether the host is Logic or Pro Tools.
    const int chosen = InputLayout::forHost (hostChannels, hostType.isLogic(), hostType.isProTools());

    // The flag is raised only when the choice differs from the stored one.
    if (inputConfig.exchange (chosen) != chosen)
        layoutChanged = true;

    applyInputLayout();
}

void VellicorAudioProcessor::applyInputLayout() noexcept
{
    // Taken before inputConfig is read: a choice stored meanwhile keeps its flag and is applied next block.
    layoutChanged = false;

    const int index = inputConfig.load();
    // A layout may read fewer channels than the host gives; processBlock detects again once it
    // would read more than the host gives.
    layoutChannels = InputLayout::channelCount (index);
    renderer.setInputLayout (InputLayout::rendererLayout (index));
}

//==============================================================================
const juce::String VellicorAudioProcessor::getInputChannelName (int channelIndex) const
{
    // One-based names: channel 0 is "1".
    return juce::String (channelIndex + 1);
}

const juce::String VellicorAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

bool VellicorAudioProcessor::isInputChannelStereoPair (int) const { return true; }
bool VellicorAudioProcessor::isOutputChannelStereoPair (int) const { return true; }
bool VellicorAudioProcessor::silenceInProducesSilenceOut() const { return false; }
double VellicorAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VellicorAudioProcessor::acceptsMidi() const { return true; }
bool VellicorAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* VellicorAudioProcessor::createEditor() { return nullptr; }

bool VellicorAudioProcessor::hasEditor() const { return true; }

//==============================================================================
int VellicorAudioProcessor::getNumParameters() { return numParameters; }

const juce::String VellicorAudioProcessor::getParameterName (int index)
{
    // An index outside 0..5 has an empty name.
    return Parameters::isValid (index) ? Parameters::info[index].name : "";
}

juce::String VellicorAudioProcessor::getParameterID (int index)
{
    // An index outside 0..5 gets its own number as text, such as "7", so identifiers stay
    // distinct.
    return Parameters::isValid (index) ? juce::String (Parameters::info[index].id) : juce::String (index);
}

// Returns the stored host value in 0..1, not the shown unit; unknown indices read 0.
float VellicorAudioProcessor::getParameter (int index)
{
    switch (index)
    {
        case angleParameter: return angleValue.load();
        case widthParameter: return widthValue.load();
        case gainParameter: return gainValue.load();
        case yawParameter: return yawValue.load();
        case pitchParameter: return pitchValue.load();
        case rollParameter: return rollValue.load();
        default: return 0.0f;
    }
}

const juce::String VellicorAudioProcessor::getParameterText (int index)
{
    if (index < 0 || index >= numParameters)
        return {};

    // The parameter index is passed as the ParameterText kind by its number.
    return ParameterText::textForValue (static_cast<ParameterText::Kind> (index), getParameter (index));
}

float VellicorAudioProcessor::getParameterDefaultValue (int index)
{
    return Parameters::isValid (index) ? Parameters::info[index].defaultValue : 0.0f;
}

// Values are stored as the host sends them; Yaw, Pitch and Roll are held to 0..1 only when
// orientationDegrees reads them.
void VellicorAudioProcessor::setParameter (int index, float value)
{
    switch (index)
    {
        case angleParameter:
            angleValue = value;
            renderer.setAngle (value);
            break;
        case widthParameter:
            widthValue = value;
            renderer.setWidth (value);
            break;
        case gainParameter:
            gainValue = value;
            // Linear gain for the audio thread to glide to: 0.9 gives 0 dB, 1.0; 0.0 gives -90 dB,
            // about 3.2e-5.
            gainTarget = Parameters::gainForValue (value);
            break;
        // Read at the start of the next block (applyHeadOrientation).
        case yawParameter: yawValue = value; break;
        case pitchParameter: pitchValue = value; break;
        case rollParameter: rollValue = value; break;
        default:
            // Unknown indices return without raising guiNeedsUpdate.
            return;
    }

    guiNeedsUpdate = true;
}

//==============================================================================
int VellicorAudioProcessor::getNumPrograms() { return 1; }
// A single program named "Default"; choosing or renaming it changes nothing.
int VellicorAudioProcessor::getCurrentProgram() { return 0; }
void VellicorAudioProcessor::setCurrentProgram (int) {}
const juce::String VellicorAudioProcessor::getProgramName (int) { return "Default"; }
void VellicorAudioProcessor::changeProgramName (int, const juce::String&) {}
