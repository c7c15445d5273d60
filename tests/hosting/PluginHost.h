#pragma once

#include "BlockLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

/**
    The built VST3, VST 2 and LV2 plug-ins loaded as a host loads them (the framework's plug-in hosting, compiled
    once in this library), and the host chores the hosting tests and the validator checks share: finding the
    plug-in's own parameters, an editor window, the message loop, a worker thread.

    Where the binaries are: the build's own, unless the environment names others (ORVALINTH_VST3_BUNDLE,
    ORVALINTH_VST2_LIBRARY, ORVALINTH_LV2_FOLDER: the package test points them at an unpacked package). LV2 is
    looked for in that folder only; the tests run with an empty HOME, so no installed copy stands in.

    Threads: loading, editors and the message loop on the message thread (the test thread); processing on whichever
    thread plays the host's audio thread.
*/
namespace PluginHost
{
    using TestSignals::Channels;

    struct Format
    {
        const char* name;         // as the framework's hosting names it: "VST3", "VST", "LV2"
        const char* identifier;   // bundle, library file or URI
    };

    /** Test names and failure messages show the format's name. */
    inline void PrintTo (const Format& format, std::ostream* out) { *out << format.name; }

    const Format& vst3();
    const Format& vst2();
    const Format& lv2();

    /** What the format's scan reports about the plug-in; null when it is not found. */
    std::unique_ptr<juce::PluginDescription> describe (const Format& format);

    /** A new instance, every bus enabled (as a host that plays audio through it does); null, with a test failure
        saying why, when it cannot be loaded. */
    std::unique_ptr<juce::AudioPluginInstance> load (const Format& format, double rate, int blockSize);

    /** The plug-in's own parameters in the order the host lists them, without the bypass parameter some formats
        add. */
    juce::Array<juce::AudioProcessorParameter*> parameters (juce::AudioProcessor& instance);

    /** The plug-in's parameter of that name, or null. */
    juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& instance, const juce::String& name);

    /** One input and one output bus of the canonical layouts for these channel counts. */
    juce::AudioProcessor::BusesLayout layoutOf (int inputs, int outputs);

    /** Dispatches messages (timers, repaints, X events) for about milliseconds. */
    void runMessageLoop (int milliseconds);

    /** The plug-in's editor on the desktop, as a host shows it; closed (deleted) at destruction. */
    class EditorWindow
    {
    public:
        explicit EditorWindow (juce::AudioProcessor& instance);
        ~EditorWindow();

        juce::AudioProcessorEditor* editor() const { return shown.get(); }

    private:
        std::unique_ptr<juce::AudioProcessorEditor> shown;
    };

    /** Runs body repeatedly on its own thread until destruction; counts the rounds it completed. Destruction on the
        message thread keeps dispatching messages until the round in progress ends. */
    class Worker
    {
    public:
        explicit Worker (std::function<void()> body);
        ~Worker();

        long rounds() const { return completed.load(); }

    private:
        std::atomic<bool> stop { false };
        std::atomic<bool> finished { false };
        std::atomic<long> completed { 0 };
        std::thread thread;
    };
}
