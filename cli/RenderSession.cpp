#include "cli/RenderSession.h"

#include "cli/Console.h"
#include "cli/OutputFile.h"
#include "cli/ProcessorSetup.h"
#include "cli/ProgressBar.h"
#include "processor/PluginProcessor.h"

#include <filesystem>
#include <map>
#include <mutex>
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

int RenderSession::run()
{
    std::string error;
    if (! planJobs (error))
    {
        Console::error (error);
        std::fputs (CommandLine::usage, stderr);
        return exitUsage;
    }

    if (! ProcessorSetup::resolve (options.settings, error))
    {
        Console::error (error);
        return exitFailure;
    }

    // A state that could not be written after a long render would be a late surprise: check its folder now.
    if (! options.saveStatePath.empty())
    {
        const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (
            juce::String::fromUTF8 (options.saveStatePath.c_str()));
        if (target.isDirectory() || ! target.getParentDirectory().isDirectory())
        {
            Console::error ("cannot write " + target.getFullPathName().toStdString() + ": "
                            + (target.isDirectory() ? "it is a folder" : "no such folder"));
            return exitFailure;
        }
    }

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

    // Inputs that cannot be read fail now, before any processor is built.
    RenderProgress progress;
    std::vector<size_t> runnable;
    bool failed = false;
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
            failed = true;
        }
    }
    progress.totalFiles = (int) runnable.size();
    if (runnable.empty())
        return exitFailure;

    // The first processor, built and set up here, checks the SOFA and state files once and reports on them; it
    // renders the first runnable job and is destroyed here, on the message thread, after every worker.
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

    std::vector<RenderJob::Result> results (jobs.size());
    std::unique_ptr<VellicorAudioProcessor> firstAfterRender;
    std::atomic<size_t> next { 0 };
    std::mutex firstMutex;

    auto worker = [&] {
        for (size_t k = next++; k < runnable.size(); k = next++)
        {
            const size_t i = runnable[k];
            std::unique_ptr<VellicorAudioProcessor> processor;
            if (k == 0)
                processor = std::move (first);
            results[i] = jobs[i].run (processor, progress, cancelled);
            if (! results[i].ok)
                Console::error (results[i].error);
            ++progress.filesDone;
            if (k == 0)
            {
                std::lock_guard<std::mutex> lock (firstMutex);
                firstAfterRender = std::move (processor);
            }
        }
    };

    const unsigned cores = juce::jmax (1u, std::thread::hardware_concurrency());
    const size_t wanted = options.jobs > 0 ? (size_t) options.jobs : (size_t) cores;
    const size_t threadCount = juce::jmax ((size_t) 1, juce::jmin (wanted, runnable.size()));

    ProgressBar bar (progress);
    bar.start (! options.quiet);
    {
        std::vector<std::thread> threads;
        for (size_t t = 1; t < threadCount; ++t)
            threads.emplace_back (worker);
        worker();
        for (auto& t : threads)
            t.join();
    }
    bar.stop();
    firstAfterRender.reset();

    for (size_t i : runnable)
        failed = failed || ! results[i].ok;

    if (! options.saveStatePath.empty())
    {
        // The state of the first input that rendered, as the plug-in would save it after that render.
        const RenderJob::Result* source = nullptr;
        for (size_t i : runnable)
            if (results[i].ok && source == nullptr)
                source = &results[i];
        if (source == nullptr)
        {
            Console::error ("state not written to " + options.saveStatePath + ": no file was rendered");
            return exitFailure;
        }
        const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (
            juce::String::fromUTF8 (options.saveStatePath.c_str()));
        if (! OutputFile::writeBytes (target, source->state.getData(), source->state.getSize(), error))
        {
            Console::error (error);
            return exitFailure;
        }
    }
    return failed ? exitFailure : exitOk;
}
