/*
 * Runs one render session from the parsed options. run() plans an output path per input and
 * rejects clashing paths, resolves the settings, opens every input, then builds a first processor
 * on the calling thread that checks the channel layout, reports on the SOFA set and can write the
 * plot. renderAll() then spreads the readable jobs over worker threads that share an atomic job
 * index, the progress counters and the static cancelled flag. Afterwards the first processor is
 * destroyed, a summary is printed and the state of the first successful render can be saved. A run
 * without inputs only writes the plot.
 */
#include "cli/RenderSession.h"

#include "cli/Console.h"
#include "cli/OutputFile.h"
#include "cli/ProcessorSetup.h"
#include "cli/ProgressBar.h"
#include "cli/ResponsePlot.h"
#include "processor/InputLayout.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

// Each job's run() receives this flag by reference; run() reads it again only after every worker
// has joined, so an interrupt overrides every other exit status.
std::atomic<bool> RenderSession::cancelled { false };

namespace
{
// "0:04.2" or "1:02:03.0".
std::string clockText (double seconds)
{
    // Rounding to tenths before splitting lets the carries fall out of integer division: 62.96 s
    // gives 630 tenths, so m = 1, s = 3, t = 0, which prints "1:03.0"; 3723 s gives 37230 tenths
    // and prints "1:02:03.0".
    const auto tenths = (long long) std::llround (seconds * 10.0);
    const long long h = tenths / 36000, m = tenths / 600 % 60, s = tenths / 10 % 60, t = tenths % 10;
    char text[48];
    if (h > 0)
        std::snprintf (text, sizeof (text), "%lld:%02lld:%02lld.%lld", h, m, s, t);
    else
        std::snprintf (text, sizeof (text), "%lld:%02lld.%lld", m, s, t);
    return text;
}

// The channel counts that pick a layout by themselves; run() refuses any other count when no
// layout was chosen.
bool hasOwnLayout (int channels)
{
    return channels == 1 || channels == 2 || channels == 6 || channels == 8;
}

// "Mono (0), Stereo (1), ..." for the layouts that read at most `channels` channels.
std::string layoutsReading (int channels)
{
    // Each layout reading no more than `channels` channels is listed by its index and quoted name,
    // separated by commas.
    std::string list;
    for (int i = 0; i < InputLayout::count; ++i)
        if (InputLayout::channelCounts[i] <= channels)
            list += std::string (list.empty() ? "" : ", ") + std::to_string (i) + " \"" + InputLayout::names[i] + "\"";
    return list;
}

// weakly_canonical resolves the existing part of the path, so two spellings of one file compare
// equal. If absolute() or weakly_canonical() fails, the path falls back to the lexically
// normalised absolute form.
std::string canonical (const std::string& path)
{
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical (std::filesystem::absolute (path, ec), ec);
    return ec ? std::filesystem::absolute (path).lexically_normal().string() : p.string();
}
} // namespace

RenderSession::RenderSession (RenderOptions renderOptions)
    : options (std::move (renderOptions))
{
}

bool RenderSession::planJobs (std::string& error)
{
    // Reserving one slot per input means emplace_back never reallocates while the jobs are added.
    jobs.clear();
    jobs.reserve (options.inputs.size());
    if (options.outDir.empty())
    {
        // Without an output folder, only the first input gets a job, and it is written to the
        // single output path.
        jobs.emplace_back (options.inputs[0], options.output, options);
    }
    else
    {
        // Each input becomes DIR/<name without extension>.wav.
        const auto dir = std::filesystem::path (options.outDir);
        for (const auto& input : options.inputs)
            jobs.emplace_back (input, (dir / std::filesystem::path (input).stem()).string() + ".wav", options);
    }

    // `inputs` maps each canonical input path to its path as typed, for the message. `outputs`
    // maps each canonical output path to the input that claimed it first.
    std::map<std::string, std::string> inputs, outputs;
    for (const auto& job : jobs)
        inputs.emplace (canonical (job.inputPath), job.inputPath);
    for (const auto& job : jobs)
    {
        const auto out = canonical (job.outputPath);
        // An output is refused when it lands on any input, not only its own.
        if (auto it = inputs.find (out); it != inputs.end())
        {
            error = "the output " + job.outputPath + " would overwrite the input " + it->second;
            return false;
        }
        // When the output path is already taken, emplace leaves the earlier entry in place, so
        // it->second names the earlier input.
        if (auto [it, fresh] = outputs.emplace (out, job.inputPath); ! fresh)
        {
            error = it->second + " and " + job.inputPath + " would both be written to " + job.outputPath;
            return false;
        }
    }
    return true;
}

bool RenderSession::checkStatePath (std::string& error) const
{
    if (options.saveStatePath.empty())
        return true;
    const auto target = stateTarget();
    // This runs before any input is opened, so a bad target fails at once rather than after a
    // whole render.
    if (target.isDirectory() || ! target.getParentDirectory().isDirectory())
    {
        error = "cannot write " + target.getFullPathName().toStdString() + ": "
                + (target.isDirectory() ? "it is a folder" : "no such folder");
        return false;
    }
    return true;
}

