#pragma once

#include "cli/CommandLine.h"
#include "cli/ProgressBar.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <string>

class OutputFile;
class VellicorAudioProcessor;

/**
    Renders one input file to one output file with its own processor.

    Stream: the input's samples, then (unless raw) as many samples of silence as the processor's reported latency;
    the output keeps the stream's samples from the latency on, so it is aligned with the input and exactly as long.
    Raw: the output is what processBlock produced for the input's samples.

    Threads: run() on one worker thread, which is the processor's audio thread for the render. cancel is set by
    the signal handler; run() checks it between chunks.
*/
class RenderJob
{
public:
    struct Result
    {
        bool ok = false;
        std::string error;          // one line, when not ok
        juce::MemoryBlock state;    // the processor's state after the render, when ok
    };

    RenderJob (std::string inputPath, std::string outputPath, const RenderOptions& options);

    /** Opens the input to learn its length and format; warns when the file holds fewer samples than its header
        announces (those are rendered). False with a one-line reason. */
    bool inspect (std::string& error);

    /** Renders with the given processor (settings already applied), or, when it is null, with a new processor
        that gets the options' settings first; the processor is left in `processor` for the caller to destroy. */
    Result run (std::unique_ptr<VellicorAudioProcessor>& processor, RenderProgress& progress,
                const std::atomic<bool>& cancel);

    /** A reader for the file, or null with a reason. */
    static std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, std::string& error);

    const std::string inputPath;
    const std::string outputPath;
    int64_t lengthInSamples = 0;    // known after inspect(): the samples the file holds
    int numChannels = 0;
    double sampleRate = 0.0;

private:
    bool render (VellicorAudioProcessor& processor, juce::AudioFormatReader& reader, RenderProgress& progress,
                 const std::atomic<bool>& cancel, std::string& error);
    /** Warns when the written file went beyond full scale: the peak, and for integer formats the clipped count. */
    void reportLevel (const OutputFile& output) const;

    const RenderOptions& options;
};
