/*
 * Builds processors the way a host would and pushes signals through them for tests. make sets the
 * host type, then the channel counts and rate through setHost, then optionally prepares, always
 * announcing a block size of 512. The two process overloads only forward to
 * TestSignals::processInBlocks. ReferenceRenderer configures a bare SpeakerRenderer once in its
 * constructor, and render then feeds it the input in fixed-size slices.
 */
#include "support/ProcessorHarness.h"

#include <cmath>

namespace ProcessorHarness
{
    void setHost (VellicorAudioProcessor& processor, int inputs, int outputs, double rate)
    {
        // The 512 announced here matches the block size make passes to prepareToPlay.
        processor.setPlayConfigDetails (inputs, outputs, rate, 512);
    }

    std::unique_ptr<VellicorAudioProcessor> make (int inputs, int outputs, double rate,
                                                  juce::PluginHostType::HostType host, bool prepare)
    {
        auto processor = std::make_unique<VellicorAudioProcessor>();
        // The host type is set before prepareToPlay below, so preparation already sees it.
        processor->hostType.type = host;
        setHost (*processor, inputs, outputs, rate);

        if (prepare)
            processor->prepareToPlay (rate, 512);

        return processor;
    }

    Channels process (VellicorAudioProcessor& processor, Channels signal, const std::function<int()>& nextBlockSize,
                      bool bypassed)
    {
        return TestSignals::processInBlocks (processor, std::move (signal), nextBlockSize, bypassed);
    }

    Channels process (VellicorAudioProcessor& processor, Channels signal, int blockSize, bool bypassed)
    {
        return TestSignals::processInBlocks (processor, std::move (signal), blockSize, bypassed);
    }

    Channels sine (int channels, int samples, double cyclesPerSample, float amplitude)
    {
        auto result = silence (channels, samples);

        for (auto& channel : result)
            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] = amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * cyclesPerSample
                                                                       * static_cast<double> (i)));

        return result;
    }

    ReferenceRenderer::ReferenceRenderer (int inputLayout, double rate)
    {
        renderer.setAngle (0.0f);
        renderer.setWidth (1.0f);
        renderer.setSpeakerLayout (1);
        renderer.setMasterGain (4.0f);
        renderer.prepare (rate);
        renderer.selectHrirSet (0);
        renderer.setInputLayout (inputLayout);
    }

    Channels ReferenceRenderer::render (const Channels& input, int numInputs, int blockSize)
    {
        // The processor renders with denormals flushed; so does the reference, for bit-equal results.
        const juce::ScopedNoDenormals noDenormals;
        // The length comes from channel 0, so input must not be empty and each of the first
        // numInputs channels must be at least that long.
        const int numSamples = static_cast<int> (input[0].size());
        auto output = silence (2, numSamples);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            // The last slice is shorter when the length is not a multiple: 1000 samples in blocks
            // of 512 give 512, then 488.
            const int length = std::min (blockSize, numSamples - start);
            // There is room for eight input pointers, so numInputs must not exceed 8; unused
            // entries stay null.
            const float* in[8] {};
            float* out[2] { output[0].data() + start, output[1].data() + start };

            for (int c = 0; c < numInputs; ++c)
                in[c] = input[static_cast<size_t> (c)].data() + start;

            renderer.process (in, out, numInputs, 2, length);
        }

        return output;
    }
}
