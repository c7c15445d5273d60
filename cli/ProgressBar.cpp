#include "cli/ProgressBar.h"

#include "cli/Console.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

ProgressBar::ProgressBar (const RenderProgress& progressToShow)
    : progress (progressToShow)
{
}

ProgressBar::~ProgressBar()
{
    stop();
}

void ProgressBar::start (bool wanted)
{
    if (! wanted || thread.joinable() || ! isatty (fileno (stderr)))
        return;
    stopping = false;
    thread = std::thread ([this] { run(); });
}

void ProgressBar::stop()
{
    if (! thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
    Console::clearStatus();
}

std::string ProgressBar::format (int64_t done, int64_t total, int filesDone, int totalFiles, int width)
{
    const double fraction = total > 0 ? std::clamp ((double) done / (double) total, 0.0, 1.0) : 0.0;
    const int filled = (int) (fraction * width);
    std::string text = "[" + std::string ((size_t) filled, '#') + std::string ((size_t) (width - filled), '.') + "]";
    char tail[64];
    std::snprintf (tail, sizeof (tail), " %3d%%  %d/%d file%s", (int) (fraction * 100.0), filesDone, totalFiles,
                   totalFiles == 1 ? "" : "s");
    return text + tail;
}

void ProgressBar::run()
{
    std::unique_lock<std::mutex> lock (mutex);
    while (! stopping)
    {
        Console::drawStatus (format (progress.samplesDone.load(), progress.totalSamples, progress.filesDone.load(),
                                     progress.totalFiles, 30));
        wake.wait_for (lock, std::chrono::milliseconds (100), [this] { return stopping; });
    }
}
