#include "support/ProcessorHarness.h"

#include <cmath>
#include <random>

namespace ProcessorHarness
{
    void setHost (VellicorAudioProcessor& processor, int inputs, int outputs, double rate)
    {
        processor.setPlayConfigDetails (inputs, outputs, rate, 512);
    }

    std::unique_ptr<VellicorAudioProcessor> make (int inputs, int outputs, double rate,
                                                  juce::PluginHostType::HostType host, bool prepare)
    {
        auto processor = std::make_unique<VellicorAudioProcessor>();
        processor->hostType.type = host;
        setHost (*processor, inputs, outputs, rate);

        if (prepare)
            processor->prepareToPlay (rate, 512);

        return processor;
    }

    Channels process (VellicorAudioProcessor& processor, Channels signal, const std::function<int()>& nextBlockSize,
                      bool bypassed)
    {
        const int numChannels = static_cast<int> (signal.size());
        const int numSamples = numChannels > 0 ? static_cast<int> (signal[0].size()) : 0;
        std::vector<float*> pointers (signal.size());
        juce::MidiBuffer midi;

        for (int start = 0; start < numSamples;)
        {
            const int length = std::min (nextBlockSize(), numSamples - start);

            for (size_t c = 0; c < signal.size(); ++c)
                pointers[c] = signal[c].data() + start;

            juce::AudioBuffer<float> buffer (pointers.data(), numChannels, length);

            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            start += length;
        }

        return signal;
    }

    Channels process (VellicorAudioProcessor& processor, Channels signal, int blockSize, bool bypassed)
    {
        return process (processor, std::move (signal), [blockSize] { return blockSize; }, bypassed);
    }

    Channels silence (int channels, int samples)
    {
        return Channels (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (samples), 0.0f));
    }

    Channels noise (int channels, int samples, unsigned seed, float amplitude)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
        auto result = silence (channels, samples);

        for (auto& channel : result)
            for (auto& sample : channel)
                sample = distribution (generator);

        return result;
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
        const int numSamples = static_cast<int> (input[0].size());
        auto output = silence (2, numSamples);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int length = std::min (blockSize, numSamples - start);
            const float* in[8] {};
            float* out[2] { output[0].data() + start, output[1].data() + start };

            for (int c = 0; c < numInputs; ++c)
                in[c] = input[static_cast<size_t> (c)].data() + start;

            renderer.process (in, out, numInputs, 2, length);
        }

        return output;
    }

    float maxDifference (const Channels& a, const Channels& b, int numChannels)
    {
        float largest = 0.0f;

        for (size_t c = 0; c < static_cast<size_t> (numChannels); ++c)
            for (size_t i = 0; i < a[c].size(); ++i)
                largest = std::max (largest, std::abs (a[c][i] - b[c][i]));

        return largest;
    }
}
