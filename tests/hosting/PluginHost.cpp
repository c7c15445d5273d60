/*
 * Finds and loads the built plug-ins through one process-wide juce::AudioPluginFormatManager, and
 * provides the chores the hosting tests share. describe() scans a format's identifier, and load()
 * turns that description into an instance with every bus enabled. parameters() and
 * parameterNamed() leave out the bypass parameter, so positions match the plug-in's own list.
 * EditorWindow and the Worker destructor both drive runMessageLoop on the message thread, so
 * messages the plug-in or the hosting code posts are dispatched while a test waits.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace juce
{
    // Defined by the framework's event loop (juce_events); not in its public headers.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace PluginHost
{
    namespace
    {
        // An empty variable counts as unset, so a variable set to nothing falls back to the built
        // path.
        const char* fromEnvironment (const char* variable, const char* builtPath)
        {
            const char* value = std::getenv (variable);
            return value != nullptr && *value != 0 ? value : builtPath;
        }

        // One format manager for the whole run: the LV2 world is loaded once.
        juce::AudioPluginFormatManager& formats()
        {
            // Created with new and never deleted, so the manager and the LV2 world it loaded
            // outlive every test.
            static auto* manager = []
            {
                auto* m = new juce::AudioPluginFormatManager();
                m->addDefaultFormats();

                // Only LV2 gets a search folder. VST3 and VST 2 are described straight from a file
                // path, but the LV2 URI is resolved among the plug-ins found in this folder.
                for (auto* format : m->getFormats())
                    if (format->getName() == "LV2")
                        format->searchPathsForPlugins (
                            juce::FileSearchPath (fromEnvironment ("ORVALINTH_LV2_FOLDER", ORVALINTH_LV2_FOLDER)), false,
                            false);

                return m;
            }();
            return *manager;
        }

        // Matches by name. Null when this build of the hosting library lacks the format, and
        // describe() then reports the plug-in as not found.
        juce::AudioPluginFormat* findFormat (const Format& format)
        {
            for (auto* candidate : formats().getFormats())
                if (candidate->getName() == format.name)
                    return candidate;

            return nullptr;
        }
    }

    const Format& vst3()
    {
        static const Format format { "VST3", fromEnvironment ("ORVALINTH_VST3_BUNDLE", ORVALINTH_VST3_BUNDLE) };
        return format;
    }

    const Format& vst2()
    {
        static const Format format { "VST", fromEnvironment ("ORVALINTH_VST2_LIBRARY", ORVALINTH_VST2_LIBRARY) };
        return format;
    }

    const Format& lv2()
    {
        // The LV2 identifier is a URI, not a path, so no environment variable replaces it;
        // ORVALINTH_LV2_FOLDER changes only the folder searched.
        static const Format format { "LV2", ORVALINTH_LV2_URI };
        return format;
    }

    std::unique_ptr<juce::PluginDescription> describe (const Format& format)
    {
        auto* pluginFormat = findFormat (format);

        if (pluginFormat == nullptr)
            return nullptr;

        juce::OwnedArray<juce::PluginDescription> found;
        // Only the first description found is kept.
        pluginFormat->findAllTypesForFile (found, format.identifier);
        // Copied, because the OwnedArray deletes its descriptions when it goes out of scope.
        return found.isEmpty() ? nullptr : std::make_unique<juce::PluginDescription> (*found[0]);
    }

    std::unique_ptr<juce::AudioPluginInstance> load (const Format& format, double rate, int blockSize)
    {
        const auto description = describe (format);

        if (description == nullptr)
        {
            ADD_FAILURE() << "the built " << format.name << " plug-in was not found at " << format.identifier;
            return nullptr;
        }

        juce::String error;
        // Synchronous creation at the given rate and block size; error receives the reason on
        // failure.
        auto instance = formats().createPluginInstance (*description, rate, blockSize, error);

        if (instance == nullptr)
        {
            ADD_FAILURE() << format.name << " instance not created: " << error;
            return nullptr;
        }

        // The LV2 host leaves the buses of optional ports disabled until a host enables them.
        instance->enableAllBuses();
        return instance;
    }

    juce::Array<juce::AudioProcessorParameter*> parameters (juce::AudioProcessor& instance)
    {
        juce::Array<juce::AudioProcessorParameter*> result;

        // Compared by pointer. When a format adds no bypass parameter, getBypassParameter() is
        // null and every parameter is kept.
        for (auto* parameter : instance.getParameters())
            if (parameter != instance.getBypassParameter())
                result.add (parameter);

        return result;
    }

    juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& instance, const juce::String& name)
    {
        for (auto* parameter : parameters (instance))
            if (parameter->getName (64) == name)
                return parameter;

        return nullptr;
    }

    juce::AudioProcessor::BusesLayout layoutOf (int inputs, int outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        // For example, 2 gives the stereo set and 1 gives mono.
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        return layout;
    }

    void runMessageLoop (int milliseconds)
    {
        // What the framework's runDispatchLoopUntil() does; that call exists only with modal loops permitted, which
        // this JUCE copy (the plug-in's own) keeps off. The per-message dispatch it is built on is always there.
        jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    EditorWindow::EditorWindow (juce::AudioProcessor& instance)
    {
        // Null when the plug-in has no editor; editor() then returns null and the destructor does
        // nothing.
        shown.reset (instance.createEditorIfNeeded());

        if (shown == nullptr)
            return;

        shown->setTopLeftPosition (40, 40);
        shown->setVisible (true);
        // Placed on the desktop as a window with a title bar, then 150 ms of dispatch so the
        // window can appear and paint before the test looks at it.
        shown->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        runMessageLoop (150);
    }

    EditorWindow::~EditorWindow()
    {
        if (shown != nullptr)
        {
            // Taken off the desktop before deletion, then 50 ms of dispatch for the messages that
            // closing posts.
            shown->removeFromDesktop();
            shown.reset();
            runMessageLoop (50);
        }
    }

    // The thread starts here. stop, finished and completed are declared before thread, so they are
    // initialised before it runs.
    Worker::Worker (std::function<void()> body)
        : thread ([this, work = std::move (body)]
                  {
                      while (! stop.load())
                      {
                          // stop is checked only between rounds, so a round once begun always runs
                          // to its end.
                          work();
                          ++completed;
                      }

                      // Set after the last round; the destructor waits on this, not on join.
                      finished = true;
                  })
    {
    }

    Worker::~Worker()
    {
        stop = true;

        // The round in progress may wait for the message thread (hosting code takes the message manager's lock):
        // keep dispatching until it is done.
        while (! finished.load())
        {
            // Off the message thread nothing can be dispatched from here, so the destructor only
            // polls.
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                runMessageLoop (5);
            else
                juce::Thread::sleep (5);
        }

        // By now the loop has ended, so join only waits for the thread to exit.
        thread.join();
    }
}
