// The standalone program's file player, driven offline as the audio device would drive it: the same output as
// orvalinth-render --raw, loop, pause, seek without allocating or locking, and the files it refuses.

#include "processor/PluginProcessor.h"
#include "standalone/FilePlayer.h"
#include "support/AudioFiles.h"
#include "support/CliRun.h"
#include "support/RealtimeCallCounter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A folder name under the temporary directory that does not yet exist. It is created for one test
// and deleted, with everything written into it, when the Scratch goes out of scope.
struct Scratch
{
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
    std::string path (const char* name) const { return folder.getChildFile (name).getFullPathName().toStdString(); }

    // The name is chosen at member initialisation, before the constructor body creates the folder.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvalinth-player", "");
};

/** Plays the whole file from the start in device callbacks of varying sizes; two output channels. */
juce::AudioBuffer<float> playThrough (FilePlayer& player, VellicorAudioProcessor& processor, int length)
{
    juce::AudioBuffer<float> out (2, length);
    // These irregular sizes include a single sample and sizes that do not divide the file, so
    // blocks start at many offsets into it. They repeat every six blocks.
    const int sizes[] { 480, 512, 64, 1, 333, 1024 };
    // Set explicitly because an opened player starts paused.
    player.playing = true;
    for (int start = 0, i = 0; start < length; ++i)
    {
        // The last block is cut to what remains, so the loop ends exactly at length.
        const int n = juce::jmin (sizes[i % 6], length - start);
        // The pointers are taken again for each block so that each block writes at its own offset
        // into the output.
        float* channels[] { out.getWritePointer (0, start), out.getWritePointer (1, start) };
        player.render (processor, channels, 2, n);
        start += n;
    }
    return out;
}
} // namespace

TEST (FilePlayer, PlaysAFileBitForBitAsTheRendererWritesItRaw)
{
    struct Case
    {
        int channels;
        double rate;
        std::vector<std::string> options; // for the renderer; the same settings go to the player's processor
        float angle, width;
    };
    // Each option's value is paired with the parameter value the player's processor gets: angle 90
    // with 0.25, angle 270 with 0.75, width 40 with 0.4.
    const Case cases[] {
        { 1, 44100.0, {}, 0.0f, 1.0f },
        { 2, 48000.0, { "--angle", "90", "--width", "40" }, 0.25f, 0.4f },
        { 6, 48000.0, {}, 0.0f, 1.0f },
        { 8, 96000.0, { "--angle", "270" }, 0.75f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels at " + std::to_string ((int) c.rate));
        Scratch scratch;
        const auto input = scratch.path ("in.wav"), rendered = scratch.path ("raw.wav");
        // The block sizes sum to 480 + 512 + 64 + 1 + 333 + 1024 = 2414, so 30000 samples run the
        // pattern about 12 times.
        const int length = 30000;
        ASSERT_TRUE (writeAudio (input, noise (c.channels, length, c.channels), c.rate, 32));

        auto args = c.options;
        // With --raw and 32-bit output, the rendered file can be compared bit for bit with the
        // player's float output.
        args.insert (args.end(), { "--raw", "--bits", "32", "--quiet", input, rendered });
        const auto run = runRender (args, scratch.folder.getFullPathName().toStdString());
        ASSERT_EQ (run.exitStatus, 0) << run.err;
        const auto reference = readAudio (rendered);
        ASSERT_TRUE (reference.ok);
        ASSERT_EQ (reference.samples.getNumSamples(), length);

        VellicorAudioProcessor processor;
        processor.setParameter (VellicorAudioProcessor::angleParameter, c.angle);
        processor.setParameter (VellicorAudioProcessor::widthParameter, c.width);
        FilePlayer player;
        juce::String error;
        ASSERT_TRUE (player.open (juce::File (input), error)) << error;
        EXPECT_EQ (player.numChannels(), c.channels);
        EXPECT_EQ (player.sampleRate(), c.rate);
        ASSERT_TRUE (player.prepare (processor, 512));
        // After prepare, the processor's input channel count follows the file, so a six-channel
        // file feeds six inputs.
        EXPECT_EQ (processor.getTotalNumInputChannels(), c.channels);

        const auto played = playThrough (player, processor, length);
        // memcmp allows no tolerance, so any difference in processing fails; maxDifference only
        // reports how large the difference was.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (played.getReadPointer (ch), reference.samples.getReadPointer (ch), sizeof (float) * (size_t) length), 0)
                << "channel " << ch << " differs by up to " << maxDifference (played, reference.samples);
        // Guards against both outputs being silent, which would also compare equal.
        EXPECT_GT (played.getMagnitude (0, length), 0.01f);
        // At the end of the file without Loop the player stops.
        EXPECT_FALSE (player.playing.load());
        // The position stops at the file's length rather than wrapping back to 0.
        EXPECT_EQ (player.position.load(), length);
    }
}

TEST (FilePlayer, LoopsPausesAndSeeks)
{
    Scratch scratch;
    const auto input = scratch.path ("ramp.wav");
    juce::AudioBuffer<float> ramp (1, 1000);
    for (int i = 0; i < 1000; ++i)
        ramp.setSample (0, i, (float) (i + 1) / 1000.0f);
    ASSERT_TRUE (writeAudio (input, ramp, 48000.0, 32));

    VellicorAudioProcessor processor;
    FilePlayer player;
    juce::String error;
    ASSERT_TRUE (player.open (juce::File (input), error)) << error;
    ASSERT_TRUE (player.prepare (processor, 512));
    EXPECT_FALSE (player.playing.load()) << "opens paused";

    juce::AudioBuffer<float> out (2, 700);
    // The counts add up over every render, so one check at the end covers each state the player
    // went through.
    RealtimeCallCounter::Counts counts;
    auto render = [&] (int n) {
        // The counter lives only around render, so setting looping, playing and position between
        // calls is not counted.
        const RealtimeCallCounter counter;
        player.render (processor, out.getArrayOfWritePointers(), 2, n);
        const auto c = counter.counts();
        counts.allocations += c.allocations;
        counts.frees += c.frees;
        counts.locks += c.locks;
    };

    render (700);
    EXPECT_EQ (player.position.load(), 0) << "paused: the position holds";

    player.looping = true;
    player.playing = true;
    render (700);
    render (700);
    EXPECT_TRUE (player.playing.load());
    // 700 + 700 = 1400 samples; wrapping at 1000 leaves the position at 1400 - 1000 = 400.
    EXPECT_EQ (player.position.load(), 400) << "1400 samples of a 1000-sample file, looping";

    // Writing the position directly is the seek. From 900 only 100 samples remain, so the
    // 700-sample block runs past the end and, with looping off, stops at 1000.
    player.position = 900; // a seek
    player.looping = false;
    render (700);
    EXPECT_FALSE (player.playing.load());
    EXPECT_EQ (player.position.load(), 1000);

    // Paused, playing, wrapping, seeking and stopping all ran as the audio thread runs them.
    if (RealtimeCallCounter::available())
    {
        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.frees, 0);
        EXPECT_EQ (counts.locks, 0);
    }
}

