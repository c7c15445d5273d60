// The VST3 entry point the host sees. It wraps the framework's factory (built with a renamed entry point, see
// EntryPoints.cmake) to mend two things:
//  - Some hosts (Ardour) ask for an arrangement with the channels they connect (a mono track on our 8 -> 2 input
//    bus asks for one channel, a 5.1 track for six) and then process buses at their declared width; the framework
//    then sees a buffer that does not match the arrangement and renders silence. A bus that arrives wider than its
//    arrangement is narrowed to the arrangement's channels (the extra ones are the ones the host did not connect);
//    the extra output channels are cleared.
//  - The framework applies a new rate (or block size, or sample size) only when the component is activated; a host
//    that calls setupProcessing while active (some do) got audio rendered with the responses of the old rate. A
//    changed setup while active is applied by deactivating, setting up and activating again, on the host's thread
//    that called setupProcessing; a block that the audio thread starts meanwhile is silence (it never waits).
// Everything else is forwarded untouched: interfaces other than IComponent and IAudioProcessor are the framework's
// own objects.

// The SDK's interfaces have no virtual destructors by design: objects are deleted through release() only.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <atomic>
#include <cstring>
#include <thread>

extern "C" Steinberg::IPluginFactory* PLUGIN_API orvalinth_juce_GetPluginFactory();

namespace
{
    using namespace Steinberg;

    /** One component as the host sees it: the framework's component and audio processor behind one object. */
    class Component final : public Vst::IComponent, public Vst::IAudioProcessor
    {
    public:
        Component (FUnknown* innerIn, Vst::IComponent* componentIn, Vst::IAudioProcessor* processorIn)
            : inner (innerIn), component (componentIn), processor (processorIn) {}

        ~Component()
        {
            processor->release();
            component->release();
            inner->release();
        }

        tresult PLUGIN_API queryInterface (const TUID interfaceId, void** obj) override
        {
            const auto is = [&] (const TUID candidate) { return FUnknownPrivate::iidEqual (interfaceId, candidate); };

            if (is (FUnknown::iid) || is (IPluginBase::iid) || is (Vst::IComponent::iid))
            {
                addRef();
                *obj = static_cast<Vst::IComponent*> (this);
                return kResultOk;
            }

            if (is (Vst::IAudioProcessor::iid))
            {
                addRef();
                *obj = static_cast<Vst::IAudioProcessor*> (this);
                return kResultOk;
            }

            return inner->queryInterface (interfaceId, obj);
        }

        uint32 PLUGIN_API addRef() override { return ++references; }

        uint32 PLUGIN_API release() override
        {
            const auto left = --references;
            if (left == 0)
                delete this;
            return left;
        }

