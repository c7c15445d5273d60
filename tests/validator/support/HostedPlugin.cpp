/*
 * Loads the built plug-ins through one shared JUCE format manager and supplies the tests' helpers:
 * parameter lists without the bypass switch, seeded noise, block-by-block processing with a fresh
 * block size asked for each block, checks on output samples, an on-screen editor window and a
 * worker thread that repeats a task. Signals are Channels, one vector per channel; process takes
 * its signal by value, runs the plug-in on it in place and returns it. EditorWindow dispatches
 * messages while opening and closing. Worker's destructor keeps dispatching while it waits, when
 * it runs on the message thread.
 */
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace HostedPlugin
{
    // Each format is a function-local static: built once on first use, so the returned reference
    // stays valid for the whole run.
    const Format& vst3()
    {
        static const Format format { "VST3", ORVALINTH_VST3_BUNDLE, true };
        return format;
    }

    const Format& vst2()
    {
        static const Format format { "VST", ORVALINTH_VST2_LIBRARY, true };
        return format;
    }

    const Format& lv2()
    {
        static const Format format { "LV2", ORVALINTH_LV2_URI, false };
        return format;
    }

    namespace
    {
        // One format manager for the whole run; LV2 looks only in the build's LV2 folder (HOME is an empty
        // folder, so no installed copy stands in for the built one).
        juce::AudioPluginFormatManager& formats()
        {
            // Built once on the first call; it is allocated with new and never deleted, so it is
            // not torn down at exit while instances made from it may still exist.
            static auto* manager = []
            {
                auto* m = new juce::AudioPluginFormatManager();
                m->addDefaultFormats();

                for (auto* format : m->getFormats())
                    if (format->getName() == "LV2")
                        format->searchPathsForPlugins (juce::FileSearchPath (ORVALINTH_LV2_FOLDER), false, false);

                return m;
            }();
            return *manager;
        }
    }

    std::unique_ptr<juce::AudioPluginInstance> load (const Format& format, double rate, int blockSize)
    {
        for (auto* candidate : formats().getFormats())
        {
            // Formats are matched by name, so each Format's name must equal the name JUCE gives
            // that format.
            if (candidate->getName() != format.name)
                continue;

            juce::OwnedArray<juce::PluginDescription> found;
            candidate->findAllTypesForFile (found, format.identifier);

            // No description for the identifier ends the search, falling through to the not-found
            // failure below; only the first description found is ever used.
            if (found.isEmpty())
                break;

            juce::String error;
            auto instance = formats().createPluginInstance (*found[0], rate, blockSize, error);

            if (instance == nullptr)
            {
                // A failed creation is recorded as a test failure and returns null, so callers'
                // ASSERT_NE stops the test.
                ADD_FAILURE() << format.name << " instance not created: " << error;
                return nullptr;
            }

            instance->enableAllBuses();

            // A stereo track (the VST3 plug-in starts as 8 -> 2).
            juce::AudioProcessor::BusesLayout stereo;
            stereo.inputBuses.add (juce::AudioChannelSet::stereo());
            stereo.outputBuses.add (juce::AudioChannelSet::stereo());

            // The layout is changed only when the input count is not already 2; a refusal is
            // reported but the instance is still returned.
            if (instance->getTotalNumInputChannels() != 2 && ! instance->setBusesLayout (stereo))
                ADD_FAILURE() << format.name << " refused the stereo layout";

            return instance;
        }

        ADD_FAILURE() << "the built " << format.name << " plug-in was not found at " << format.identifier;
        return nullptr;
    }

    juce::Array<juce::AudioProcessorParameter*> parameters (juce::AudioProcessor& instance)
    {
        juce::Array<juce::AudioProcessorParameter*> result;

        for (auto* parameter : instance.getParameters())
            if (parameter != instance.getBypassParameter())
                result.add (parameter);

        return result;
    }

    Channels noise (int channels, int samples, unsigned seed)
    {
        std::mt19937 generator (seed);
        // The same seed always yields the same samples; the channels are filled one after another
        // from one generator, each sample uniform in -0.5 to 0.5.
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
        Channels result (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (samples)));

        for (auto& channel : result)
            for (auto& sample : channel)
                sample = distribution (generator);

        return result;
    }

    Channels process (juce::AudioProcessor& instance, Channels signal, const std::function<int()>& nextBlockSize,
                      bool bypassed)
    {
        const int channels = static_cast<int> (signal.size());
        // With no channels there are no samples: the loop never runs and the empty signal comes
        // back.
        const int numSamples = channels > 0 ? static_cast<int> (signal[0].size()) : 0;
        std::vector<float*> pointers (signal.size());
        juce::MidiBuffer midi;

        for (int start = 0; start < numSamples;)
        {
            // The last block is cut to what remains: 1000 samples with a size of 512 give 512 then
            // 488. A size of 0 advances nothing and asks again.
            const int length = std::min (nextBlockSize(), numSamples - start);

            for (size_t c = 0; c < signal.size(); ++c)
                pointers[c] = signal[c].data() + start;

            juce::AudioBuffer<float> buffer (pointers.data(), channels, length);

            if (bypassed)
                instance.processBlockBypassed (buffer, midi);
            else
                instance.processBlock (buffer, midi);

            start += length;
        }

        return signal;
    }

    long firstUnclean (const Channels& signal)
    {
        for (const auto& channel : signal)
            for (size_t i = 0; i < channel.size(); ++i)
                if (! std::isfinite (channel[i]) || (channel[i] != 0.0f && std::abs (channel[i]) < FLT_MIN))
                    return static_cast<long> (i);

        return -1;
    }

    float maxDifference (const Channels& a, const Channels& b, int channels)
    {
        float largest = 0.0f;

        // Only the first channels channels and the length both signals share are compared; samples
        // beyond the shorter signal are ignored.
        for (size_t c = 0; c < static_cast<size_t> (channels) && c < a.size() && c < b.size(); ++c)
            for (size_t i = 0; i < a[c].size() && i < b[c].size(); ++i)
                largest = std::max (largest, std::abs (a[c][i] - b[c][i]));

        return largest;
    }

    void runMessageLoop (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    EditorWindow::EditorWindow (juce::AudioProcessor& instance)
    {
        shown.reset (instance.createEditorIfNeeded());

        if (shown == nullptr)
            return;

        // Placed, shown and put on the desktop with a title bar, then 150 ms of dispatch so the
        // editor is on screen before the test inspects it.
        shown->setTopLeftPosition (40, 40);
        shown->setVisible (true);
        shown->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        runMessageLoop (150);
    }

    EditorWindow::~EditorWindow()
    {
        if (shown != nullptr)
        {
            // Taken off the desktop before it is deleted, then 50 ms of dispatch to let the
            // closing settle.
            shown->removeFromDesktop();
            shown.reset();
            runMessageLoop (50);
        }
    }

    Worker::Worker (std::function<void()> body)
        : thread ([this, work = std::move (body)]
                  {
                      // The body repeats until stop is set; completed counts finished rounds and
                      // finished is set only once the loop has exited.
                      while (! stop.load())
                      {
                          work();
                          ++completed;
                      }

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
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                runMessageLoop (5);
            else
                juce::Thread::sleep (5);
        }

        // Joined only after finished is seen, so the join never blocks while a round is still
        // waiting on the message thread.
        thread.join();
    }
}
