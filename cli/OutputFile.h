#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>

/**
    A two-channel audio file written under a hidden temporary name in the target's folder and renamed onto the
    target only when everything was written, so a failure never leaves a partial file: the temporary file is
    removed by abandon() or the destructor unless commit() succeeded.

    WAV (16, 24 bit or 32-bit float), or FLAC (16 or 24 bit) when the target's name ends in ".flac".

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

    /** Writes bytes to path the same way: temporary name, then rename. False with a reason. */
    static bool writeBytes (const juce::File& target, const void* data, size_t size, std::string& error);

    /** A hidden name next to target that no other job or process uses. */
    static juce::File temporaryNameFor (const juce::File& target);

private:
    juce::File target;
    juce::File temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* fileStream = nullptr; // owned by writer
};