        // IPluginBase, IComponent
        tresult PLUGIN_API initialize (FUnknown* context) override { return component->initialize (context); }
        tresult PLUGIN_API terminate() override { return component->terminate(); }
        tresult PLUGIN_API getControllerClassId (TUID classId) override { return component->getControllerClassId (classId); }
        tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return component->setIoMode (mode); }
        int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection dir) override { return component->getBusCount (type, dir); }
        tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override
        {
            return component->getBusInfo (type, dir, index, bus);
        }
        tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& in, Vst::RoutingInfo& out) override { return component->getRoutingInfo (in, out); }
        tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
        {
            return component->activateBus (type, dir, index, state);
        }
        tresult PLUGIN_API setActive (TBool state) override
        {
            const auto result = component->setActive (state);
            active = state != 0;
            return result;
        }
        tresult PLUGIN_API setState (IBStream* state) override { return component->setState (state); }
        tresult PLUGIN_API getState (IBStream* state) override { return component->getState (state); }

        // IAudioProcessor
        tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                               Vst::SpeakerArrangement* outputs, int32 numOuts) override
        {
            const auto result = processor->setBusArrangements (inputs, numIns, outputs, numOuts);
            rememberArrangements();
            return result;
        }
        tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override
        {
            return processor->getBusArrangement (dir, index, arr);
        }
        tresult PLUGIN_API canProcessSampleSize (int32 size) override { return processor->canProcessSampleSize (size); }
        uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }
        tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
        {
            rememberArrangements();

            if (! active || ! changesPreparation (setup))
                return remember (setup, processor->setupProcessing (setup));

            const AudioPaused paused (*this);
            component->setActive (false);
            const auto result = remember (setup, processor->setupProcessing (setup));
            component->setActive (true);
            return result;
        }
        tresult PLUGIN_API setProcessing (TBool state) override { return processor->setProcessing (state); }
        uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

        // [audio thread] Narrows the main buses to their arrangements; allocates nothing and never waits.
        tresult PLUGIN_API process (Vst::ProcessData& data) override
        {
            const InProcess marked (*this);

            if (reconfiguring.load())
            {
                for (int32 b = 0; data.outputs != nullptr && b < data.numOutputs; ++b)
                    clearChannels (data, data.outputs[b], 0, data.outputs[b].numChannels);
                return kResultOk;
            }

            int32 hostInputs = 0, hostOutputs = 0;

            if (data.numInputs > 0 && data.inputs != nullptr)
            {
                hostInputs = data.inputs[0].numChannels;
                data.inputs[0].numChannels = narrowed (hostInputs, inputChannels.load());
            }

            if (data.numOutputs > 0 && data.outputs != nullptr)
            {
                hostOutputs = data.outputs[0].numChannels;
                data.outputs[0].numChannels = narrowed (hostOutputs, outputChannels.load());
            }

            const auto result = processor->process (data);

            if (hostInputs > 0)
                data.inputs[0].numChannels = hostInputs;

            if (hostOutputs > 0)
            {
                auto& bus = data.outputs[0];
                clearChannels (data, bus, bus.numChannels, hostOutputs);
                bus.numChannels = hostOutputs;
            }

            return result;
        }

    private:
        // The audio thread marks its block before it looks at reconfiguring; setupProcessing raises reconfiguring
        // before it waits for the mark to clear (both sequentially consistent): a block either sees the flag or is
        // waited for.
        struct InProcess
        {
            explicit InProcess (Component& c) : owner (c) { owner.inProcess.store (true); }
            ~InProcess() { owner.inProcess.store (false); }
            Component& owner;
        };

        struct AudioPaused
        {
            explicit AudioPaused (Component& c) : owner (c)
            {
                owner.reconfiguring.store (true);
                while (owner.inProcess.load())
                    std::this_thread::yield();
            }
            ~AudioPaused() { owner.reconfiguring.store (false); }
            Component& owner;
        };

        static void clearChannels (const Vst::ProcessData& data, Vst::AudioBusBuffers& bus, int32 from, int32 to) noexcept
        {
            for (int32 c = from; c < to; ++c)
            {
                if (data.symbolicSampleSize == Vst::kSample32 && bus.channelBuffers32 != nullptr && bus.channelBuffers32[c] != nullptr)
                    std::memset (bus.channelBuffers32[c], 0, sizeof (float) * (size_t) data.numSamples);
                else if (data.symbolicSampleSize == Vst::kSample64 && bus.channelBuffers64 != nullptr && bus.channelBuffers64[c] != nullptr)
                    std::memset (bus.channelBuffers64[c], 0, sizeof (double) * (size_t) data.numSamples);
            }
        }

        // [host's setup thread] Whether the framework would have to prepare the processor again for this setup.
        bool changesPreparation (const Vst::ProcessSetup& setup) const noexcept
        {
            return ! hasSetup || setup.sampleRate != lastSetup.sampleRate
                   || setup.maxSamplesPerBlock != lastSetup.maxSamplesPerBlock
                   || setup.symbolicSampleSize != lastSetup.symbolicSampleSize;
        }

        tresult remember (const Vst::ProcessSetup& setup, tresult result) noexcept
        {
            if (result == kResultTrue)
            {
                lastSetup = setup;
                hasSetup = true;
            }
            return result;
        }

        static int32 narrowed (int32 host, int32 arranged) noexcept
        {
            return arranged > 0 && arranged < host ? arranged : host;
        }

        // [message thread] The channel counts of the main buses as the framework now has them.
        void rememberArrangements()
        {
            Vst::SpeakerArrangement arrangement = 0;
            inputChannels = processor->getBusArrangement (Vst::kInput, 0, arrangement) == kResultTrue
                                ? Vst::SpeakerArr::getChannelCount (arrangement) : 0;
            outputChannels = processor->getBusArrangement (Vst::kOutput, 0, arrangement) == kResultTrue
                                 ? Vst::SpeakerArr::getChannelCount (arrangement) : 0;
        }

        FUnknown* inner;
        Vst::IComponent* component;
        Vst::IAudioProcessor* processor;
        std::atomic<uint32> references { 1 };
        std::atomic<int32> inputChannels { 0 }, outputChannels { 0 };
        std::atomic<bool> inProcess { false }, reconfiguring { false };
        bool active = false, hasSetup = false;   // [host's setup thread]
        Vst::ProcessSetup lastSetup {};
    };

    /** The factory the host sees: the framework's, with components handed out inside a Component. */
    class Factory final : public IPluginFactory3
    {
    public:
        explicit Factory (IPluginFactory* innerIn) : inner (innerIn)
        {
            inner->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&inner3));
        }

        tresult PLUGIN_API queryInterface (const TUID interfaceId, void** obj) override
        {
            const auto is = [&] (const TUID candidate) { return FUnknownPrivate::iidEqual (interfaceId, candidate); };

            if (is (FUnknown::iid) || is (IPluginFactory::iid) || is (IPluginFactory2::iid) || is (IPluginFactory3::iid))
            {
                addRef();
                *obj = this;
                return kResultOk;
            }

            *obj = nullptr;
            return kNoInterface;
        }

        // One factory for the life of the module, as the framework's own.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
        int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
        tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return inner->getClassInfo (index, info); }
        tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
        {
            return inner3 != nullptr ? inner3->getClassInfo2 (index, info) : kNotImplemented;
        }
        tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
        {
            return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented;
        }
        tresult PLUGIN_API setHostContext (FUnknown* context) override
        {
            return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
        }

        tresult PLUGIN_API createInstance (FIDString cid, FIDString interfaceId, void** obj) override
        {
            FUnknown* created = nullptr;
            const auto result = inner->createInstance (cid, FUnknown::iid, reinterpret_cast<void**> (&created));

            if (result != kResultOk || created == nullptr)
            {
                *obj = nullptr;
                return result;
            }

            Vst::IComponent* component = nullptr;
            Vst::IAudioProcessor* processor = nullptr;
            created->queryInterface (Vst::IComponent::iid, reinterpret_cast<void**> (&component));
            created->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));

            if (component == nullptr || processor == nullptr)
            {
                // Not the component (the edit controller): the framework's object as it is.
                if (component != nullptr)
                    component->release();
                if (processor != nullptr)
                    processor->release();

                const auto answer = created->queryInterface (interfaceId, obj);
                created->release();
                return answer;
            }

            auto* wrapped = new Component (created, component, processor);
            const auto answer = wrapped->queryInterface (interfaceId, obj);
            wrapped->release();
            return answer;
        }

    private:
        IPluginFactory* inner;
        IPluginFactory3* inner3 = nullptr;
    };
}

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    static Factory factory { orvalinth_juce_GetPluginFactory() };
    return &factory;
}
