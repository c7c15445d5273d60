// orvalinth-render: renders audio files to binaural with the plug-in's own processor, as a host would.

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/RenderSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdio>

namespace
{
extern "C" void onInterrupt (int)
{
    RenderSession::cancelled.store (true);
}

// The first Ctrl-C stops cleanly (no partial files); a second one uses the default action.
void installInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}
} // namespace

int main (int argc, char* argv[])
{
    std::vector<std::string> args (argv + 1, argv + argc);
    RenderOptions options;
    std::string error;
    if (! CommandLine::parse (args, options, error))
    {
        Console::usageError (error);
        return RenderSession::exitUsage;
    }
    if (options.help || options.version)
    {
        std::fputs ((options.help ? CommandLine::helpText() : CommandLine::versionText() + "\n").c_str(), stdout);
        return RenderSession::exitOk;
    }

    installInterruptHandlers();
    // The processor shares the plug-in's look-and-feel, which needs the framework's message thread set up.
    juce::ScopedJuceInitialiser_GUI framework;
    return RenderSession (std::move (options)).run();
}
