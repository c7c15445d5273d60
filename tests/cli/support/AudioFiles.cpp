/*
 * Test helpers for audio on disk. writeAudio chooses a format from the path's extension and writes
 * a buffer, and readAudio reads a whole file back into an AudioFile together with its format
 * details. noise makes a seeded buffer, and maxDifference compares two buffers sample by sample,
 * so a file read back can be checked against a buffer computed in memory.
 */
#include "support/AudioFiles.h"

#include <limits>

bool writeAudio (const std::string& path, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits)
{
    const juce::File file (path);
    std::unique_ptr<juce::AudioFormat> format;
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (ext == ".aif" || ext == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    // FileOutputStream appends to a file that already exists, so the old file is removed first and
    // writing starts from the beginning.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned) buffer.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // Once the writer exists it owns the stream and deletes it along with itself; before that the
    // unique_ptr holds the stream, so the stream is also freed on both early returns.
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

AudioFile readAudio (const std::string& path)
{
    AudioFile result;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
    // When no registered format can open the file, result keeps ok false and an empty buffer.
    if (reader == nullptr)
        return result;
    result.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = (int) reader->bitsPerSample;
    result.floatingPoint = reader->usesFloatingPointData;
    result.formatName = reader->getFormatName();
    result.ok = reader->read (&result.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return result;
}

juce::AudioBuffer<float> noise (int channels, int length, int seed)
{
    // A fixed seed gives the same buffer on every call, and each channel is filled completely
    // before the next one. Each sample lies in [-0.1, 0.1): for example, nextFloat 0.75 gives 0.2
    // × 0.25 = 0.05.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f));
    return buffer;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Buffers of different shapes give infinity, which fails any finite tolerance.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float d = std::abs (a.getSample (c, i) - b.getSample (c, i));
            if (! (d <= worst)) // NaN counts as the worst difference
                worst = d;
        }
    return worst;
}
