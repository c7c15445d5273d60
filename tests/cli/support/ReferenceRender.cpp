/*
 * Computes the command's expected output inside the test process. It drives a fresh processor
 * block by block over one buffer, in place, so tests can compare the result with the command's
 * output sample for sample.
 */
#include "support/ReferenceRender.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

juce::AudioBuffer<float> referenceRender (const juce::AudioBuffer<float>& input, double sampleRate,
                                          const ReferenceSettings& settings, bool raw)
{
    constexpr int block = 512, priming = 8192, latency = Parameters::latencySamples;
    const int inputs = input.getNumChannels();
    // At least two channels are needed because the processor writes its stereo output into the
    // same buffer; a mono input gets a silent second channel.
    const int channels = std::max (inputs, 2);

    VellicorAudioProcessor processor;
    processor.setParameter (0, settings.angle);
    processor.setParameter (1, settings.width);
    processor.setParameter (2, settings.gain);
    processor.setBassBoost (settings.bass);
    processor.setLfeMode (settings.lfe);
    processor.setHrirEq (settings.hrirEq);   // before the file, as a saved state is read
    if (settings.layout >= 0)
        processor.setInputLayout (settings.layout);
    if (! settings.sofaPath.empty())
    {
        EXPECT_TRUE (processor.chooseSofa (settings.sofaPath)) << settings.sofaPath;
    }
    processor.setPlayConfigDetails (inputs, 2, sampleRate, block);
    processor.prepareToPlay (sampleRate, block);
    // The skip below uses this constant, so the test fails if the processor reports a different
    // latency.
    EXPECT_EQ (processor.getLatencySamples(), latency);

    const int skip = raw ? 0 : latency;
    const int streamLength = input.getNumSamples() + skip;
    juce::AudioBuffer<float> stream (channels, priming + streamLength);
    stream.clear();
    for (int c = 0; c < inputs; ++c)
        stream.copyFrom (c, priming, input, c, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    // Example with 3000 input samples, not raw: the stream holds 8192 + 3536 samples. Sixteen
    // blocks of 512 cover the priming, then six full blocks and one of 464 cover the rest, and the
    // output is copied from 8192 + 536 onward.
    for (int start = 0; start < stream.getNumSamples();)
    {
        // Priming ends on a block boundary of its own, as the command's does.
        const int end = start < priming ? priming : stream.getNumSamples();
        const int n = std::min (block, end - start);
        // The view refers to the stream's memory without copying it, so each block is processed in
        // place and the output lands in channels 0 and 1.
        juce::AudioBuffer<float> view (stream.getArrayOfWritePointers(), channels, start, n);
        processor.processBlock (view, midi);
        start += n;
    }

    juce::AudioBuffer<float> output (2, input.getNumSamples());
    for (int c = 0; c < 2; ++c)
        output.copyFrom (c, 0, stream, c, priming + skip, input.getNumSamples());
    return output;
}
