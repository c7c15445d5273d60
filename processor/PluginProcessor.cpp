#include "processor/PluginProcessor.h"

#include "processor/HostParameter.h"

#include "editor/PluginEditor.h"
#include "editor/QuilloryLookAndFeel.h"

#include <cmath>

VellicorAudioProcessor::VellicorAudioProcessor()
{
    setLatencySamples (latencySamples);

    // Parameter objects only for their texts in units; the values stay in the atomics below.
    for (int index = 0; index < numParameters; ++index)
        addParameter (new HostParameter (*this, index));

    // Through setParameter, so the renderer receives Angle 0 and Width 1 and stops rendering silence.
    setParameterNotifyingHost (angleParameter, 0.0f);
    setParameterNotifyingHost (widthParameter, 1.0f);
    setParameterNotifyingHost (gainParameter, 0.9f);

    inputConfig = InputLayout::notChosen;
    renderer.setSpeakerLayout (1);
    renderer.setMasterGain (4.0f);

    gainTarget = 1.0f;
    gainSmoothed = 1.0f;
    guiNeedsUpdate = true;
    hrirType = 0;
    layoutChanged = false;
    hrirChanged = false;
    sofaLoaded = false;
    lockWidth = 0;
    bassBoostIndex = 0;
    idxGUI = 0;
    bassBoostGain = 0.0f;
    bassBoostSmoothed = 0.0f;
    bassFilterState[0] = bassFilterState[1] = 0.0f;
}

VellicorAudioProcessor::~VellicorAudioProcessor() = default;

//==============================================================================
const juce::String VellicorAudioProcessor::getName() const { return "Orvalinth"; }

void VellicorAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // Cubase and Nuendo report their channel counts reliably only once blocks run: the first block detects there.
    if (inputConfig.load() == InputLayout::notChosen && ! (hostType.isCubase() || hostType.isNuendo()))
        detectInputLayout();

    setLatencySamples (latencySamples);
    renderer.selectDefaultTable (sampleRate);
    hrirChanged = true;
}

void VellicorAudioProcessor::releaseResources() {}

void VellicorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    if (inputConfig.load() == InputLayout::notChosen)
        detectInputLayout();

    if (hrirChanged.exchange (false))
        renderer.selectHrirSet (hrirType.load() == 1 && sofaLoaded.load() ? 1 : 0);

    if (layoutChanged.load())
        applyInputLayout();

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    float* const* channels = buffer.getArrayOfWritePointers();

    // The host now gives fewer channels than the layout reads: choose again from what it gives.
    if (layoutChannels.load() > getTotalNumInputChannels())
        detectInputLayout();

    renderInPlace (channels, numChannels, numSamples);
    applyBassBoost (channels, juce::jmin (renderedOutputs, numChannels), numSamples);
    applyOutputGain (channels, numChannels, numSamples);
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

    clearUnrenderedOutputs (channels, numChannels, numSamples);
}

void VellicorAudioProcessor::renderInPlace (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The renderer writes two ears (or their mean into a single channel) and reads at most eight channels; a buffer
    // narrower than that is rendered with what it has instead of being read or written past its end.
    const int outputs = juce::jmin (renderedOutputs, numChannels);

    if (outputs <= 0)
        return;

    const int inputs = juce::jlimit (0, juce::jmin (numChannels, SpeakerRenderer::numSlots), layoutChannels.load());
    const int used = juce::jmax (inputs, outputs);
    float* piece[SpeakerRenderer::numSlots];

    // The renderer takes at most maxBlock samples per call; its output is the input delayed by a fixed number of
    // samples whatever the call sizes, so longer host blocks are rendered piece by piece.
    for (int start = 0; start < numSamples; start += SpeakerRenderer::maxBlock)
    {
        const int length = juce::jmin (SpeakerRenderer::maxBlock, numSamples - start);

        for (int c = 0; c < used; ++c)
            piece[c] = channels[c] + start;

        renderer.process (piece, piece, inputs, outputs, length);
    }
}

namespace
{
    constexpr double settleThreshold = 1.0e-6;

    // One step of the one-pole glide (in double, stored as float). Float rounding can stall the glide a few ulps
    // short of the target, where it would never come within 1e-6 of it (a gain of 1 stalls about 6e-6 below):
    // a step that no longer moves takes the target.
    float glideStep (float value, float target) noexcept
    {
        const auto next = static_cast<float> (0.995 * static_cast<double> (value) + 0.005 * static_cast<double> (target));
        return next == value ? target : next;
    }

    bool isSettled (float value, float target) noexcept
    {
        return std::abs (static_cast<double> (value - target)) <= settleThreshold;
    }
}

