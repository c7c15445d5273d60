// The LV2 entry points the host sees. They wrap the framework's descriptors (built with renamed entry points, see
// entry/CMakeLists.txt) and mend what those get wrong:
//  - ports a host leaves unconnected (all of them are declared optional) are connected to silent scratch buffers,
//    so run() never reads or writes through a null pointer;
//  - integer options are accepted in 4 or 8 bytes (some hosts pass maxBlockLength as an 8-byte atom:Int);
//  - a patch:Get on the control port is answered with one patch:Set per parameter, so hosts show the current
//    values instead of zeros until a parameter is touched.
// Everything else (state, the UI, the metadata recall used by the build) is the framework's, called with its own
// instance handle.

#include "processor/PluginProcessor.h"

// The LV2 headers the framework's target puts first on the include path are not system headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

extern "C" const LV2_Descriptor* orvalinth_juce_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* orvalinth_juce_lv2ui_descriptor (uint32_t index);

namespace
{
    // The framework's port order: audio inputs, audio outputs, then the control sequence in and out.
    constexpr short channelConfigurations[][2] { JucePlugin_PreferredChannelConfigurations };
    constexpr uint32_t numAudioInputs = (uint32_t) channelConfigurations[0][0];
    constexpr uint32_t numAudioPorts = numAudioInputs + (uint32_t) channelConfigurations[0][1];
    constexpr uint32_t sequenceInPort = numAudioPorts;
    constexpr uint32_t sequenceOutPort = numAudioPorts + 1;
    constexpr uint32_t scratchSequenceBytes = 8192;

    const LV2_Descriptor& juceDescriptor() { return *orvalinth_juce_lv2_descriptor (0); }

    template <typename T>
    const T* findFeature (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* f = features; f != nullptr && *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
                return static_cast<const T*> ((*f)->data);

        return nullptr;
    }

    /** One plug-in instance as the host sees it: the framework's instance, the host's port pointers and the
        scratch buffers that stand in for unconnected ports. [audio thread] run() allocates nothing. */
    struct Instance
    {
        LV2_Handle juce = nullptr;
        VellicorAudioProcessor* processor = nullptr;
        uint32_t maxBlock = 0;
        std::vector<float> silentInput, discardedOutput;
        std::vector<LV2_Atom_Sequence> emptySequence, scratchSequence;
        LV2_Atom_Sequence* hostSequenceOut = nullptr;
        const LV2_Atom_Sequence* hostSequenceIn = nullptr;
        LV2_Atom_Forge forge {};
        LV2_URID atomBlank = 0, patchGet = 0, patchSet = 0, patchProperty = 0, patchValue = 0;
        LV2_URID parameterUrids[VellicorAudioProcessor::numParameters] {};
        bool onScratch[numAudioPorts] {};
        float* hostAudio[numAudioPorts] {};

        void connect (uint32_t port, void* data)
        {
            if (port < numAudioPorts)
            {
                onScratch[port] = data == nullptr;
                hostAudio[port] = static_cast<float*> (data);

                if (data == nullptr)
                    data = port < numAudioInputs ? silentInput.data() : discardedOutput.data();
            }

            if (port == sequenceInPort)
            {
                hostSequenceIn = static_cast<const LV2_Atom_Sequence*> (data);
                if (data == nullptr)
                    data = emptySequence.data();
            }

            if (port == sequenceOutPort)
            {
                hostSequenceOut = static_cast<LV2_Atom_Sequence*> (data);
                if (data == nullptr)
                    data = scratchSequence.data();
            }

            juceDescriptor().connect_port (juce, port, data);
        }

        bool hostAsksForValues() const noexcept
        {
            if (hostSequenceIn == nullptr || hostSequenceIn->atom.type != forge.Sequence)
                return false;

            const auto* body = &hostSequenceIn->body;

            for (auto* event = lv2_atom_sequence_begin (body);
                 ! lv2_atom_sequence_is_end (body, hostSequenceIn->atom.size, event);
                 event = lv2_atom_sequence_next (event))
                if (event->body.type == forge.Object || event->body.type == atomBlank)
                    if (reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == patchGet)
                        return true;

            return false;
        }

