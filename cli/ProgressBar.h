#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

/**
    Progress of a whole run: input samples rendered out of all inputs' samples, and files finished.
    Jobs add to the counters; the bar reads them.

    Threads: [any thread] add(), fileFinished(); plain atomics.
*/
struct RenderProgress
{
    int64_t totalSamples = 0;   // set before the jobs start
    int totalFiles = 0;
    std::atomic<int64_t> samplesDone { 0 };
    std::atomic<int> filesDone { 0 };
};

/**
    A one-line bar on standard error, redrawn ten times a second by its own thread while it runs:
    "[#########...........]  45%  2/5 files done", as wide as the terminal allows (the bar at most 50 cells).
    Shown only when enabled and standard error is a terminal.

    Threads: [main thread] start(), stop(); its own thread draws. The destructor stops it.
*/
class ProgressBar
{
public:
    explicit ProgressBar (const RenderProgress& progressToShow);
    ~ProgressBar();

    ProgressBar (const ProgressBar&) = delete;
    ProgressBar& operator= (const ProgressBar&) = delete;

    /** Starts drawing when wanted and standard error is a terminal; does nothing otherwise. */
    void start (bool wanted);
    /** Stops drawing and wipes the line. */
    void stop();

    /** The bar's text for a state of the counters, shorter than columns (the terminal's width). */
    static std::string format (int64_t done, int64_t total, int filesDone, int totalFiles, int columns);

private:
    void run();

    const RenderProgress& progress;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
};
