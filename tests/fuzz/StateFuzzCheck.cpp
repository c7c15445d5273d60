#include "StateFuzzCheck.h"

#include "processor/PluginProcessor.h"
#include "support/StateCheck.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
    // Keeps the process-wide shared objects alive between inputs, as a host holding one instance would.
    std::unique_ptr<VellicorAudioProcessor> anchor;
}

namespace StateFuzzCheck
{
    void initialise()
    {
        juce::MessageManager::getInstance();
        anchor = std::make_unique<VellicorAudioProcessor>();
    }

    void run (const void* stateBlock, size_t size)
    {
        const auto problem = StateCheck::run (stateBlock, size);

        if (! problem.empty())
        {
            std::fprintf (stderr, "state check failed: %s\n", problem.c_str());
            std::abort();
        }
    }
}
