#pragma once

#include "cli/CommandLine.h"
#include "cli/RenderJob.h"

#include <atomic>
#include <memory>
#include <vector>

/**
    One run of the program: plans the jobs, checks the settings on a first processor (SOFA file, state files),
    renders the jobs on worker threads, each with its own processor, shows progress and writes the final state.

    Exit status of run(): 0 every file written, 1 a runtime failure (one line each), 2 a usage error found only
    once the files are known (two outputs on one path, an output on an input, a channel count that chooses no
    layout while none is named), 130 interrupted. Unless quiet, a summary line on standard output at the end.

    Threads: [main thread] run(); it is the message thread (processors are created and destroyed there, except the
    workers' own). Workers only render.
*/
class RenderSession
{
public:
    explicit RenderSession (RenderOptions options);

    int run();

    /** Set from a signal handler: jobs stop between chunks and leave no output behind. */
    static std::atomic<bool> cancelled;

    static constexpr int exitOk = 0;
    static constexpr int exitFailure = 1;
    static constexpr int exitUsage = 2;
    static constexpr int exitInterrupted = 130; // as a shell reports a SIGINT

private:
    /** Fills jobs; false with a reason for paths that clash. */
    bool planJobs (std::string& error);
    /** False with a reason when --save-state names a folder or a file in a folder that does not exist. */
    bool checkStatePath (std::string& error) const;
    juce::File stateTarget() const;
    /** Opens every input; reports those that cannot be read. The indices of the others, in order. */
    std::vector<size_t> inspectInputs (RenderProgress& progress);
    /** Renders the jobs on worker threads with the progress bar shown. */
    std::vector<RenderJob::Result> renderAll (const std::vector<size_t>& runnable,
                                              std::unique_ptr<VellicorAudioProcessor>& first,
                                              RenderProgress& progress);

    /** "Rendered N files, M:SS.s of audio in T s (Sx real time)" on standard output. */
    void reportSummary (const std::vector<size_t>& runnable, const std::vector<RenderJob::Result>& results) const;
    /** --plot: the HRIRs the set-up processor applies at the rate. False with a reason. */
    bool writePlot (VellicorAudioProcessor& processor, double rate, std::string& error) const;
    /** The run without inputs: settings applied, then the plot. */
    int plotOnly();

    RenderOptions options;
    std::vector<RenderJob> jobs;
    double elapsedSeconds = 0.0;
};
