// The standalone program's file player under RealtimeSanitizer: its render call (file samples into the processor,
// loop wrap, pause, seek, end of file) runs inside a [[clang::nonblocking]] function, as the device callback runs it.

#include "processor/PluginProcessor.h"
#include "standalone/FilePlayer.h"

#include <gtest/gtest.h>

namespace
{
void renderRealtime (FilePlayer& player, VellicorAudioProcessor& processor, juce::AudioBuffer<float>& out, int n) [[clang::nonblocking]]
{
    player.render (processor, out.getArrayOfWritePointers(), out.getNumChannels(), n);
}
} // namespace

TEST (RealtimeFilePlayer, PlaysLoopsPausesAndSeeksWithoutBlocking)
{
    // A 5.1 file of 3000 samples of a ramp.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvalinth-rt", ".wav");
    {
        juce::AudioBuffer<float> ramp (6, 3000);
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < 3000; ++i)
                ramp.setSample (c, i, (float) ((i + c) % 100) / 100.0f - 0.5f);
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0, 6, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (ramp, 0, 3000));
    }

    VellicorAudioProcessor processor;
    FilePlayer player;
    juce::String error;
    ASSERT_TRUE (player.open (file, error)) << error;
    ASSERT_TRUE (player.prepare (processor, 512));
    file.deleteFile();

    juce::AudioBuffer<float> out (2, 1500);
    player.looping = true;
    player.playing = true;
    for (const int n : { 1500, 1, 700, 1500, 512 })
        renderRealtime (player, processor, out, n);
    EXPECT_TRUE (player.playing.load());
    EXPECT_GT (out.getMagnitude (0, 512), 0.0f);

    player.playing = false;
    renderRealtime (player, processor, out, 1000);
    player.position = 2900;
    player.looping = false;
    player.playing = true;
    renderRealtime (player, processor, out, 1500);
    EXPECT_FALSE (player.playing.load());
}