juce::File RenderSession::stateTarget() const
{
    // A relative --save-state path is resolved against the current working directory.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (options.saveStatePath.c_str()));
}

std::vector<size_t> RenderSession::inspectInputs (RenderProgress& progress)
{
    std::vector<size_t> runnable;
    std::string error;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        // Only readable inputs add their length to the progress total. inspect() fills `error` for
        // the rest, which is printed and skipped.
        if (jobs[i].inspect (error))
        {
            runnable.push_back (i);
            progress.totalSamples += jobs[i].lengthInSamples;
        }
        else
        {
            Console::error (error);
        }
    }
    progress.totalFiles = (int) runnable.size();
    return runnable;
}

std::vector<RenderJob::Result> RenderSession::renderAll (const std::vector<size_t>& runnable,
                                                         std::unique_ptr<VellicorAudioProcessor>& first,
                                                         RenderProgress& progress)
{
    // Results are indexed by job, not by position in `runnable`. Entries for unreadable jobs keep
    // their default, with ok false.
    std::vector<RenderJob::Result> results (jobs.size());
    std::atomic<size_t> next { 0 };

    // Workers take the next job until none is left; the job taken first renders with `first` and leaves it there.
    auto worker = [&] {
        // next++ is an atomic fetch-and-add, so each position is taken by exactly one thread.
        // Position 0 renders with `first`, which stays owned by the caller. Every other job gets a
        // fresh `own` that goes out of scope at the end of its iteration on that worker.
        for (size_t k = next++; k < runnable.size(); k = next++)
        {
            const size_t i = runnable[k];
            std::unique_ptr<VellicorAudioProcessor> own;
            // Every i is distinct, so the threads write different elements of a vector that is
            // never resized.
            results[i] = jobs[i].run (k == 0 ? first : own, progress, cancelled);
            if (! results[i].ok)
                Console::error (results[i].error);
            ++progress.filesDone;
        }
    };

    // hardware_concurrency() may return 0, which jmax raises to 1.
    const size_t cores = juce::jmax (1u, std::thread::hardware_concurrency());
    const size_t wanted = options.jobs > 0 ? (size_t) options.jobs : cores;
    // --jobs is used when positive, otherwise the core count, then clamped to between 1 and the
    // number of runnable jobs. For example, 8 cores and 3 runnable jobs give 3 threads.
    const size_t threadCount = juce::jlimit ((size_t) 1, juce::jmax ((size_t) 1, runnable.size()), wanted);

    ProgressBar bar (progress);
    bar.start (! options.quiet);
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    // The calling thread is itself a worker, so only threadCount - 1 extra threads are started.
    for (size_t t = 1; t < threadCount; ++t)
        threads.emplace_back (worker);
    worker();
    for (auto& t : threads)
        t.join();
    bar.stop();
    // Only rendering is timed; inspection and setup are not included.
    elapsedSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    return results;
}

void RenderSession::reportSummary (const std::vector<size_t>& runnable, const std::vector<RenderJob::Result>& results) const
{
    int files = 0;
    double audioSeconds = 0.0;
    for (size_t i : runnable)
        if (results[i].ok)
        {
            ++files;
            // For example, two successful 48 kHz files of 480000 samples each add up to 20 s,
            // shown as "0:20.0".
            audioSeconds += (double) jobs[i].lengthInSamples / jobs[i].sampleRate;
        }
    if (files == 0)
        return;
    char speed[64];
    // The 1 ms floor keeps the speed finite when the render took almost no time.
    std::snprintf (speed, sizeof (speed), " in %.1f s (%.0fx real time)", elapsedSeconds,
                   audioSeconds / std::max (elapsedSeconds, 1.0e-3));
    Console::report ("Rendered " + std::to_string (files) + (files == 1 ? " file, " : " files, ") + clockText (audioSeconds)
                     + " of audio" + speed);
}

bool RenderSession::writePlot (VellicorAudioProcessor& processor, double rate, std::string& error) const
{
    // Preparing at the plot's rate lets the processor settle which set it uses at that rate before
    // the curves are read.
    processor.prepareToPlay (rate, options.blockSize);
    // A nonzero SOFA rate means the SOFA set is in use, so curvesOf gets choice 1 and reads its
    // bank.
    const bool sofa = ProcessorSetup::sofaRateInUse (processor) != 0;
    const auto curves = ResponsePlot::curvesOf (processor.renderer, sofa ? 1 : 0);
    const std::string set = sofa ? "SOFA set " + juce::File (processor.sofaStatus().path).getFileName().toStdString()
                                       + (processor.hrirEq.load() == static_cast<int> (HrirEq::off) ? ", HRIR EQ Off"
                                                                                                   : ", HRIR EQ Diffuse-field")
                                 : std::string ("Built-in set (MIT KEMAR, diffuse-field equalised)");
    const auto title = set + ", " + std::to_string ((int) rate) + " Hz";
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (options.plotPath.c_str()));
    return ResponsePlot::write (target, curves, rate, title, error);
}

