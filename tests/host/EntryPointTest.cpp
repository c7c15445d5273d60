// The built VST 2, VST3 and LV2 binaries driven directly through their entry points, in the orders and with the
// omissions real hosts use: sample-rate changes in any order (VST 2 dispatcher, VST3 component), the channel
// counts, and for LV2 (through lilv) unconnected ports, 4- and 8-byte integer options, patch:Get and the instance
// rate. The VST3 and LV2 outputs at 48 kHz must equal the VST 2 output at 48 kHz.

// The VST3 interfaces have no virtual destructors by design.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

#include "Signals.h"

#include <pluginterfaces/fst/fst.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Samples per processing call. Every process loop steps through its input in whole blocks, so
    // signal lengths must be a multiple of this; with numBlocks = 8 each signal is 4096 samples
    // per channel.
    constexpr int block = 512;
    constexpr int numBlocks = 8;
    using TestSignals::Channels;

    // Called with the same arguments every time (2 channels, 4096 samples, 7), so the
    // exact-equality checks below compare renders of separate calls.
    Channels stereoNoise() { return TestSignals::noise (2, block * numBlocks, 7); }

    float largestDifference (const Channels& a, const Channels& b) { return TestSignals::maxDifference (a, b, 2); }

    // The largest absolute sample over all channels, or INFINITY as soon as any sample is NaN or
    // infinite; an empty input gives 0.
    float peak (const Channels& a)
    {
        float largest = 0.0f;

        for (const auto& channel : a)
            for (float s : channel)
                largest = std::isfinite (s) ? std::max (largest, std::abs (s)) : INFINITY;

        return largest;
    }

    //==============================================================================
    t_fstPtrInt hostCallback (AEffect*, int opcode, int, t_fstPtrInt, void*, float)
    {
        // Answers the version query with 2400 and every other opcode with 0.
        return opcode == audioMasterVersion ? 2400 : 0;
    }

    /** One instance of the built VST 2 plug-in, created through its exported entry point. */
    struct Vst2
    {
        // Each step runs only if the one before succeeded; on any failure effect stays null, which
        // every test checks before use.
        Vst2()
        {
            library = dlopen (ORVALINTH_VST2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return;

            using Main = AEffect* (*) (audioMasterCallback);
            if (auto main = reinterpret_cast<Main> (dlsym (library, "VSTPluginMain")))
                effect = main (hostCallback);

            if (effect != nullptr)
                dispatch (effOpen);
        }

        // effClose is sent before dlclose because the effect's code lives in the loaded library.
        ~Vst2()
        {
            if (effect != nullptr)
                dispatch (effClose);
            if (library != nullptr)
                dlclose (library);
        }

        // The index argument is always 0. Requires a non-null effect.
        t_fstPtrInt dispatch (int opcode, t_fstPtrInt value = 0, void* ptr = nullptr, float opt = 0.0f)
        {
            return effect->dispatcher (effect, opcode, 0, value, ptr, opt);
        }

        // Passes user-defined arrangements that carry only channel counts, the input one cast into
        // the value argument and the output one as the pointer; success means the dispatcher
        // returned exactly 1.
        bool arrange (int inputs, int outputs)
        {
            VstSpeakerArrangement in {}, out {};
            in.type = out.type = kSpeakerArrUserDefined;
            in.numChannels = inputs;
            out.numChannels = outputs;
            return dispatch (effSetSpeakerArrangement, reinterpret_cast<t_fstPtrInt> (&in), &out) == 1;
        }

        // Stereo in on the first two inputs (the others silent), the first two outputs back.
        Channels process (const Channels& input)
        {
            // Buffers follow the counts the effect reports, not the stereo signal. Only the first
            // two inputs are written below, so the others stay zero for the whole render.
            std::vector<std::vector<float>> ins ((size_t) effect->numInputs, std::vector<float> (block));
            std::vector<std::vector<float>> outs ((size_t) effect->numOutputs, std::vector<float> (block));
            std::vector<float*> inPointers, outPointers;

            for (auto& b : ins)
                inPointers.push_back (b.data());
            for (auto& b : outs)
                outPointers.push_back (b.data());

            Channels result (2);

            // Requires at least two input channels whose length is a whole number of blocks; 4096
            // samples gives 8 calls.
            for (int start = 0; start < (int) input[0].size(); start += block)
            {
                for (size_t c = 0; c < 2; ++c)
                    std::copy (input[c].begin() + start, input[c].begin() + start + block, ins[c].begin());

                // Each call overwrites outs, so the first two channels are appended right after
                // it.
                effect->processReplacing (effect, inPointers.data(), outPointers.data(), block);

                for (size_t c = 0; c < 2; ++c)
                    result[c].insert (result[c].end(), outs[c].begin(), outs[c].end());
            }

            return result;
        }

        void* library = nullptr;
        AEffect* effect = nullptr;
    };

    // One host action per value, replayed in order by runVst2.
    enum Step { rate44100, rate48000, resume, suspend, processOnce };

    // The output of the last processOnce (the whole test signal each time).
    Channels runVst2 (const std::vector<Step>& steps)
    {
        Vst2 plugin;
        Channels output;

        if (plugin.effect == nullptr)
        {
            // The failure is recorded and an empty result returned, which the callers' size and
            // peak checks then catch.
            ADD_FAILURE() << "VST 2 plug-in not loaded";
            return output;
        }

        plugin.dispatch (effSetBlockSize, block);

        for (auto step : steps)
        {
            switch (step)
            {
                case rate44100: plugin.dispatch (effSetSampleRate, 0, nullptr, 44100.0f); break;
                case rate48000: plugin.dispatch (effSetSampleRate, 0, nullptr, 48000.0f); break;
                case resume: plugin.dispatch (effMainsChanged, 1); break;
                case suspend: plugin.dispatch (effMainsChanged, 0); break;
                // Each processOnce renders the whole signal and replaces output, so only the last
                // one is returned.
                case processOnce: output = plugin.process (stereoNoise()); break;
            }
        }

        return output;
    }

    /** Plays the test signal through process on a thread of its own while this thread makes twelve changes, 15 ms
        apart (change gets 0..11), then one last change (12) once the player has stopped; checks that the player ran
        and that every sample was finite. */
    template <typename Process, typename Change>
    void playWhileChanging (Process process, Change change)
    {
        // All three atomics are shared with the audio thread. loudest is written only by that
        // thread before join, so its read-then-store needs no stronger ordering.
        const auto input = stereoNoise();
        std::atomic<bool> stop { false };
        std::atomic<int> passes { 0 };
        std::atomic<float> loudest { 0.0f };
        std::thread audio ([&]
        {
            while (! stop.load())
            {
                // A non-finite sample makes peak return INFINITY, which then stays in loudest and
                // fails the check after the join.
                loudest = std::max (loudest.load(), peak (process (input)));
                ++passes;
            }
        });

        // Twelve changes 15 ms apart keep the audio thread playing for at least about 180 ms while
        // the changes land.
        for (int i = 0; i < 12; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (15));
            change (i);
        }

        // The player is stopped and joined before change (12), so the final change is made with no
        // audio running and the caller's next render runs entirely at its setting.
        stop = true;
        audio.join();
        change (12);
        EXPECT_GT (passes.load(), 0);
        EXPECT_TRUE (std::isfinite (loudest.load()));
    }

    // The last blocks of two renders of the test signal are the same samples.
    void expectSameLastBlock (const Channels& a, const Channels& b)
    {
        // A failed ASSERT returns only from this helper; the calling test goes on.
        ASSERT_EQ (a.size(), 2u);
        ASSERT_EQ (b.size(), 2u);
        for (size_t c = 0; c < 2; ++c)
            EXPECT_TRUE (std::equal (a[c].end() - block, a[c].end(), b[c].end() - block)) << "channel " << c;
    }
}

