#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>

/**
    Drives an audio processor the way a host does for an offline render: configures its channels and rate,
    prepares it, primes it with silence, then hands it the stream in blocks of the host block size (the last block
    of a chunk may be shorter), in place, in a buffer of max(inputs, 2) channels whose channels past the inputs
    are cleared before each call, as a host clears output-only channels.

    Threads: one job's thread, which is the processor's audio thread for the render.
*/
class HostDriver
{
public:
    /** Shortest priming with silence; the processor's gains and filter switch settle well within it. */
    static constexpr int minimumPriming = 8192;
    /** Priming stops here even if a gain has not settled (it always has long before). */
    static constexpr int maximumPriming = 16 * minimumPriming;

    HostDriver (juce::AudioProcessor& processor, int numInputChannels, double sampleRate, int blockSize);

    /** setPlayConfigDetails + prepareToPlay. False when the processor refuses the channel count. */
    bool prepare();

    /** Silence, in host blocks, for minimumPriming samples and then until settled() says so; output discarded. */
    template <typename SettledTest>
    void prime (SettledTest settled)
    {
        juce::AudioBuffer<float> silence (numBufferChannels, juce::jmin (blockSize, minimumPriming));
        int primed = 0;
        while (primed < minimumPriming || (primed < maximumPriming && ! settled()))
        {
            // Exactly minimumPriming samples first, so the file starts at the same point of the processor's
            // 512-sample frames whatever the block size.
            const int room = primed < minimumPriming ? minimumPriming - primed : silence.getNumSamples();
            const int n = juce::jmin (silence.getNumSamples(), room);
            silence.clear();
            juce::AudioBuffer<float> view (silence.getArrayOfWritePointers(), numBufferChannels, 0, n);
            processor.processBlock (view, midi);
            primed += n;
        }
    }

    /** Processes numSamples of chunk (which has bufferChannels() channels) in host blocks, in place. Clears the
        channels past the inputs first. beforeBlock, when given, is called with each block's offset in the chunk. */
    void process (juce::AudioBuffer<float>& chunk, int numSamples, const std::function<void (int)>& beforeBlock = {});

    int bufferChannels() const noexcept { return numBufferChannels; }

    juce::AudioProcessor& processor;
    const int numInputs;
    const double rate;
    const int blockSize;

private:
    const int numBufferChannels;
    juce::MidiBuffer midi;
};
