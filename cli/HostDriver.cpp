/*
 * Sets up the driver and splits each chunk into host-size blocks that are handed to the processor
 * in place. prepare() has to configure and prepare the processor before process() or prime() is
 * called.
 */
#include "cli/HostDriver.h"

HostDriver::HostDriver (juce::AudioProcessor& processorToDrive, int numInputChannels, double sampleRate, int hostBlockSize)
    : processor (processorToDrive),
      numInputs (numInputChannels),
      rate (sampleRate),
      blockSize (hostBlockSize),
      numBufferChannels (juce::jmax (numInputChannels, 2))
{
}

bool HostDriver::prepare()
{
    processor.setPlayConfigDetails (numInputs, 2, rate, blockSize);
    // The processor may change a requested configuration, and a count that differs means it
    // refused the layout.
    if (processor.getTotalNumInputChannels() != numInputs || processor.getTotalNumOutputChannels() != 2)
        return false;
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, blockSize);
    return true;
}

void HostDriver::process (juce::AudioBuffer<float>& chunk, int numSamples, const std::function<void (int)>& beforeBlock)
{
    jassert (chunk.getNumChannels() == numBufferChannels && numSamples <= chunk.getNumSamples());
    // For a mono input, channel 1 is output-only and still holds the previous chunk's output
    // unless it is cleared.
    for (int c = numInputs; c < numBufferChannels; ++c)
        chunk.clear (c, 0, numSamples);

    // With 1000 samples and a block size of 512, the blocks are 512 samples at offset 0 and 488 at
    // offset 512.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - start);
        // The view points into chunk's own memory at start, so the processor's output lands in
        // chunk.
        juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), numBufferChannels, start, n);
        if (beforeBlock)
            beforeBlock (start);
        processor.processBlock (block, midi);
    }
}
