#pragma once

#include "Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/**
    The host's block loop over any juce::AudioProcessor: the processor itself in-process, or a built plug-in loaded
    through the hosting library. Header only, so that each side compiles it against its own copy of the framework.
*/
namespace TestSignals
{
    /** Runs signal through processBlock (or processBlockBypassed) in place, in blocks of the sizes nextBlockSize
        returns (0 allowed; the last block is cut to what is left), and returns the channels afterwards. */
    inline Channels processInBlocks (juce::AudioProcessor& processor, Channels signal,
                                     const std::function<int()>& nextBlockSize, bool bypassed = false)
    {
        const int channels = static_cast<int> (signal.size());
        const int numSamples = channels > 0 ? static_cast<int> (signal[0].size()) : 0;
        std::vector<float*> pointers (signal.size());
        juce::MidiBuffer midi;

        for (int start = 0; start < numSamples;)
        {
            const int length = std::min (nextBlockSize(), numSamples - start);

            for (size_t c = 0; c < signal.size(); ++c)
                pointers[c] = signal[c].data() + start;

            juce::AudioBuffer<float> buffer (pointers.data(), channels, length);

            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            start += length;
        }

        return signal;
    }

    inline Channels processInBlocks (juce::AudioProcessor& processor, Channels signal, int blockSize,
                                     bool bypassed = false)
    {
        return processInBlocks (processor, std::move (signal), [blockSize] { return blockSize; }, bypassed);
    }
}