// The glide, the snap to the target and the skip are decided per sample, so that the output does not depend on
// where the host's blocks begin.
void VellicorAudioProcessor::applyBassBoost (float* const* channels, int numChannels, int numSamples) noexcept
{
    const float target = bassBoostGain.load();
    float amount = bassBoostSmoothed;

    for (int i = 0; i < numSamples; ++i)
    {
        if (target == 0.0f && amount == 0.0f)
            break;   // the stage is off: the filter keeps its state until the boost comes back

        amount = isSettled (amount, target) ? target : glideStep (amount, target);

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = channels[c][i];
            auto y = static_cast<float> (0.01 * static_cast<double> (x) + 0.99 * static_cast<double> (bassFilterState[c]));

            if (std::abs (static_cast<double> (y)) < settleThreshold)
                y = 0.0f;

            bassFilterState[c] = y;
            channels[c][i] = y * amount + x;
        }
    }

    bassBoostSmoothed = amount;
}

void VellicorAudioProcessor::applyOutputGain (float* const* channels, int numChannels, int numSamples) noexcept
{
    const float target = gainTarget.load();
    float gain = gainSmoothed;
    int i = 0;

    for (; i < numSamples && ! isSettled (gain, target); ++i)
    {
        gain = glideStep (gain, target);

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= gain;
    }

    if (i < numSamples || isSettled (gain, target))
    {
        gain = target;

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (channels[c] + i, gain, numSamples - i);
    }

    gainSmoothed = gain;
}

void VellicorAudioProcessor::clearUnrenderedOutputs (float* const* channels, int numChannels,
                                                     int numSamples) const noexcept
{
    const int end = juce::jmin (getTotalNumOutputChannels(), numChannels);

    for (int c = renderedOutputs; c < end; ++c)
        juce::FloatVectorOperations::clear (channels[c], numSamples);
}

//==============================================================================
void VellicorAudioProcessor::detectInputLayout() noexcept
{
    const int hostChannels = getTotalNumInputChannels();
    layoutChannels = hostChannels;

    const int chosen = InputLayout::forHost (hostChannels, hostType.isLogic(), hostType.isProTools());

    if (inputConfig.exchange (chosen) != chosen)
        layoutChanged = true;

    applyInputLayout();
}

void VellicorAudioProcessor::applyInputLayout() noexcept
{
    // Taken before inputConfig is read: a choice stored meanwhile keeps its flag and is applied next block.
    layoutChanged = false;

    const int index = inputConfig.load();
    layoutChannels = InputLayout::channelCount (index);
    renderer.setInputLayout (InputLayout::rendererLayout (index));
}

//==============================================================================
const juce::String VellicorAudioProcessor::getInputChannelName (int channelIndex) const
{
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

juce::AudioProcessorEditor* VellicorAudioProcessor::createEditor()
{
    return new VellicorAudioProcessorEditor (*this);
}

bool VellicorAudioProcessor::hasEditor() const { return true; }

//==============================================================================
int VellicorAudioProcessor::getNumParameters() { return numParameters; }

const juce::String VellicorAudioProcessor::getParameterName (int index)
{
    switch (index)
    {
        case angleParameter: return "Angle";
        case widthParameter: return "Width";
        case gainParameter: return "Gain";
        default: return {};
    }
}

juce::String VellicorAudioProcessor::getParameterID (int index)
{
    switch (index)
    {
        case angleParameter: return "angle";
        case widthParameter: return "width";
        case gainParameter: return "gain";
        default: return juce::String (index);
    }
}

float VellicorAudioProcessor::getParameter (int index)
{
    switch (index)
    {
        case angleParameter: return angleValue.load();
        case widthParameter: return widthValue.load();
        case gainParameter: return gainValue.load();
        default: return 0.0f;
    }
}

const juce::String VellicorAudioProcessor::getParameterText (int index)
{
    if (index < 0 || index >= numParameters)
        return {};

    return ParameterText::textForValue (static_cast<ParameterText::Kind> (index), getParameter (index));
}

float VellicorAudioProcessor::getParameterDefaultValue (int index)
{
    switch (index)
    {
        case widthParameter: return 1.0f;
        case gainParameter: return 0.9f;
        default: return 0.0f;
    }
}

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
            gainTarget = gainForParameter (value);
            break;
        default:
            return;
    }

    guiNeedsUpdate = true;
}

float VellicorAudioProcessor::gainForParameter (float value) noexcept
{
    const float decibels = value * 100.0f + (-90.0f);

    if (! (decibels > -100.0f))
        return 0.0f;

    const float gain = std::pow (10.0f, decibels * 0.05f);

    // A damaged value far above the range would otherwise turn the output into infinities.
    return std::isfinite (gain) ? gain : 0.0f;
}

float VellicorAudioProcessor::bassBoostAmount (int index) noexcept
{
    switch (index)
    {
        case 1: return 1.0f;
        case 2: return 2.0f;
        case 3: return 4.0f;
        default: return 0.0f;
    }
}

//==============================================================================
int VellicorAudioProcessor::getNumPrograms() { return 1; }
int VellicorAudioProcessor::getCurrentProgram() { return 0; }
void VellicorAudioProcessor::setCurrentProgram (int) {}
const juce::String VellicorAudioProcessor::getProgramName (int) { return "Default"; }
void VellicorAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VellicorAudioProcessor();
}