TEST (FilePlayer, RefusesFilesWithoutALayoutAndKeepsTheOneItHas)
{
    Scratch scratch;
    const auto good = scratch.path ("stereo.wav");
    ASSERT_TRUE (writeAudio (good, noise (2, 100, 1), 44100.0, 24));
    FilePlayer player;
    juce::String error;
    // The stereo file is opened first so that each refusal can be shown to leave it in place.
    ASSERT_TRUE (player.open (juce::File (good), error));

    struct Case
    {
        std::string name;
        int channels;
        std::string reason;
    };
    // channels > 0: a real file with that many channels; 0: never written, so the path does not
    // exist; -1: a .wav name holding plain text.
    const Case cases[] { { "three.wav", 3, "has 3 channels" }, { "five.flac", 5, "has 5 channels" },
                         { "seven.aiff", 7, "has 7 channels" }, { "missing.wav", 0, "not a WAV, AIFF or FLAC file" },
                         { "text.wav", -1, "not a WAV, AIFF or FLAC file" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = scratch.path (c.name.c_str());
        if (c.channels > 0)
        {
            ASSERT_TRUE (writeAudio (path, noise (c.channels, 100, 2), 44100.0, 16));
        }
        if (c.channels < 0)
        {
            ASSERT_TRUE (juce::File (path).replaceWithText ("not audio"));
        }
        // Cleared each time so that a reason left over from the previous case cannot satisfy the
        // contains check.
        error = {};
        EXPECT_FALSE (player.open (juce::File (path), error));
        EXPECT_TRUE (error.contains (c.reason)) << error;
        // A refused open keeps the earlier file's name and channel count.
        EXPECT_EQ (player.fileName(), "stereo.wav");
        EXPECT_EQ (player.numChannels(), 2);
    }
}