TEST (Vst2Entry, SampleRateChangesAreAppliedInAnyOrder)
{
    // Fresh-instance references. The order cases must match at48000 exactly, and at44100 must
    // differ from it.
    const auto at48000 = runVst2 ({ rate48000, resume, processOnce });
    const auto at44100 = runVst2 ({ rate44100, resume, processOnce });
    ASSERT_FALSE (at48000.empty());
    ASSERT_GT (peak (at48000), 0.01f);
    // Without an audible difference between the rates, every order case below would pass whether
    // or not the rate reached the processing.
    ASSERT_GT (largestDifference (at48000, at44100), 1.0e-3f) << "the two rates must sound different";

    struct Case
    {
        const char* order;
        std::vector<Step> steps;
    };

    // Every case ends at 48000 before processing, whatever came before, including a case that
    // never sends effMainsChanged (1) at all.
    const Case cases[] {
        { "set 44100, resume, set 48000, suspend, process", { rate44100, resume, rate48000, suspend, processOnce } },
        { "set 44100, resume, set 48000, process", { rate44100, resume, rate48000, processOnce } },
        { "set 48000, process without resume", { rate48000, processOnce } },
        { "set 48000, resume, suspend, process", { rate48000, resume, suspend, processOnce } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        EXPECT_EQ (largestDifference (runVst2 (c.steps), at48000), 0.0f);
    }

    // Audio after a suspend that followed processing: the framework freed its buffers there.
    const auto afterSuspend = runVst2 ({ rate44100, resume, processOnce, suspend, rate48000, processOnce });
    EXPECT_TRUE (std::isfinite (peak (afterSuspend)));
    EXPECT_GT (peak (afterSuspend), 0.01f);
}

// A host thread changes the rate while the audio thread plays (the entry point suspends and resumes the framework
// around it, which frees and remakes the buffers that processing uses): no crash, no non-finite sample, and once
// the changes stop the last rate is the one rendered.
TEST (Vst2Entry, RateChangesWhileTheAudioThreadPlays)
{
    // The reference comes from a fresh instance, while the instance below keeps playing
    // throughout.
    const auto at48000 = runVst2 ({ rate48000, resume, processOnce });
    Vst2 plugin;
    ASSERT_NE (plugin.effect, nullptr);
    // Arranged 2 -> 2 before the rate and mains calls, as a host that negotiates would do.
    ASSERT_TRUE (plugin.arrange (2, 2));
    plugin.dispatch (effSetBlockSize, block);
    plugin.dispatch (effSetSampleRate, 0, nullptr, 44100.0f);
    plugin.dispatch (effMainsChanged, 1);

    // Even changes set 48000 and odd ones 44100, so change (12) after the join leaves 48000. The
    // same instance has played many times, so only its last block is compared with the fresh
    // reference.
    playWhileChanging ([&] (const Channels& input) { return plugin.process (input); },
                       [&] (int i) { plugin.dispatch (effSetSampleRate, 0, nullptr, i % 2 == 0 ? 48000.0f : 44100.0f); });
    expectSameLastBlock (plugin.process (stereoNoise()), at48000);
}

TEST (Vst2Entry, OutsideArdourTheFrameworkCountsAreMaximaForEveryConfiguration)
{
    // (In Ardour, which never negotiates, a new effect is 8 -> 2: the Ardour host test shows it.)
    Vst2 plugin;
    ASSERT_NE (plugin.effect, nullptr);

    struct Case
    {
        int inputs, outputs;
        bool accepted;
    };

    // Every configuration here except 3 -> 3 is accepted.
    const Case cases[] { { 2, 2, true }, { 6, 6, true }, { 3, 3, false }, { 1, 2, true }, { 8, 8, true }, { 6, 2, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.inputs) + " -> " + std::to_string (c.outputs));
        EXPECT_EQ (plugin.arrange (c.inputs, c.outputs), c.accepted);
        // Accepted or not, the reported counts stay 8 in and 8 out.
        EXPECT_EQ (plugin.effect->numInputs, 8);
        EXPECT_EQ (plugin.effect->numOutputs, 8);
    }
}

