/*
 * Plays one audio file through the processor in the standalone app. open() reads the whole file
 * into memory. prepare() lets the processor choose its layout from the file's channel count and
 * primes it until its gains settle. render() then fills each host callback in blocks: it copies
 * file samples from the shared position into a work buffer, runs processBlock in place and copies
 * the first two channels out. position, playing and looping are atomics, so seeks and transport
 * changes from another thread take effect between blocks.
 */
#include "standalone/FilePlayer.h"

#include "cli/HostDriver.h"
#include "processor/PluginProcessor.h"

#include <cmath>

bool FilePlayer::open (const juce::File& file, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // A missing file or a format none of the basic readers accepts both end here.
    std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? formats.createReaderFor (file) : nullptr);
    if (reader == nullptr)
    {
        error = "Cannot read " + file.getFileName() + ": not a WAV, AIFF or FLAC file";
        return false;
    }

    const auto channels = (int) reader->numChannels;
    if (channels != 1 && channels != 2 && channels != 6 && channels != 8)
    {
        error = file.getFileName() + " has " + juce::String (channels)
                + " channels; the player takes 1 (mono), 2 (stereo), 6 (5.1) or 8 (7.1)";
        return false;
    }
    // The limit to int exists because AudioBuffer counts samples in int.
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max() || reader->sampleRate < 1.0)
    {
        error = "Cannot play " + file.getFileName() + ": no samples, too long or no sample rate";
        return false;
    }

    auto samples = std::make_unique<juce::AudioBuffer<float>> (channels, (int) reader->lengthInSamples);
    if (! reader->read (samples.get(), 0, samples->getNumSamples(), 0, true, true))
    {
        error = "Cannot read " + file.getFileName() + ": reading failed";
        return false;
    }

    // State changes only after a successful read, so a failed open leaves the previous file
    // playable.
    audio = std::move (samples);
    rate = reader->sampleRate;
    name = file.getFileName();
    playing = false;
    position = 0;
    return true;
}

bool FilePlayer::prepare (VellicorAudioProcessor& processor, int maxBlockSize)
{
    if (audio == nullptr || maxBlockSize < 1)
        return false;

    // As the renderer: the processor chooses its layout from the channel count it is given.
    processor.inputConfig = InputLayout::notChosen;
    HostDriver host (processor, audio->getNumChannels(), rate, maxBlockSize);
    if (! host.prepare())
        return false;
    processor.setNonRealtime (false);
    // Priming runs blocks until the processor reports its gain glides settled, so playback does
    // not start mid-glide.
    host.prime ([&processor] { return processor.gainsSettled(); });

    blockSize = maxBlockSize;
    work.setSize (host.bufferChannels(), blockSize);
    playing = false;
    position = 0;
    return true;
}

void FilePlayer::render (VellicorAudioProcessor& processor, float* const* outputs, int numOutputs, int numSamples) noexcept
{
    const auto channels = numChannels();
    for (int start = 0; start < numSamples;)
    {
        // For example, 1000 samples with a block size of 512 run as 512 and then 488.
        const int n = juce::jmin (blockSize, numSamples - start);
        if (n <= 0 || channels == 0)
        {
            for (int c = 0; c < numOutputs; ++c)
                juce::FloatVectorOperations::clear (outputs[c] + start, numSamples - start);
            return;
        }

        // The file's samples from the position on (wrapping when looping), silence past its end or while paused.
        work.clear();
        auto startPosition = position.load();
        // A position beyond the file is clamped to its end; when not looping, playback then stops
        // at once and the block stays silent.
        auto from = juce::jlimit ((juce::int64) 0, length(), startPosition);
        for (int filled = 0; playing.load() && filled < n;)
        {
            // For example, with a length of 1000, a start of 900 and n = 512 while looping, 100
            // samples are copied, the read wraps to 0, 412 more follow, and the position becomes
            // 412.
            const auto count = (int) juce::jmin ((juce::int64) (n - filled), length() - from);
            for (int c = 0; c < channels; ++c)
                work.copyFrom (c, filled, *audio, c, (int) from, count);
            filled += count;
            from += count;

            if (from >= length())
            {
                if (! looping.load())
                    playing = false; // at the end: stop there
                else
                    from = 0;
            }
        }
        position.compare_exchange_strong (startPosition, from); // a seek made meanwhile wins

        // A view of the first n samples of work, so processBlock writes its output back into work.
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), work.getNumChannels(), 0, n);
        processor.processBlock (block, midi);

        for (int c = 0; c < numOutputs; ++c)
        {
            // Only the two ear channels carry output; any further outputs are silenced.
            if (c < 2)
                juce::FloatVectorOperations::copy (outputs[c] + start, work.getReadPointer (c), n);
            else
                juce::FloatVectorOperations::clear (outputs[c] + start, n);
        }
        start += n;
    }
}
