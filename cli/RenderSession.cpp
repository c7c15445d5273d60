#include "cli/RenderSession.h"

#include "cli/Console.h"
#include "cli/OutputFile.h"
#include "cli/ProcessorSetup.h"
#include "cli/ProgressBar.h"
#include "processor/PluginProcessor.h"

#include <filesystem>
#include <map>
#include <thread>

std::atomic<bool> RenderSession::cancelled { false };

namespace
{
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
    jobs.clear();
    jobs.reserve (options.inputs.size());
    if (options.outDir.empty())
    {
        jobs.emplace_back (options.inputs[0], options.output, options);
    }
    else
    {
        // Each input becomes DIR/<name without extension>.wav.
        const auto dir = std::filesystem::path (options.outDir);
        for (const auto& input : options.inputs)
            jobs.emplace_back (input, (dir / std::filesystem::path (input).stem()).string() + ".wav", options);
    }

    std::map<std::string, std::string> inputs, outputs;
    for (const auto& job : jobs)
        inputs.emplace (canonical (job.inputPath), job.inputPath);
    for (const auto& job : jobs)
    {
        const auto out = canonical (job.outputPath);
        if (auto it = inputs.find (out); it != inputs.end())
        {
            error = "the output " + job.outputPath + " would overwrite the input " + it->second;
            return false;
        }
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
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (options.saveStatePath.c_str()));
}

std::vector<size_t> RenderSession::inspectInputs (RenderProgress& progress)
{
    std::vector<size_t> runnable;
    std::string error;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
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
    std::vector<RenderJob::Result> results (jobs.size());
    std::atomic<size_t> next { 0 };

    // Workers take the next job until none is left; the job taken first renders with `first` and leaves it there.
    auto worker = [&] {
        for (size_t k = next++; k < runnable.size(); k = next++)
        {
            const size_t i = runnable[k];
            std::unique_ptr<VellicorAudioProcessor> own;
            results[i] = jobs[i].run (k == 0 ? first : own, progress, cancelled);
            if (! results[i].ok)
                Console::error (results[i].error);
            ++progress.filesDone;
        }
    };

    const size_t cores = juce::jmax (1u, std::thread::hardware_concurrency());
    const size_t wanted = options.jobs > 0 ? (size_t) options.jobs : cores;
    const size_t threadCount = juce::jlimit ((size_t) 1, juce::jmax ((size_t) 1, runnable.size()), wanted);

    ProgressBar bar (progress);
    bar.start (! options.quiet);
    std::vector<std::thread> threads;
    for (size_t t = 1; t < threadCount; ++t)
        threads.emplace_back (worker);
    worker();
    for (auto& t : threads)
        t.join();
    bar.stop();
    return results;
}

int RenderSession::run()
{
    std::string error;
    if (! planJobs (error))
    {
        Console::error (error);
        std::fputs (CommandLine::usage, stderr);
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
    bool failed = runnable.size() != jobs.size();
    if (runnable.empty())
        return exitFailure;

    // The first processor, built and set up here, checks the SOFA and state files once and reports on them.
    // It renders one job and is destroyed here after every worker, so the look-and-feel that the processors
    // share is made and released on this thread.
    auto first = std::make_unique<VellicorAudioProcessor>();
    std::vector<std::string> warnings;
    if (! ProcessorSetup::apply (options.settings, *first, error, warnings))
    {
        Console::error (error);
        return exitFailure;
    }
    for (const auto& w : warnings)
        Console::warning (w);
    if (auto report = ProcessorSetup::sofaReport (*first); ! report.empty())
        Console::report (report);

    if (! options.outDir.empty())
    {
        std::error_code ec;
        std::filesystem::create_directories (options.outDir, ec);
        if (ec || ! std::filesystem::is_directory (options.outDir))
        {
            Console::error ("cannot create the folder " + options.outDir + ": " + (ec ? ec.message() : "not a folder"));
            return exitFailure;
        }
    }

    const auto results = renderAll (runnable, first, progress);
    first.reset();
    for (size_t i : runnable)
        failed = failed || ! results[i].ok;

    if (options.saveStatePath.empty())
        return failed ? exitFailure : exitOk;

    // The state of the first input that rendered, as the plug-in would save it after that render.
    for (size_t i : runnable)
    {
        if (! results[i].ok)
            continue;
        if (! OutputFile::writeBytes (stateTarget(), results[i].state.getData(), results[i].state.getSize(), error))
        {
            Console::error (error);
            return exitFailure;
        }
        return failed ? exitFailure : exitOk;
    }
    Console::error ("state not written to " + options.saveStatePath + ": no file was rendered");
    return exitFailure;
}