//==============================================================================
namespace
{
    using namespace Steinberg;

    /** The audio component of the built VST3 plug-in, created through its exported factory with no host context
        (the framework's wrapper needs none), its main buses arranged stereo -> stereo and active. */
    struct Vst3
    {
        // The component is created with no host context. ModuleEntry is called only if exported,
        // and entered records whether it returned true so that ModuleExit is paired with it. Only
        // a class in the audio effect category is created, and the bus setup is attempted only
        // once the processor interface is found.
        Vst3()
        {
            library = dlopen (ORVALINTH_VST3_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return;

            if (auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry")))
                entered = moduleEntry (library);

            using GetFactory = IPluginFactory* (PLUGIN_API*) ();
            auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
            auto* factory = getFactory != nullptr ? getFactory() : nullptr;

            // Stops at the first class that yields a component, or when the factory runs out of
            // classes.
            for (int32 i = 0; factory != nullptr && i < factory->countClasses() && component == nullptr; ++i)
            {
                PClassInfo info {};
                if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                    factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
            }

            if (component == nullptr)
                return;

            component->initialize (nullptr);
            component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor));

            if (processor != nullptr)
            {
                Vst::SpeakerArrangement in = Vst::SpeakerArr::kStereo, out = Vst::SpeakerArr::kStereo;
                // && stops at the first step not returning kResultTrue, so arranged is true only
                // if the arrangement and both bus activations succeeded.
                arranged = processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue
                           && component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultTrue
                           && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultTrue;
            }
        }

