#pragma once

#include "BlockLoop.h"
#include "processor/PluginProcessor.h"

#include <functional>
#include <memory>
#include <vector>

/**
    Drives a VellicorAudioProcessor as a host would: channel counts, preparation, blocks of chosen sizes, in place.
    Signals are one vector per buffer channel (max(inputs, outputs) channels), [channel][sample].
*/
namespace ProcessorHarness
{
    using TestSignals::Channels;
    using TestSignals::maxDifference;
    using TestSignals::noise;
    using TestSignals::silence;

    constexpr double defaultRate = 44100.0;

    /** Sets the host's channel counts (as a wrapper does) and the host application. */
    void setHost (VellicorAudioProcessor& processor, int inputs, int outputs, double rate = defaultRate);

    /** A processor for a host with these channel counts; prepared unless prepare is false. */
    std::unique_ptr<VellicorAudioProcessor> make (int inputs, int outputs, double rate = defaultRate,
                                                  juce::PluginHostType::HostType host = juce::PluginHostType::UnknownHost,
                                                  bool prepare = true);

    /** Runs signal through processBlock (or processBlockBypassed) in place, in blocks of the sizes nextBlockSize
        returns, and returns the channels afterwards. */
    Channels process (VellicorAudioProcessor& processor, Channels signal, const std::function<int()>& nextBlockSize,
                      bool bypassed = false);
    Channels process (VellicorAudioProcessor& processor, Channels signal, int blockSize, bool bypassed = false);

    /** The same sine (frequency in cycles per sample) on every channel. */
    Channels sine (int channels, int samples, double cyclesPerSample, float amplitude);

    /** A bare renderer set up as the processor sets up its own (default HRIRs for the rate, Angle 0, Width 1,
        master gain 4, the given input layout): what the processor must produce before bass boost and gain. */
    class ReferenceRenderer
    {
    public:
        ReferenceRenderer (int inputLayout, double rate = defaultRate);

        /** Renders the first numInputs channels of input into two ear channels, in blocks of blockSize. */
        Channels render (const Channels& input, int numInputs, int blockSize = 512);

        SpeakerRenderer renderer { 0 };
    };
}
