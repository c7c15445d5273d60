/*
 * Draws the run's progress on standard error from a background thread. start() launches run(),
 * which redraws from the shared atomic counters every 100 ms. stop() sets stopping under the
 * mutex, wakes the thread, joins it and clears the line.
 */
#include "cli/ProgressBar.h"

#include "cli/Console.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
int terminalColumns()
{
    winsize size {};
    if (ioctl (fileno (stderr), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    // Falls back to 80 columns when standard error is not a terminal or reports no width.
    return 80;
}
} // namespace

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
    // A running bar is not started twice, and without a terminal nothing is drawn.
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
        // Set under the mutex so that the waiting thread cannot miss it between its check and its
        // wait.
        stopping = true;
    }
    wake.notify_all();
    thread.join();
    Console::clearStatus();
}

std::string ProgressBar::format (int64_t done, int64_t total, int filesDone, int totalFiles, int columns)
{
    double fraction = total > 0 ? std::clamp ((double) done / (double) total, 0.0, 1.0) : 0.0;
    // The last samples are rendered before the file is finished: 100 % only with every file done.
    if (filesDone < totalFiles)
        fraction = std::min (fraction, 0.99);
    char tail[64];
    std::snprintf (tail, sizeof (tail), " %3d%%  %d/%d file%s done", (int) (fraction * 100.0), filesDone, totalFiles,
                   totalFiles == 1 ? "" : "s");
    // The whole line stays one cell short of the terminal's width, so the cursor never wraps.
    const int room = columns - 1 - (int) std::strlen (tail) - 2;
    // Too narrow for a bar: only the tail, without its leading space, cut to fit.
    if (room < 4)
        return std::string (tail + 1).substr (0, (size_t) std::max (0, columns - 1));
    const int width = std::min (room, 50);
    const int filled = (int) (fraction * width);
    return "[" + std::string ((size_t) filled, '#') + std::string ((size_t) (width - filled), '.') + "]" + tail;
}

void ProgressBar::run()
{
    std::unique_lock<std::mutex> lock (mutex);
    while (! stopping)
    {
        Console::drawStatus (format (progress.samplesDone.load(), progress.totalSamples, progress.filesDone.load(),
                                     progress.totalFiles, terminalColumns()));
        wake.wait_for (lock, std::chrono::milliseconds (100), [this] { return stopping; });
    }
}
