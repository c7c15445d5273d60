#include "cli/RenderJob.h"

#include "cli/Console.h"
#include "cli/HeadTrack.h"
#include "cli/HostDriver.h"
#include "cli/InputCheck.h"
#include "cli/OutputFile.h"
#include "cli/ProcessorSetup.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Samples read and handed over per chunk (rounded up to whole host blocks).
constexpr int chunkTarget = 65536;

// The layout that the command line fixes, or -1 when the processor chooses (no --layout, or a state after it).
int explicitLayout (const std::vector<Setting>& settings)
{
    int layout = -1;
    for (const auto& s : settings)
        layout = s.kind == Setting::Kind::layout ? s.index : s.kind == Setting::Kind::state ? -1 : layout;
    return layout;
}
} // namespace

RenderJob::RenderJob (std::string input, std::string output, const RenderOptions& renderOptions)
    : inputPath (std::move (input)),
      outputPath (std::move (output)),
      options (renderOptions)
{
}

std::unique_ptr<juce::AudioFormatReader> RenderJob::openReader (const juce::File& file, std::string& error)
{
    const auto name = file.getFullPathName().toStdString();
    if (! file.existsAsFile())
    {
        error = "cannot read " + name + ": " + (file.isDirectory() ? "it is a folder" : "no such file");
        return nullptr;
    }
    // The readers say nothing about why a file did not open; a file that cannot be opened at all is not a
    // question of its format.
    if (const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY); fd >= 0)
        ::close (fd);
    else
    {
        error = "cannot read " + name + ": " + std::strerror (errno);
        return nullptr;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read " + name + ": not a WAV, AIFF or FLAC file this program can read";
        return nullptr;
    }
    if (reader->numChannels < 1 || reader->sampleRate < 1.0 || reader->lengthInSamples < 0)
    {
        error = "cannot read " + name + ": no channels or no sample rate";
        return nullptr;
    }
    return reader;
}

bool RenderJob::inspect (std::string& error)
{
    const juce::File file (juce::String::fromUTF8 (inputPath.c_str()));
    auto reader = openReader (file, error);
    if (reader == nullptr)
        return false;
    lengthInSamples = InputCheck::framesPresent (file, *reader);
    if (lengthInSamples < reader->lengthInSamples)
        Console::warning (inputPath + " is cut short: its header announces " + std::to_string (reader->lengthInSamples)
                          + " samples, the file holds " + std::to_string (lengthInSamples) + "; rendering those");
    numChannels = (int) reader->numChannels;
    sampleRate = reader->sampleRate;
    return true;
}

RenderJob::Result RenderJob::run (std::unique_ptr<VellicorAudioProcessor>& processor, RenderProgress& progress,
                                  const std::atomic<bool>& cancel)
{
    Result result;
    const juce::File input (juce::String::fromUTF8 (inputPath.c_str()));
    auto reader = openReader (input, result.error);
    if (reader == nullptr)
        return result;

    if (processor == nullptr)
    {
        processor = std::make_unique<VellicorAudioProcessor>();
        processor->renderer.enableHeadTracking (options.wantsHeadTracking());
        std::vector<std::string> warnings; // reported once, by the first job's setup
        if (! ProcessorSetup::apply (options.settings, *processor, result.error, warnings))
            return result;
    }

    const int layout = explicitLayout (options.settings);
    if (layout >= 0 && (int) reader->numChannels < InputLayout::channelCounts[layout])
    {
        result.error = "cannot render " + inputPath + ": layout \"" + InputLayout::names[layout] + "\" reads "
                       + std::to_string (InputLayout::channelCounts[layout]) + " channels, the file has "
                       + std::to_string (reader->numChannels);
        return result;
    }

    if (! render (*processor, *reader, progress, cancel, result.error))
        return result;

    processor->getStateInformation (result.state);
    result.ok = true;
    return result;
}