int RenderSession::plotOnly()
{
    std::string error;
    auto processor = std::make_unique<VellicorAudioProcessor>();
    std::vector<std::string> warnings;
    // Warnings from apply() are printed only when both steps succeed. The SOFA report and the plot
    // both use a fixed 48 kHz.
    if (! ProcessorSetup::resolve (options.settings, error) || ! ProcessorSetup::apply (options.settings, *processor, error, warnings))
    {
        Console::error (error);
        return exitFailure;
    }
    for (const auto& w : warnings)
        Console::warning (w);
    if (auto report = ProcessorSetup::sofaReport (*processor, { 48000.0 }); ! report.empty() && ! options.quiet)
        Console::report (report);
    if (! writePlot (*processor, 48000.0, error))
    {
        Console::error (error);
        return exitFailure;
    }
    return exitOk;
}

int RenderSession::run()
{
    std::string error;
    if (options.inputs.empty())
        return plotOnly();
    // Clashing paths count as a usage error, exit 2.
    if (! planJobs (error))
    {
        Console::usageError (error);
        return exitUsage;
    }
    if (! ProcessorSetup::resolve (options.settings, error) || ! checkStatePath (error))
    {
        Console::error (error);
        return exitFailure;
    }

    // Inputs that cannot be read fail now, before any processor is built; the others still render.
    RenderProgress progress;
    const auto runnable = inspectInputs (progress);
    // An unreadable input makes the exit status 1 even when every other file renders.
    bool failed = runnable.size() != jobs.size();
    // The errors for every input have already been printed.
    if (runnable.empty())
        return exitFailure;

    // The first processor, built and set up here, checks the SOFA and state files once and reports on them,
    // then renders one job; it is destroyed here after every worker.
    auto first = std::make_unique<VellicorAudioProcessor>();
    first->renderer.enableHeadTracking (options.wantsHeadTracking());
    std::vector<std::string> warnings;
    if (! ProcessorSetup::apply (options.settings, *first, error, warnings))
    {
        Console::error (error);
        return exitFailure;
    }
    for (const auto& w : warnings)
        Console::warning (w);

    // Without a layout from the command line (or a state), the channel count chooses one; counts that have none
    // would render channel 1 alone.
    if (first->inputConfig.load() == InputLayout::notChosen)
        for (size_t i : runnable)
            if (! hasOwnLayout (jobs[i].numChannels))
            {
                Console::usageError (jobs[i].inputPath + " has " + std::to_string (jobs[i].numChannels)
                                     + " channels, which choose no layout; name the one to read its first channels "
                                     + "with --layout: " + layoutsReading (jobs[i].numChannels));
                return exitUsage;
            }

    // The rates of all runnable inputs go to the report, so it can cover each rate the SOFA set
    // will meet.
    std::vector<double> rates;
    for (size_t i : runnable)
        rates.push_back (jobs[i].sampleRate);
    if (auto report = ProcessorSetup::sofaReport (*first, rates); ! report.empty() && ! options.quiet)
        Console::report (report);
    // The plot uses the first runnable input's rate and is written before any render starts.
    if (! options.plotPath.empty() && ! writePlot (*first, jobs[runnable[0]].sampleRate, error))
    {
        Console::error (error);
        return exitFailure;
    }

    // The folder is created only after every check has passed.
    if (! options.outDir.empty())
    {
        std::error_code ec;
        std::filesystem::create_directories (options.outDir, ec);
        // is_directory also catches a path that exists but is not a folder.
        if (ec || ! std::filesystem::is_directory (options.outDir))
        {
            Console::error ("cannot create the folder " + options.outDir + ": " + (ec ? ec.message() : "not a folder"));
            return exitFailure;
        }
    }

    const auto results = renderAll (runnable, first, progress);
    // The first processor is destroyed here, after every worker has joined, on the thread that
    // created it.
    first.reset();
    for (size_t i : runnable)
        failed = failed || ! results[i].ok;
    if (cancelled.load())
        return exitInterrupted;
    if (! options.quiet)
        reportSummary (runnable, results);

    // Without --save-state, the exit status reflects both unreadable inputs and failed renders.
    if (options.saveStatePath.empty())
        return failed ? exitFailure : exitOk;

    // The state of the first input that rendered, as the plug-in would save it after that render.
    for (size_t i : runnable)
    {
        // Results are walked in input order, so the state comes from the first input that
        // rendered, which need not be the one rendered with `first`. The state is written even
        // when other files failed, but the exit status stays 1.
        if (! results[i].ok)
            continue;
        if (! OutputFile::writeBytes (stateTarget(), results[i].state.getData(), results[i].state.getSize(), error))
        {
            Console::error (error);
            return exitFailure;
        }
        return failed ? exitFailure : exitOk;
    }
    // Reached only when every runnable job failed.
    Console::error ("state not written to " + options.saveStatePath + ": no file was rendered");
    return exitFailure;
}