        // One patch:Set per parameter after what the framework wrote, within the capacity the host gave.
        void answerGet (uint32_t capacity) noexcept
        {
            for (int i = 0; i < VellicorAudioProcessor::numParameters; ++i)
            {
                alignas (8) uint8_t buffer[128];
                lv2_atom_forge_set_buffer (&forge, buffer, sizeof (buffer));

                lv2_atom_forge_frame_time (&forge, 0);
                LV2_Atom_Forge_Frame frame;
                lv2_atom_forge_object (&forge, &frame, 0, patchSet);
                lv2_atom_forge_key (&forge, patchProperty);
                lv2_atom_forge_urid (&forge, parameterUrids[i]);
                lv2_atom_forge_key (&forge, patchValue);
                lv2_atom_forge_float (&forge, processor->getParameter (i));
                lv2_atom_forge_pop (&forge, &frame);

                if (lv2_atom_sequence_append_event (hostSequenceOut, capacity,
                                                    reinterpret_cast<const LV2_Atom_Event*> (buffer)) == nullptr)
                    return;
            }
        }

        void run (uint32_t numSamples)
        {
            // More than the host promised: the framework copes (it grows its buffer), the scratch buffers do not;
            // with a port on scratch the connected outputs get silence.
            if (numSamples > maxBlock && std::find (std::begin (onScratch), std::end (onScratch), true) != std::end (onScratch))
            {
                for (uint32_t port = numAudioInputs; port < numAudioPorts; ++port)
                    if (hostAudio[port] != nullptr)
                        std::fill (hostAudio[port], hostAudio[port] + numSamples, 0.0f);

                return;
            }

            // The host sets the output sequence's size to its capacity before each run; the scratch one is ours.
            if (hostSequenceOut == nullptr)
                scratchSequence[0].atom.size = scratchSequenceBytes - (uint32_t) sizeof (LV2_Atom);

            const bool answer = hostSequenceOut != nullptr && processor != nullptr && hostAsksForValues();
            const uint32_t capacity = hostSequenceOut != nullptr ? hostSequenceOut->atom.size : 0;

            juceDescriptor().run (juce, numSamples);

            if (answer && hostSequenceOut->atom.type == forge.Sequence)
                answerGet (capacity);
        }
    };

    // Integer options are 4 bytes in the framework's reader; an 8-byte atom:Int is read as the atom:Long it is.
    std::vector<LV2_Options_Option> cleanedOptions (const LV2_Options_Option* options, const LV2_URID_Map& map)
    {
        std::vector<LV2_Options_Option> cleaned;
        const LV2_URID atomInt = map.map (map.handle, LV2_ATOM__Int);
        const LV2_URID atomLong = map.map (map.handle, LV2_ATOM__Long);

        for (auto* o = options; o != nullptr && o->key != 0; ++o)
        {
            cleaned.push_back (*o);
            if (o->type == atomInt && o->size == sizeof (int64_t))
                cleaned.back().type = atomLong;
        }

        cleaned.push_back ({});
        return cleaned;
    }

    // After cleanedOptions: a 4-byte atom:Int or an 8-byte atom:Long; 0 when missing.
    uint32_t maxBlockLength (const LV2_Options_Option* options, const LV2_URID_Map& map)
    {
        const LV2_URID key = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
        const LV2_URID atomInt = map.map (map.handle, LV2_ATOM__Int);
        const LV2_URID atomLong = map.map (map.handle, LV2_ATOM__Long);

        for (auto* o = options; o != nullptr && o->key != 0; ++o)
        {
            if (o->key != key || o->value == nullptr)
                continue;
            if (o->type == atomLong && o->size == sizeof (int64_t))
                return (uint32_t) juce::jlimit<int64_t> (0, 1 << 20, *static_cast<const int64_t*> (o->value));
            if (o->type == atomInt && o->size == sizeof (int32_t))
                return (uint32_t) juce::jlimit<int32_t> (0, 1 << 20, *static_cast<const int32_t*> (o->value));
        }

        return 0;
    }

    LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
    {
        const auto* map = findFeature<LV2_URID_Map> (features, LV2_URID__map);
        const auto* options = findFeature<LV2_Options_Option> (features, LV2_OPTIONS__options);

        if (map == nullptr || options == nullptr)
            return nullptr;   // the framework needs both; it would refuse too

        auto cleaned = cleanedOptions (options, *map);
        std::vector<LV2_Feature> copies;
        std::vector<const LV2_Feature*> passed;

        for (auto* f = features; *f != nullptr; ++f)
            copies.push_back (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0
                                  ? LV2_Feature { LV2_OPTIONS__options, cleaned.data() }
                                  : **f);

        for (auto& f : copies)
            passed.push_back (&f);

        passed.push_back (nullptr);

        auto instance = std::make_unique<Instance>();
        instance->juce = juceDescriptor().instantiate (&juceDescriptor(), rate, bundle, passed.data());

        if (instance->juce == nullptr)
            return nullptr;

        instance->processor = VellicorAudioProcessor::lastConstructedOnThisThread();
        instance->maxBlock = juce::jmax (1u, maxBlockLength (cleaned.data(), *map));
        instance->silentInput.assign (instance->maxBlock, 0.0f);
        instance->discardedOutput.assign (instance->maxBlock, 0.0f);

        const auto urid = [map] (const char* uri) { return map->map (map->handle, uri); };
        lv2_atom_forge_init (&instance->forge, const_cast<LV2_URID_Map*> (map));
        instance->atomBlank = urid (LV2_ATOM__Blank);
        instance->patchGet = urid (LV2_PATCH__Get);
        instance->patchSet = urid (LV2_PATCH__Set);
        instance->patchProperty = urid (LV2_PATCH__property);
        instance->patchValue = urid (LV2_PATCH__value);

        if (instance->processor != nullptr)
            for (int i = 0; i < VellicorAudioProcessor::numParameters; ++i)
                instance->parameterUrids[i] =
                    urid ((juce::String (JucePlugin_LV2URI) + ":" + instance->processor->getParameterID (i)).toRawUTF8());

        const auto sequenceWords = 1 + scratchSequenceBytes / sizeof (LV2_Atom_Sequence);
        instance->emptySequence.assign (1, LV2_Atom_Sequence { { (uint32_t) sizeof (LV2_Atom_Sequence_Body),
                                                                 instance->forge.Sequence }, { 0, 0 } });
        instance->scratchSequence.assign (sequenceWords, LV2_Atom_Sequence {});

        for (uint32_t port = 0; port <= sequenceOutPort; ++port)
            instance->connect (port, nullptr);

        return instance.release();
    }

    Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

    const LV2_State_Interface* juceState()
    {
        return static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
    }

    const LV2_State_Interface stateInterface {
        [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
            const LV2_Feature* const* features)
        { return juceState()->save (instanceOf (h).juce, store, state, flags, features); },
        [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
            const LV2_Feature* const* features)
        { return juceState()->restore (instanceOf (h).juce, retrieve, state, flags, features); }
    };

    const LV2_Descriptor descriptor {
        JucePlugin_LV2URI,
        instantiate,
        [] (LV2_Handle h, uint32_t port, void* data) { instanceOf (h).connect (port, data); },
        [] (LV2_Handle h)
        {
            if (juceDescriptor().activate != nullptr)
                juceDescriptor().activate (instanceOf (h).juce);
        },
        [] (LV2_Handle h, uint32_t numSamples) { instanceOf (h).run (numSamples); },
        [] (LV2_Handle h)
        {
            if (juceDescriptor().deactivate != nullptr)
                juceDescriptor().deactivate (instanceOf (h).juce);
        },
        [] (LV2_Handle h)
        {
            juceDescriptor().cleanup (instanceOf (h).juce);
            delete &instanceOf (h);
        },
        [] (const char* uri) -> const void*
        {
            // The state interface takes our handle; the framework's other extension (metadata recall) takes none.
            if (std::strcmp (uri, LV2_STATE__interface) == 0)
                return &stateInterface;

            return juceDescriptor().extension_data (uri);
        }
    };

    // The UI reaches the plug-in through instance-access, which carries the host's (our) handle.
    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle,
                                LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                                const LV2_Feature* const* features)
    {
        std::vector<LV2_Feature> copies;
        std::vector<const LV2_Feature*> passed;

        for (auto* f = features; f != nullptr && *f != nullptr; ++f)
            copies.push_back (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*f)->data != nullptr
                                  ? LV2_Feature { LV2_INSTANCE_ACCESS_URI, instanceOf ((*f)->data).juce }
                                  : **f);

        for (auto& f : copies)
            passed.push_back (&f);

        passed.push_back (nullptr);

        const auto* ui = orvalinth_juce_lv2ui_descriptor (0);
        return ui->instantiate (ui, pluginUri, bundle, write, controller, widget, passed.data());
    }
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0 || orvalinth_juce_lv2ui_descriptor (0) == nullptr)
        return nullptr;

    static const LV2UI_Descriptor ui = []
    {
        auto copy = *orvalinth_juce_lv2ui_descriptor (0);
        copy.instantiate = instantiateUi;
        return copy;
    }();

    return &ui;
}
