#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>

/** An audio file's samples and format, as read back through the framework's readers. */
struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::String formatName;
    bool ok = false;
};

/** Writes buffer as WAV, AIFF or FLAC (by the path's extension) with the given bits (32: float WAV). */
bool writeAudio (const std::string& path, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits);

/** Reads a whole WAV, AIFF or FLAC file; ok is false when it cannot. */
AudioFile readAudio (const std::string& path);

/** Deterministic noise at about -20 dBFS on every channel. */
juce::AudioBuffer<float> noise (int channels, int length, int seed);

/** Largest absolute difference between two buffers; infinity when their shapes differ. */
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
