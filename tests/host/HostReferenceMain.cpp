// The processor run in this process, as a plug-in wrapper runs it: what a hosted plug-in must reproduce sample for
// sample. Usage: orvalinth_host_reference INPUTS OUTPUTS RATE BLOCK ANGLE WIDTH GAIN IN.raw OUT.raw
// IN.raw holds max(INPUTS, OUTPUTS) channels of float32, one channel after the other; OUT.raw gets the same
// shape after processing.

#include "processor/PluginProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 10)
    {
        std::fprintf (stderr, "usage: %s INPUTS OUTPUTS RATE BLOCK ANGLE WIDTH GAIN IN.raw OUT.raw\n", argv[0]);
        return 2;
    }

    const int inputs = std::atoi (argv[1]);
    const int outputs = std::atoi (argv[2]);
    const double rate = std::atof (argv[3]);
    const int blockSize = std::atoi (argv[4]);
    const int channels = std::max (inputs, outputs);

    juce::MemoryBlock data;

    if (! juce::File (argv[8]).loadFileAsData (data) || channels <= 0 || blockSize <= 0
        || data.getSize() % (sizeof (float) * static_cast<size_t> (channels)) != 0)
    {
        std::fprintf (stderr, "cannot read %s as %d channels\n", argv[8], channels);
        return 1;
    }

    const int numSamples = static_cast<int> (data.getSize() / (sizeof (float) * static_cast<size_t> (channels)));
    auto* samples = static_cast<float*> (data.getData());

    VellicorAudioProcessor processor;
    processor.setParameter (VellicorAudioProcessor::angleParameter, static_cast<float> (std::atof (argv[5])));
    processor.setParameter (VellicorAudioProcessor::widthParameter, static_cast<float> (std::atof (argv[6])));
    processor.setParameter (VellicorAudioProcessor::gainParameter, static_cast<float> (std::atof (argv[7])));
    processor.setPlayConfigDetails (inputs, outputs, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::MidiBuffer midi;
    std::vector<float*> pointers (static_cast<size_t> (channels));

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int length = std::min (blockSize, numSamples - start);

        for (int c = 0; c < channels; ++c)
            pointers[static_cast<size_t> (c)] = samples + static_cast<size_t> (c) * static_cast<size_t> (numSamples)
                                              + static_cast<size_t> (start);

        juce::AudioBuffer<float> buffer (pointers.data(), channels, length);
        processor.processBlock (buffer, midi);
    }

    if (! juce::File (argv[9]).replaceWithData (data.getData(), data.getSize()))
    {
        std::fprintf (stderr, "cannot write %s\n", argv[9]);
        return 1;
    }

    return 0;
}
