#pragma once

#include <mutex>
#include <string>

/**
    The program's messages. Errors and warnings go to standard error, reports to standard output; a status line
    (the progress bar) may occupy the last line of standard error and is wiped before any message is written
    over it, then redrawn by its owner at its next tick.

    Threads: [any thread]; every method takes the one console mutex, so lines never interleave.
*/
class Console
{
public:
    /** "orvalinth-render: " + line, on standard error. */
    static void error (const std::string& line);
    /** "orvalinth-render: " + line + " (try --help)", on standard error: a usage error's one line. */
    static void usageError (const std::string& line);
    /** "orvalinth-render: warning: " + line, on standard error. */
    static void warning (const std::string& line);
    /** line, on standard output. */
    static void report (const std::string& line);

    /** Replaces the status line (no line break; standard error must be a terminal). */
    static void drawStatus (const std::string& line);
    /** Wipes the status line, if one is shown. */
    static void clearStatus();

private:
    static void writeLine (bool toStdErr, const std::string& line);

    static std::mutex mutex;
    static bool statusShown;
};
