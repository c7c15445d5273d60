#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class VellicorAudioProcessor;

/**
    Plays a WAV, AIFF or FLAC file of 1, 2, 6 or 8 channels through the processor, in place of the audio input:
    the file is read whole into memory, the processor gets the file's channel count as its input (so it chooses the
    layout from it, as the command-line renderer does), is prepared and primed with silence the way the renderer
    primes it, and then each render() call feeds it the next samples of the file, or silence while paused.

    Playing from the start right after prepare() gives, sample for sample, what `orvalinth-render --raw` writes
    for the file.

    Threads:
      - [message thread] open(), prepare(), with the audio callback that calls render() detached (the track and the
        work buffer are replaced only then).
      - [audio thread] render(): copies and processes only; no allocation, lock or file access.
      - [any thread] play, pause, loop and seek through the atomics.
*/
class FilePlayer
{
public:
    /** Reads the file. False with a one-line reason (unreadable, or a channel count the plug-in has no layout for);
        the player then keeps the file it had. */
    bool open (const juce::File& file, juce::String& error);
    /** Configures the processor for the file's channels at the file's rate, prepares it for blocks of at most
        maxBlockSize and primes it. The position returns to the start, paused. False without a file. */
    bool prepare (VellicorAudioProcessor& processor, int maxBlockSize);

    /** [audio thread] Next numSamples of the processor's output into outputs (its two ears on the first two, the
        others cleared). */
    void render (VellicorAudioProcessor& processor, float* const* outputs, int numOutputs, int numSamples) noexcept;

    bool hasFile() const noexcept { return audio != nullptr; }
    int numChannels() const noexcept { return audio != nullptr ? audio->getNumChannels() : 0; }
    juce::int64 length() const noexcept { return audio != nullptr ? audio->getNumSamples() : 0; }
    double sampleRate() const noexcept { return rate; }
    juce::String fileName() const { return name; }

    std::atomic<bool> playing { false };
    std::atomic<bool> looping { false };
    /** Next sample of the file to play; a writer (seek) stores any value in 0..length(). */
    std::atomic<juce::int64> position { 0 };

private:
    std::unique_ptr<juce::AudioBuffer<float>> audio;
    double rate = 0.0;
    juce::String name;
    juce::AudioBuffer<float> work;
    int blockSize = 0;
    juce::MidiBuffer midi;
};
