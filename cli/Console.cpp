/*
 * Writes each message under one mutex and remembers whether a status line is on standard error, so
 * that a message first wipes it with a carriage return and the erase-line sequence.
 */
#include "cli/Console.h"

#include <cstdio>

std::mutex Console::mutex;
bool Console::statusShown = false;

void Console::writeLine (bool toStdErr, const std::string& line)
{
    std::lock_guard<std::mutex> lock (mutex);
    // The status line has no line break, so a message printed without wiping it would run on after
    // the progress text.
    if (statusShown)
    {
        std::fputs ("\r\033[K", stderr);
        statusShown = false;
    }
    auto* stream = toStdErr ? stderr : stdout;
    std::fputs (line.c_str(), stream);
    std::fputc ('\n', stream);
    std::fflush (stream);
}

void Console::error (const std::string& line)
{
    writeLine (true, "orvalinth-render: " + line);
}

void Console::usageError (const std::string& line)
{
    writeLine (true, "orvalinth-render: " + line + " (try --help)");
}

void Console::warning (const std::string& line)
{
    writeLine (true, "orvalinth-render: warning: " + line);
}

void Console::report (const std::string& line)
{
    writeLine (false, line);
}

void Console::drawStatus (const std::string& line)
{
    std::lock_guard<std::mutex> lock (mutex);
    // Wiping before every draw means a shorter status never leaves the tail of a longer one
    // behind.
    std::fputs ("\r\033[K", stderr);
    std::fputs (line.c_str(), stderr);
    std::fflush (stderr);
    statusShown = true;
}

void Console::clearStatus()
{
    std::lock_guard<std::mutex> lock (mutex);
    if (statusShown)
    {
        std::fputs ("\r\033[K", stderr);
        std::fflush (stderr);
        statusShown = false;
    }
}
