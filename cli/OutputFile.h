#pragma once

#include "cli/CommandLine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>

/**
    A two-channel audio file written under a hidden temporary name in the target's folder and renamed onto the
    target only when everything was written, so a failure never leaves a partial file: the temporary file is
    removed by abandon() or the destructor unless commit() succeeded.

    WAV (16, 24 bit or 32-bit float, the float kind with the format and fact chunks that readers expect),
    AIFF (16 or 24 bit) or FLAC (16 or 24 bit), by the target's extension (CommandLine::outputKind).
    It keeps the peak of what it was given and counts the samples beyond full scale, which integer formats clip.

    Threads: one job's thread; no shared state.
*/
class OutputFile
{
public:
    explicit OutputFile (const juce::File& target);
    ~OutputFile();

    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    /** Creates the temporary file and its writer. bits 0 takes the format's default. False with a reason. */
    bool open (double sampleRate, int bits, std::string& error);

    /** Appends channels 0 and 1 of buffer from startSample. False with a reason (disk full, ...). */
    bool write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, std::string& error);

    /** Finishes the file and renames it onto the target. False with a reason; nothing is left behind then. */
    bool commit (std::string& error);

    /** Drops the temporary file. */
    void abandon();

    /** Largest magnitude written so far (1 = full scale). */
    float peakLevel() const noexcept { return peak; }
    /** Samples written beyond full scale: clipped in integer formats. */
    int64_t samplesBeyondFullScale() const noexcept { return clippedSamples; }
    /** Bits per sample of the open file (after the format's default was chosen). */
    int bits() const noexcept { return bitsPerSample; }

    /** Writes bytes to path the same way: temporary name, then rename. False with a reason. */
    static bool writeBytes (const juce::File& target, const void* data, size_t size, std::string& error);

    /** A hidden name next to target that no other job or process uses. */
    static juce::File temporaryNameFor (const juce::File& target);

private:
    juce::File target;
    juce::File temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* fileStream = nullptr; // owned by writer
    OutputKind kind = OutputKind::wav;
    int bitsPerSample = 0;
    float peak = 0.0f;
    int64_t clippedSamples = 0;
};