        // Teardown runs in reverse of setup: processing off before release, inactive before
        // terminate, ModuleExit before dlclose.
        ~Vst3()
        {
            if (processor != nullptr)
            {
                if (processing)
                    processor->setProcessing (false);
                processor->release();
            }

            if (component != nullptr)
            {
                if (active)
                    component->setActive (false);
                component->terminate();
                component->release();
            }

            // entered can only be true after a successful dlopen, so library is valid for this
            // dlsym.
            if (entered)
                if (auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
                    moduleExit();

            if (library != nullptr)
                dlclose (library);
        }

        // Tests must check this before setup, setActive or process, which all dereference
        // processor or component.
        bool ready() const { return processor != nullptr && arranged; }

        void setup (double rate, int32 maxBlock = block)
        {
            // Realtime mode, 32-bit samples, the given maximum block and the rate. A rejected
            // setup is recorded as a failure but does not stop the caller.
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, rate };
            EXPECT_EQ (processor->setupProcessing (setup), kResultTrue);
        }

        // The result of setActive is not checked. Clearing processing makes the next process call
        // setProcessing (true) again after every activation change.
        void setActive (bool state)
        {
            component->setActive (state);
            active = state;
            processing = false;
        }

        Channels process (const Channels& input)
        {
            // setProcessing is called on the first process call; if it is not accepted, processing
            // stays false and the call is retried next time.
            if (! processing)
                processing = processor->setProcessing (true) == kResultTrue;

            // Two channels, one block each. numSamples below is always 512, within every maximum
            // block that setup is given.
            std::vector<float> ins[2], outs[2];
            float* inPointers[2];
            float* outPointers[2];

            for (int c = 0; c < 2; ++c)
            {
                ins[c].resize (block);
                outs[c].resize (block);
                inPointers[c] = ins[c].data();
                outPointers[c] = outs[c].data();
            }

            Vst::AudioBusBuffers inBus {}, outBus {};
            inBus.numChannels = outBus.numChannels = 2;
            inBus.channelBuffers32 = inPointers;
            outBus.channelBuffers32 = outPointers;

            // One bus each way, with no parameter changes, events or process context.
            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = block;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;

            Channels result (2);

            for (int start = 0; start < (int) input[0].size(); start += block)
            {
                for (int c = 0; c < 2; ++c)
                    std::copy (input[(size_t) c].begin() + start, input[(size_t) c].begin() + start + block, ins[c].begin());

                // Each block's process call must return kResultOk; a failure is recorded and the
                // loop continues.
                EXPECT_EQ (processor->process (data), kResultOk);

                for (int c = 0; c < 2; ++c)
                    result[(size_t) c].insert (result[(size_t) c].end(), outs[c].begin(), outs[c].end());
            }

            return result;
        }

        void* library = nullptr;
        bool entered = false, arranged = false, active = false, processing = false;
        Vst::IComponent* component = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
    };

