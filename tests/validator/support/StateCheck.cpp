/*
 * Checks what a saved state does to the processor. run gives the block to a fresh processor,
 * renders two blocks and fails on any non-finite sample. It then reads the state that processor
 * writes back as XML and requires a Root element whose children match elementNames exactly and in
 * order. A second fresh processor takes that written state, renders, and must write the same
 * bytes. Each step returns a message at its first failure, and an empty string means every step
 * passed.
 */
#include "StateCheck.h"

#include "processor/PluginProcessor.h"

#include <cmath>
#include <iterator>
#include <memory>

namespace
{
    constexpr int channels = 2;
    constexpr int blockSize = 1024;   // two 512-sample frames: a filter switch and its crossfade end inside it
    constexpr double rate = 44100.0;    // the built-in dense set's own rate: no resampling, so fuzz runs stay fast
    // The twenty child tags the written document must hold, compared by position: a renamed,
    // missing, extra or reordered element fails.
    constexpr const char* elementNames[] { "Angle",  "Width",          "Gain",        "idxInputConfig", "idxBassBoost",
                                           "idxGUI", "SofaPresetName", "idxHrirType", "lockWidth",      "idxHrirEq",
                                           "idxLfe", "Yaw",            "Pitch",       "Roll",           "oscPort",
                                           "oscNetwork", "oscInvertYaw", "oscInvertPitch", "oscInvertRoll", "oscOn" };

    std::unique_ptr<VellicorAudioProcessor> makeProcessor()
    {
        auto processor = std::make_unique<VellicorAudioProcessor>();
        // The layout and rate are set before prepareToPlay, so the processor prepares for two
        // inputs and two outputs at 44.1 kHz.
        processor->setPlayConfigDetails (channels, channels, rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        return processor;
    }

    bool renderFiniteBlocks (VellicorAudioProcessor& processor)
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < 2; ++block)
        {
            // The buffer is refilled for each block because processBlock overwrites it. Every 64th
            // sample (0, 64, 128, ...) is a full-scale impulse, and between them runs a
            // 0.25-amplitude sine shifted by one sample per channel.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, i % 64 == 0 ? 1.0f : 0.25f * std::sin (0.05f * static_cast<float> (i + c)));

            processor.processBlock (buffer, midi);

            // Only NaN and infinities fail here; subnormal or very large finite samples pass.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        return false;
        }

        return true;
    }

    std::string checkWrittenDocument (const juce::MemoryBlock& written)
    {
        const auto document = juce::AudioProcessor::getXmlFromBinary (written.getData(), static_cast<int> (written.getSize()));

        if (document == nullptr)
            return "the written state does not read back";

        if (document->getTagName() != "Root")
            return "the written state's outermost element is " + document->getTagName().toStdString();

        int index = 0;

        for (auto* child : document->getChildIterator())
        {
            // The bound is tested first, so extra children end the check before elementNames is
            // read past its end.
            if (index >= static_cast<int> (std::size (elementNames)) || child->getTagName() != elementNames[index])
                return "the written state's elements are not the expected ones in order";

            ++index;
        }

        if (index != static_cast<int> (std::size (elementNames)))
            return "the written state has " + std::to_string (index) + " elements";

        return {};
    }

    // Skips the first 8 bytes and the last byte of the block, leaving the text between them for
    // the failure message. Blocks of 9 bytes or fewer give an empty string.
    std::string text (const juce::MemoryBlock& state)
    {
        return state.getSize() > 9 ? std::string (static_cast<const char*> (state.getData()) + 8, state.getSize() - 9)
                                   : std::string();
    }
}

namespace StateCheck
{
    std::string run (const void* stateBlock, size_t size)
    {
        auto processor = makeProcessor();
        // Sizes above 1 << 30 are cut to that length, so the cast to int cannot overflow.
        processor->setStateInformation (stateBlock, static_cast<int> (std::min (size, static_cast<size_t> (1 << 30))));

        if (! renderFiniteBlocks (*processor))
            return "a block rendered after the state holds a NaN or an infinity";

        juce::MemoryBlock written;
        processor->getStateInformation (written);

        if (auto problem = checkWrittenDocument (written); ! problem.empty())
            return problem;

        auto restored = makeProcessor();
        restored->setStateInformation (written.getData(), static_cast<int> (written.getSize()));

        if (! renderFiniteBlocks (*restored))
            return "a block rendered after the written state holds a NaN or an infinity";

        juce::MemoryBlock rewritten;
        restored->getStateInformation (rewritten);

        // Byte-for-byte equality: any difference between the two written states fails.
        if (rewritten != written)
            return "a written state does not come back unchanged:\n  written:   " + text (written)
                   + "\n  rewritten: " + text (rewritten);

        return {};
    }
}