bool RenderJob::render (VellicorAudioProcessor& processor, juce::AudioFormatReader& reader, RenderProgress& progress,
                        const std::atomic<bool>& cancel, std::string& error)
{
    const int numInputs = (int) reader.numChannels;
    HostDriver host (processor, numInputs, reader.sampleRate, options.blockSize);
    if (! host.prepare())
    {
        error = "cannot render " + inputPath + ": the plug-in does not take " + std::to_string (numInputs)
                + "-channel input";
        return false;
    }
    // A fixed orientation is in the settings; a track drives the three parameters block by block at the input's
    // time, as a host's automation would.
    HeadTrack track;
    if (! options.headTrackPath.empty() && ! track.load (options.headTrackPath, error))
        return false;
    const bool tracking = ! track.rows.empty();
    const auto follow = [&processor, &track] (double seconds) {
        const auto o = track.at (seconds);
        // A track may turn past 180 (written 190, not -170); the parameters hold one turn.
        processor.setParameter (Parameters::yaw, Parameters::fromDisplay (Parameters::yaw, HeadOrientation::wrapAngle (o.yaw)));
        processor.setParameter (Parameters::pitch, Parameters::fromDisplay (Parameters::pitch, HeadOrientation::clampPitch (o.pitch)));
        processor.setParameter (Parameters::roll, Parameters::fromDisplay (Parameters::roll, HeadOrientation::wrapAngle (o.roll)));
    };
    // What the settings gave, for the saved state: a track is a movement, not a setting.
    const float settled[] { processor.getParameter (Parameters::yaw), processor.getParameter (Parameters::pitch),
                            processor.getParameter (Parameters::roll) };
    if (tracking)
        follow (0.0);

    host.prime ([&processor] { return processor.gainsSettled(); });

    const int64_t inputLength = std::min<int64_t> (lengthInSamples, reader.lengthInSamples);
    const int64_t latency = options.raw ? 0 : juce::jmax (0, processor.getLatencySamples());
    const int64_t streamLength = inputLength + latency;

    OutputFile output (juce::File (juce::String::fromUTF8 (outputPath.c_str())));
    if (! output.open (reader.sampleRate, options.bits, error))
        return false;

    // No longer than the stream needs: a short file does not fault in and clear megabytes it never uses.
    const int64_t chunkWanted = juce::jlimit ((int64_t) 1, (int64_t) chunkTarget, streamLength);
    const int chunkLength = (int) ((chunkWanted + options.blockSize - 1) / options.blockSize) * options.blockSize;
    juce::AudioBuffer<float> chunk (host.bufferChannels(), chunkLength);

    int64_t reported = 0;
    for (int64_t position = 0; position < streamLength; position += chunkLength)
    {
        if (cancel.load())
        {
            error = "interrupted; " + outputPath + " not written";
            return false;
        }
        const int n = (int) juce::jmin ((int64_t) chunkLength, streamLength - position);

        // Input samples of this chunk; past the input's end the stream is silence (the reader writes the rest, the
        // driver clears the channels that are not inputs).
        const int fromFile = (int) juce::jlimit ((int64_t) 0, (int64_t) n, inputLength - position);
        if (fromFile < n)
            for (int c = 0; c < chunk.getNumChannels(); ++c)
                chunk.clear (c, fromFile, n - fromFile);
        if (fromFile > 0 && ! reader.read (chunk.getArrayOfWritePointers(), numInputs, position, fromFile))
        {
            error = "cannot read " + inputPath + ": reading failed at sample " + std::to_string (position);
            return false;
        }

        if (tracking)
            host.process (chunk, n, [&] (int offset) { follow ((double) (position + offset) / reader.sampleRate); });
        else
            host.process (chunk, n);

        // The first `latency` samples of the stream are the processor's delay, not the input's.
        const int64_t skip = juce::jlimit ((int64_t) 0, (int64_t) n, latency - position);
        if (! output.write (chunk, (int) skip, n - (int) skip, error))
            return false;

        const int64_t done = juce::jmin (inputLength, position + n);
        progress.samplesDone += done - reported;
        reported = done;
    }
    if (tracking)
        for (const int index : { Parameters::yaw, Parameters::pitch, Parameters::roll })
            processor.setParameter (index, settled[index - Parameters::yaw]);
    if (! output.commit (error))
        return false;
    reportLevel (output);
    return true;
}

void RenderJob::reportLevel (const OutputFile& output) const
{
    const float peak = output.peakLevel();
    if (peak <= 1.0f)
        return;
    char decibels[32];
    std::snprintf (decibels, sizeof (decibels), "%+.1f dBFS", 20.0 * std::log10 ((double) peak));
    if (output.bits() == 32)
        Console::warning (outputPath + " peaks at " + decibels + ", above full scale (kept in the float file; "
                          + "lower --gain for players that clip)");
    else
        Console::warning (outputPath + ": " + std::to_string ((long long) output.samplesBeyondFullScale())
                          + " samples clipped (peak " + decibels + "); lower --gain");
}