    // The VST3 counterpart of Step, replayed in order by runVst3.
    enum Vst3Step { setup44100, setup48000, activate, deactivate, processVst3 };

    // The output of the last processOnce (the whole test signal each time).
    Channels runVst3 (const std::vector<Vst3Step>& steps)
    {
        Vst3 plugin;
        Channels output;

        if (! plugin.ready())
        {
            ADD_FAILURE() << "VST3 plug-in not loaded or not arranged stereo -> stereo";
            return output;
        }

        for (auto step : steps)
        {
            switch (step)
            {
                case setup44100: plugin.setup (44100.0); break;
                case setup48000: plugin.setup (48000.0); break;
                case activate: plugin.setActive (true); break;
                case deactivate: plugin.setActive (false); break;
                case processVst3: output = plugin.process (stereoNoise()); break;
            }
        }

        return output;
    }
}

// The order the interface prescribes is setupProcessing while inactive; some hosts call it while active.
TEST (Vst3Entry, SampleRateChangesAreAppliedInAnyOrder)
{
    const auto at48000 = runVst3 ({ setup48000, activate, processVst3 });
    const auto at44100 = runVst3 ({ setup44100, activate, processVst3 });
    ASSERT_FALSE (at48000.empty());
    ASSERT_GT (peak (at48000), 0.01f);
    ASSERT_GT (largestDifference (at48000, at44100), 1.0e-3f) << "the two rates must sound different";
    // The cross-format check allows 1e-6, while same-format runs below must match exactly.
    EXPECT_LE (largestDifference (at48000, runVst2 ({ rate48000, resume, processOnce })), 1.0e-6f)
        << "VST3 and VST 2 at the same rate";

    struct Case
    {
        const char* order;
        std::vector<Vst3Step> steps;
    };

    // Every case ends with a 48000 setup before processing, whether or not the component is active
    // at that moment.
    const Case cases[] {
        { "set 44100, activate, set 48000, process", { setup44100, activate, setup48000, processVst3 } },
        { "set 44100, activate, set 48000, deactivate, activate, process",
          { setup44100, activate, setup48000, deactivate, activate, processVst3 } },
        { "set 48000, activate, deactivate, set 44100, activate, set 48000, process",
          { setup48000, activate, deactivate, setup44100, activate, setup48000, processVst3 } },
        { "set 48000 twice while active, process", { setup48000, activate, setup48000, processVst3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        EXPECT_EQ (largestDifference (runVst3 (c.steps), at48000), 0.0f);
    }

    // Audio played at 44100 before the change: the old stream's history fades out, then the 48 kHz rendering.
    const auto continued = runVst3 ({ setup44100, activate, processVst3, setup48000, processVst3 });
    ASSERT_EQ (continued.size(), 2u);
    // Copies the last 512 samples of each channel; every channel must hold at least one block.
    const auto lastBlock = [] (const Channels& channels)
    {
        Channels last;
        for (const auto& channel : channels)
            last.emplace_back (channel.end() - block, channel.end());
        return last;
    };
    // The last block must equal the fresh 48 kHz render exactly and must not resemble the 44.1 kHz
    // one.
    EXPECT_EQ (largestDifference (lastBlock (continued), lastBlock (at48000)), 0.0f);
    EXPECT_GT (largestDifference (lastBlock (continued), lastBlock (at44100)), 1.0e-3f);
}

// A host thread changes the rate and the largest block while the audio thread plays (the framework reallocates its
// buffers on a new block size: without the entry point holding the audio thread out, this crashed): no crash, no
// non-finite sample, and once the changes stop the last rate is the one rendered.
TEST (Vst3Entry, RateChangesWhileTheAudioThreadPlays)
{
    const auto at48000 = runVst3 ({ setup48000, activate, processVst3 });
    Vst3 plugin;
    ASSERT_TRUE (plugin.ready());
    plugin.setup (44100.0);
    plugin.setActive (true);

    playWhileChanging ([&] (const Channels& input) { return plugin.process (input); },
                       [&] (int i) { plugin.setup (i % 2 == 0 ? 48000.0 : 44100.0, i % 2 == 0 ? 8 * block : block); });
    expectSameLastBlock (plugin.process (stereoNoise()), at48000);
}

//==============================================================================
namespace
{
    /** A minimal LV2 host: URID map, options (maxBlockLength in the given atom type and size), bounded block
        length, and an instance of the built plug-in at the given rate. */
    struct Lv2
    {
        // int32 offers a 4-byte atom:Int; int64AsInt offers 8 bytes still typed atom:Int;
        // int64AsLong offers 8 bytes typed atom:Long.
        enum class BlockOption { int32, int64AsInt, int64AsLong };

        explicit Lv2 (double rate, BlockOption option = BlockOption::int32)
        {
            world = lilv_world_new();
            LilvNode* bundle = lilv_new_file_uri (world, nullptr, ORVALINTH_LV2_BUNDLE "/");
            lilv_world_load_bundle (world, bundle);
            lilv_node_free (bundle);

            LilvNode* uri = lilv_new_uri (world, ORVALINTH_LV2_URI);
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
            lilv_node_free (uri);

            // If the bundle holds no plugin with that URI, instance stays null; the tests check
            // plugin or instance before use.
            if (plugin == nullptr)
                return;

            // The map's handle is this object, so the map is usable only while this object lives
            // at this address.
            map = { this, [] (LV2_URID_Map_Handle h, const char* text) { return static_cast<Lv2*> (h)->urid (text); } };
            // Both widths hold the same value; the option points at one of them, and both are
            // members so they outlive the instance.
            blockLength32 = block;
            blockLength64 = block;

            const bool wide = option != BlockOption::int32;
            // For example int64AsInt gives size 8, type atom:Int and a pointer to blockLength64;
            // int32 gives size 4, atom:Int and blockLength32.
            options[0] = { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength),
                           wide ? (uint32_t) sizeof (int64_t) : (uint32_t) sizeof (int32_t),
                           urid (option == BlockOption::int64AsLong ? LV2_ATOM__Long : LV2_ATOM__Int),
                           wide ? static_cast<const void*> (&blockLength64) : &blockLength32 };
            // The all-zero entry ends the options array.
            options[1] = {};

            features[0] = { LV2_URID__map, &map };
            features[1] = { LV2_OPTIONS__options, options };
            features[2] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            // The feature list itself is local and null-terminated; the features, map and options
            // it points to are members.
            const LV2_Feature* list[] { &features[0], &features[1], &features[2], nullptr };
            instance = lilv_plugin_instantiate (plugin, rate, list);
        }

        ~Lv2()
        {
            if (instance != nullptr)
                lilv_instance_free (instance);
            lilv_world_free (world);
        }

        // Ids are handed out as 1, 2, 3... in first-request order, and 0 never is. emplace does
        // not overwrite, so a repeated text returns its first id: "a" gets 1, "b" gets 2, "a"
        // again gets 1.
        LV2_URID urid (const char* text)
        {
            auto [it, added] = urids.emplace (text, (LV2_URID) urids.size() + 1);
            return it->second;
        }

        // A linear search over every mapped text.
        const char* unmap (LV2_URID id) const
        {
            for (const auto& [text, value] : urids)
                if (value == id)
                    return text.c_str();
            return "";
        }

        // The port index for a symbol, or UINT32_MAX if the plugin has no such port.
        uint32_t port (const char* symbol) const
        {
            LilvNode* node = lilv_new_string (world, symbol);
            const LilvPort* p = lilv_plugin_get_port_by_symbol (plugin, node);
            lilv_node_free (node);
            return p != nullptr ? lilv_port_get_index (plugin, p) : UINT32_MAX;
        }

        // Stereo through audio_in_1/2 -> audio_out_1/2, nothing else connected.
        Channels process (const Channels& input)
        {
            // The ports point at these local buffers, so the instance is activated and deactivated
            // within this call, and every render starts from a fresh activation.
            std::vector<float> in[2], out[2];
            for (int c = 0; c < 2; ++c)
            {
                in[c].resize (block);
                out[c].resize (block);
                lilv_instance_connect_port (instance, port (c == 0 ? "audio_in_1" : "audio_in_2"), in[c].data());
                lilv_instance_connect_port (instance, port (c == 0 ? "audio_out_1" : "audio_out_2"), out[c].data());
            }

            lilv_instance_activate (instance);
            Channels result (2);

            // Requires at least two input channels whose length is a whole number of blocks, as in
            // Vst2::process.
            for (int start = 0; start < (int) input[0].size(); start += block)
            {
                for (int c = 0; c < 2; ++c)
                    std::copy (input[(size_t) c].begin() + start, input[(size_t) c].begin() + start + block, in[c].begin());

                lilv_instance_run (instance, block);

                for (int c = 0; c < 2; ++c)
                    result[(size_t) c].insert (result[(size_t) c].end(), out[c].begin(), out[c].end());
            }

            lilv_instance_deactivate (instance);
            return result;
        }

        LilvWorld* world = nullptr;
        const LilvPlugin* plugin = nullptr;
        LilvInstance* instance = nullptr;
        std::map<std::string, LV2_URID> urids;
        LV2_URID_Map map {};
        int32_t blockLength32 = 0;
        int64_t blockLength64 = 0;
        LV2_Options_Option options[2] {};
        LV2_Feature features[3] {};
    };
}

TEST (Lv2Entry, InstantiatesWithFourAndEightByteIntegerOptions)
{
    // The same rate with each width and type of maxBlockLength; each case needs a non-null
    // instance.
    const std::pair<const char*, Lv2::BlockOption> cases[] { { "4-byte atom:Int", Lv2::BlockOption::int32 },
                                                             { "8-byte atom:Int", Lv2::BlockOption::int64AsInt },
                                                             { "8-byte atom:Long", Lv2::BlockOption::int64AsLong } };

    for (const auto& [name, option] : cases)
    {
        SCOPED_TRACE (name);
        Lv2 host (48000.0, option);
        ASSERT_NE (host.plugin, nullptr) << "the built bundle is found";
        EXPECT_NE (host.instance, nullptr);
    }
}

TEST (Lv2Entry, RunsWithPortsLeftUnconnected)
{
    // Each row connects some ports (by symbol) and leaves the rest unconnected.
    const std::vector<std::vector<const char*>> cases { {},
                                                        { "audio_out_1", "audio_out_2" },
                                                        { "audio_in_1", "audio_in_2" },
                                                        { "audio_in_1", "audio_out_2", "latency" } };

    for (const auto& connected : cases)
    {
        SCOPED_TRACE (std::to_string (connected.size()) + " ports connected");
        Lv2 host (48000.0);
        ASSERT_NE (host.instance, nullptr);

        std::vector<std::vector<float>> buffers;
        for (auto* symbol : connected)
        {
            // Moving the inner vectors when buffers grows keeps their storage, so pointers already
            // connected stay valid. Every buffer starts at 0.25, and whatever the plugin writes
            // into the connected ports must be finite.
            buffers.emplace_back (block, 0.25f);
            lilv_instance_connect_port (host.instance, host.port (symbol), buffers.back().data());
        }

        lilv_instance_activate (host.instance);
        for (int i = 0; i < 4; ++i)
            lilv_instance_run (host.instance, block);
        lilv_instance_deactivate (host.instance);

        for (const auto& b : buffers)
            for (float s : b)
                ASSERT_TRUE (std::isfinite (s));
    }
}

TEST (Lv2Entry, AnswersPatchGetWithTheCurrentValues)
{
    Lv2 host (48000.0);
    ASSERT_NE (host.instance, nullptr);

    // Atom sequences need 64-bit alignment; out is larger so the answer to the get has room.
    alignas (8) uint8_t in[4096], out[8192];
    LV2_Atom_Forge forge;
    // The forge uses the host's map, so its URIDs match those from host.urid.
    lv2_atom_forge_init (&forge, &host.map);
    lilv_instance_connect_port (host.instance, host.port ("in"), in);
    lilv_instance_connect_port (host.instance, host.port ("out"), out);
    lilv_instance_activate (host.instance);

    // One run that sets Gain, one that asks for every value.
    const auto runWith = [&] (const std::function<void()>& writeEvents)
    {
        lv2_atom_forge_set_buffer (&forge, in, sizeof (in));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        writeEvents();
        lv2_atom_forge_pop (&forge, &sequence);
        auto* output = reinterpret_cast<LV2_Atom_Sequence*> (out);
        output->atom.size = sizeof (out) - sizeof (LV2_Atom);
        output->atom.type = 0;
        lilv_instance_run (host.instance, block);
    };

    // The first run sets the gain property to 0.5.
    runWith ([&]
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, host.urid (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, host.urid (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, host.urid (ORVALINTH_LV2_URI ":gain"));
        lv2_atom_forge_key (&forge, host.urid (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, 0.5f);
        lv2_atom_forge_pop (&forge, &object);
    });
    // The second run sends a get with no subject or property, asking for every value. Its output
    // is what is read below, since each run writes over out.
    runWith ([&]
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, host.urid (LV2_PATCH__Get));
        lv2_atom_forge_pop (&forge, &object);
    });

    std::map<std::string, float> answered;
    const auto* output = reinterpret_cast<const LV2_Atom_Sequence*> (out);
    // The plugin must have written a sequence header over the type left at 0.
    ASSERT_EQ (output->atom.type, host.urid (LV2_ATOM__Sequence));

    for (auto* event = lv2_atom_sequence_begin (&output->body); ! lv2_atom_sequence_is_end (&output->body, output->atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        // Only objects of type patch:Set are kept; any other event is skipped.
        if (event->body.type != host.urid (LV2_ATOM__Object) || object->body.otype != host.urid (LV2_PATCH__Set))
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, host.urid (LV2_PATCH__property), &property, host.urid (LV2_PATCH__value), &value, 0);
        // Only answers with a float value are kept. Property URIDs come from host.urid, so unmap
        // finds their text; if a property is answered twice, the later value wins.
        if (property != nullptr && value != nullptr && value->type == host.urid (LV2_ATOM__Float))
            answered[host.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body)] =
                reinterpret_cast<const LV2_Atom_Float*> (value)->body;
    }

    lilv_instance_deactivate (host.instance);

    // The gain shows the earlier set reached the plugin. Map equality also fails if any property
    // is missing, extra or differs.
    const std::map<std::string, float> expected { { ORVALINTH_LV2_URI ":angle", 0.0f },
                                                  { ORVALINTH_LV2_URI ":width", 1.0f },
                                                  { ORVALINTH_LV2_URI ":gain", 0.5f },
                                                  { ORVALINTH_LV2_URI ":yaw", 0.5f },
                                                  { ORVALINTH_LV2_URI ":pitch", 0.5f },
                                                  { ORVALINTH_LV2_URI ":roll", 0.5f } };
    EXPECT_EQ (answered, expected);
}

