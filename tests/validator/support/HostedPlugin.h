#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <memory>
#include <thread>
#include <vector>

/**
    Loading the built plug-in binaries as a host does (JUCE's plug-in hosting), and the small host chores the
    validator checks share: buffers of noise, block loops, sample checks, an editor window, a worker thread.

    Threads: loading, editors and the message loop on the message thread (the test thread); process() on whichever
    thread plays the audio thread of a check. Buffers: [channel][sample].
*/
namespace HostedPlugin
{
    struct Format
    {
        const char* name;         // as JUCE's format reports it: "VST3", "VST", "LV2"
        const char* identifier;   // bundle, library file or URI
        bool offersSurround;      // the LV2 wrapper declares stereo only
    };

    /** Test names and failure messages show the format's name. */
    inline void PrintTo (const Format& format, std::ostream* out) { *out << format.name; }

    const Format& vst3();
    const Format& vst2();
    const Format& lv2();

    /** A new instance of the built plug-in, buses enabled; null (with a test failure) when it cannot be loaded. */
    std::unique_ptr<juce::AudioPluginInstance> load (const Format& format, double rate = 48000.0, int blockSize = 512);

    /** The plug-in's own parameters (Angle, Width, Gain), without the bypass parameter some formats add. */
    juce::Array<juce::AudioProcessorParameter*> parameters (juce::AudioProcessor& instance);

    using Channels = std::vector<std::vector<float>>;

    /** Uniform noise in [-0.5, 0.5], reproducible from seed; channels x samples. */
    Channels noise (int channels, int samples, unsigned seed);

    /** Runs signal through processBlock (or processBlockBypassed) in place, in blocks whose sizes nextBlockSize
        returns (0 allowed), and returns it. */
    Channels process (juce::AudioProcessor& instance, Channels signal, const std::function<int()>& nextBlockSize,
                      bool bypassed = false);

    /** Index of the first sample that is NaN, infinite or subnormal, or -1 when all are clean. */
    long firstUnclean (const Channels& signal);

    /** Largest absolute difference over the first channels channels. */
    float maxDifference (const Channels& a, const Channels& b, int channels);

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