TEST (Lv2Entry, RendersAtTheInstanceRateAsVst2Does)
{
    const auto input = stereoNoise();
    // Two instances, one per rate, both fed the same signal.
    Lv2 at48000 (48000.0), at44100 (44100.0);
    ASSERT_NE (at48000.instance, nullptr);
    ASSERT_NE (at44100.instance, nullptr);
    const auto lv2At48000 = at48000.process (input);
    const auto lv2At44100 = at44100.process (input);

    Vst2 vst2;
    ASSERT_NE (vst2.effect, nullptr);
    // Arranged stereo so the VST 2 reference uses the same channels as the LV2 audio ports.
    ASSERT_TRUE (vst2.arrange (2, 2));
    vst2.dispatch (effSetBlockSize, block);
    vst2.dispatch (effSetSampleRate, 0, nullptr, 48000.0f);
    vst2.dispatch (effMainsChanged, 1);
    const auto vst2At48000 = vst2.process (input);

    EXPECT_GT (peak (lv2At48000), 0.01f);
    // The same cross-format tolerance as the VST3 check, while the 44.1 kHz instance must differ
    // audibly from the 48 kHz reference.
    EXPECT_LE (largestDifference (lv2At48000, vst2At48000), 1.0e-6f);
    EXPECT_GT (largestDifference (lv2At44100, vst2At48000), 1.0e-3f);
}
