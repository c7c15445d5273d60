// The desktop filter: four LV2 plug-ins (mono, stereo, 5.1, 7.1 in; two ears out) written against the LV2 C API,
// on the engine's block path (renderer/BlockPath.h) that the plug-in processor and orvalinth-render run.
//
// Threads, as LV2 defines its classes:
//   [instantiation] instantiate, activate, deactivate, cleanup, restore: may allocate; never concurrent with run.
//   [audio] run, work_response: allocate, free, lock and log nothing; no file I/O.
//   [worker] work: loads a SOFA file, or prepares the loaded set again for a new HRIR EQ choice (the renderer
//            publishes the new bank lock-free, as in the processor).
//   [state] save: may run beside run; reads the saved path under a mutex the audio thread never takes.
// The audio thread learns of a new set through hrirChanged (raised last, taken with exchange) and picks the set up
// at a block boundary; the convolver crossfades. run() only notices a new hrir_eq value and schedules the work;
// without a host worker the value takes effect at the next activate (or restore), which prepare the set themselves.

#include "filter/FilterPorts.h"
#include "renderer/BlockPath.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#ifndef ORVALINTH_FILTER_URI
#error "ORVALINTH_FILTER_URI must name the plug-ins' base URI"
#endif

namespace
{
constexpr int scratchLength = SpeakerRenderer::maxBlock;
constexpr int maxPathLength = 4096;

// The host-driver priming of orvalinth-render: exactly this much silence first, then more until the gains settle.
constexpr int minimumPriming = 8192;
constexpr int maximumPriming = 16 * minimumPriming;
constexpr int primingBlock = 512;

struct Uris
{
    LV2_URID atomPath = 0, atomResource = 0, atomObject = 0, atomSequence = 0, atomURID = 0;
    LV2_URID patchSet = 0, patchGet = 0, patchProperty = 0, patchValue = 0, sofa = 0;

    void map (LV2_URID_Map* m)
    {
        atomPath = m->map (m->handle, LV2_ATOM__Path);
        atomResource = m->map (m->handle, LV2_ATOM__Resource);
        atomObject = m->map (m->handle, LV2_ATOM__Object);
        atomSequence = m->map (m->handle, LV2_ATOM__Sequence);
        atomURID = m->map (m->handle, LV2_ATOM__URID);
        patchSet = m->map (m->handle, LV2_PATCH__Set);
        patchGet = m->map (m->handle, LV2_PATCH__Get);
        patchProperty = m->map (m->handle, LV2_PATCH__property);
        patchValue = m->map (m->handle, LV2_PATCH__value);
        sofa = m->map (m->handle, ORVALINTH_FILTER_URI "#sofa");
    }
};

// Messages between run and the worker: a SOFA path to load (empty: back to the built-in set) and its answer, or a
// new HRIR EQ choice (no answer).
struct WorkMessage
{
    enum Kind : uint32_t { sofaPath = 0, hrirEq = 1 };
    uint32_t kind = sofaPath;
    uint32_t value = 0;   // hrirEq: the choice; answer to sofaPath: 1 when the set is now in use
    uint32_t length = 0;
    char path[maxPathLength] {};
};

static_assert (HrirSet::eqOff == 0 && HrirSet::eqDiffuseField == 1, "the hrir_eq port's values are HrirSet's");

class Filter
{
public:
    Filter (const FilterPorts::Variant& v, double rate) : variant (v), sampleRate (rate)
    {
        BlockPath::configure (renderer);
        renderer.setInputLayout (variant.layout);
        // Until the port is read (activate, restore): the choice of a new plug-in instance.
        renderer.setHrirEq ((int) FilterPorts::hrirEqForNewInstances);
        eqScheduled = (int) FilterPorts::hrirEqForNewInstances;
        renderer.prepare (sampleRate);
        for (int c = 0; c < SpeakerRenderer::numSlots; ++c)
            scratch[c] = scratchStorage.get() + (size_t) c * scratchLength;
        for (int i = 0; i < FilterPorts::numControls; ++i)
            applied[i] = std::nanf ("");
    }

    void setFeatures (const LV2_Feature* const* features)
    {
        for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        {
            if (std::strcmp (features[i]->URI, LV2_URID__map) == 0)
                map = static_cast<LV2_URID_Map*> (features[i]->data);
            else if (std::strcmp (features[i]->URI, LV2_WORKER__schedule) == 0)
                schedule = static_cast<LV2_Worker_Schedule*> (features[i]->data);
            else if (std::strcmp (features[i]->URI, LV2_LOG__log) == 0)
                logger.log = static_cast<LV2_Log_Log*> (features[i]->data);
        }
        if (map != nullptr)
        {
            uris.map (map);
            lv2_atom_forge_init (&forge, map);
            lv2_log_logger_set_map (&logger, map);
        }
    }

    void connect (uint32_t port, void* data)
    {
        if (port < (uint32_t) FilterPorts::firstInput + (uint32_t) variant.channels)
            ports[port] = data;
    }

    // [instantiation] A fresh start, as orvalinth-render's host driver gives: the current controls, the HRIR
    // choice, then silence until the gains have settled, so the first block of audio is rendered as there.
    void activate()
    {
        readControls();
        applyHrirEq();
        if (hrirChanged.exchange (false))
            renderer.selectHrirSet (sofaInUse.load() ? 1 : 0);
        gainSmoothed = 1.0f;
        bassBoostSmoothed = 0.0f;
        bassFilterState[0] = bassFilterState[1] = 0.0f;

        int primed = 0;
        while (primed < minimumPriming || (primed < maximumPriming && ! settled()))
        {
            const int n = std::min (primingBlock, primed < minimumPriming ? minimumPriming - primed : primingBlock);
            for (int c = 0; c < std::max (variant.channels, BlockPath::renderedOutputs); ++c)
                std::fill (scratch[c], scratch[c] + n, 0.0f);
            processScratch (n);
            primed += n;
        }
    }

    // [audio thread]
    void run (uint32_t sampleCount)
    {
        if (auto* out = static_cast<float*> (ports[FilterPorts::latency]))
            *out = (float) BlockPath::latencySamples;

        handleMessages();
        readControls();
        if (eqWanted != eqScheduled && schedule != nullptr)
        {
            request.kind = WorkMessage::hrirEq;
            request.value = (uint32_t) eqWanted;
            request.length = 0;
            if (schedule->schedule_work (schedule->handle, (uint32_t) offsetof (WorkMessage, path), &request)
                == LV2_WORKER_SUCCESS)
                eqScheduled = eqWanted;   // otherwise asked again at the next run
        }
        if (hrirChanged.exchange (false))
            renderer.selectHrirSet (sofaInUse.load() ? 1 : 0);

        const int channels = std::max (variant.channels, BlockPath::renderedOutputs);
        for (uint32_t start = 0; start < sampleCount; start += scratchLength)
        {
            const int n = (int) std::min<uint32_t> (scratchLength, sampleCount - start);

            // Inputs are copied first, so a host that runs in place (input and output on one buffer) is served.
            // An unconnected input is silence.
            for (int c = 0; c < channels; ++c)
            {
                const auto* in = c < variant.channels ? static_cast<const float*> (ports[FilterPorts::firstInput + c]) : nullptr;
                if (in != nullptr)
                    std::memcpy (scratch[c], in + start, (size_t) n * sizeof (float));
                else
                    std::fill (scratch[c], scratch[c] + n, 0.0f);
            }

            processScratch (n);

            for (int ear = 0; ear < BlockPath::renderedOutputs; ++ear)
                if (auto* out = static_cast<float*> (ports[FilterPorts::outLeft + ear]))
                    std::memcpy (out + start, scratch[ear], (size_t) n * sizeof (float));
        }
    }

    // [worker] Loads the set (or returns to the built-in one) and answers with the outcome, or prepares the loaded
    // set for a new HRIR EQ choice.
    LV2_Worker_Status work (LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size,
                            const void* data)
    {
        constexpr size_t header = offsetof (WorkMessage, path);
        if (size < header)
            return LV2_WORKER_ERR_UNKNOWN;
        const auto* incoming = static_cast<const WorkMessage*> (data);
        if (incoming->kind == WorkMessage::hrirEq)
        {
            useHrirEq ((int) incoming->value);
            return LV2_WORKER_SUCCESS;
        }
        const size_t length = std::min<size_t> (incoming->length, std::min<size_t> (size - header, maxPathLength - 1));

        std::memcpy (answer.path, incoming->path, length);
        answer.path[length] = '\0';
        answer.length = (uint32_t) length;
        answer.kind = WorkMessage::sofaPath;
        answer.value = useSofa (std::string (answer.path, length)) ? 1 : 0;
        return respond (handle, (uint32_t) sizeof (WorkMessage), &answer);
    }

    // [audio thread] The worker's answer: announce the file now in use.
    void workResponse (uint32_t size, const void* data)
    {
        if (size != sizeof (WorkMessage))
            return;
        const auto* reply = static_cast<const WorkMessage*> (data);
        if (reply->kind != WorkMessage::sofaPath)
            return;
        if (reply->value != 0 || reply->length == 0)
            setAnnouncedPath (reply->path, reply->length);
        announce = true;
    }

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features)
    {
        if (map == nullptr)
            return LV2_STATE_ERR_NO_FEATURE;
        std::string path;
        {
            const std::lock_guard<std::mutex> lock (savedPathLock);
            path = savedPath;
        }
        if (path.empty())
            return LV2_STATE_SUCCESS;

        const auto* mapPath = static_cast<const LV2_State_Map_Path*> (findFeature (features, LV2_STATE__mapPath));
        const auto* freePath = static_cast<const LV2_State_Free_Path*> (findFeature (features, LV2_STATE__freePath));
        char* abstract = mapPath != nullptr ? mapPath->abstract_path (mapPath->handle, path.c_str()) : nullptr;
        const char* value = abstract != nullptr ? abstract : path.c_str();
        const auto status = store (handle, uris.sofa, value, std::strlen (value) + 1, uris.atomPath,
                                   LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        if (abstract != nullptr)
            freePath != nullptr ? freePath->free_path (freePath->handle, abstract) : std::free (abstract);
        return status;
    }

    // [instantiation] Loads the saved file here (never in run), with the HRIR EQ choice of the port when it is
    // connected; a state without a file returns to the built-in set.
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                              const LV2_Feature* const* features)
    {
        if (map == nullptr)
            return LV2_STATE_ERR_NO_FEATURE;
        readControls();
        applyHrirEq();
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const auto* value = static_cast<const char*> (retrieve (handle, uris.sofa, &size, &type, &flags));
        std::string path;
        if (value != nullptr)
        {
            if (type != uris.atomPath)
                return LV2_STATE_ERR_BAD_TYPE;
            path.assign (value, strnlen (value, size));
            const auto* mapPath = static_cast<const LV2_State_Map_Path*> (findFeature (features, LV2_STATE__mapPath));
            const auto* freePath = static_cast<const LV2_State_Free_Path*> (findFeature (features, LV2_STATE__freePath));
            if (char* absolute = mapPath != nullptr ? mapPath->absolute_path (mapPath->handle, path.c_str()) : nullptr)
            {
                path = absolute;
                freePath != nullptr ? freePath->free_path (freePath->handle, absolute) : std::free (absolute);
            }
        }
        const bool ok = useSofa (path);
        if (ok || path.empty())
            setAnnouncedPath (path.c_str(), std::min<size_t> (path.size(), maxPathLength - 1));
        announce = true;
        return LV2_STATE_SUCCESS;
    }

    const FilterPorts::Variant& variant;

private:
    static const void* findFeature (const LV2_Feature* const* features, const char* uri)
    {
        for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
            if (std::strcmp (features[i]->URI, uri) == 0)
                return features[i]->data;
        return nullptr;
    }

    // [worker or instantiation] Loads path, or with an empty path returns to the built-in set. On failure the
    // set in use stays and the reason goes to the host's log.
    bool useSofa (const std::string& path)
    {
        if (! path.empty() && renderer.loadSofa (path.c_str()) != 0)
        {
            const auto reason = renderer.hrirSet.sofaFailureReason();
            lv2_log_error (&logger, "Orvalinth: cannot load SOFA file %s: %s\n", path.c_str(),
                           reason.empty() ? "not a usable SOFA file" : reason.c_str());
            return false;
        }
        {
            const std::lock_guard<std::mutex> lock (savedPathLock);
            savedPath = path;
        }
        sofaInUse = ! path.empty();
        hrirChanged = true;   // last: the audio thread reads sofaInUse after taking it
        return true;
    }

    // [worker or instantiation] The loaded SOFA set prepared again for the choice; the set in use stays when that
    // fails (reported in the host's log).
    void useHrirEq (int choice)
    {
        if (renderer.hrirSet.sofaEq() == choice)
            return;
        if (renderer.setHrirEq (choice) != 0)
        {
            const auto reason = renderer.hrirSet.sofaFailureReason();
            lv2_log_error (&logger, "Orvalinth: cannot prepare the SOFA set again for HRIR EQ %s: %s\n",
                           FilterPorts::hrirEqChoices[choice == 0 ? 0 : 1], reason.empty() ? "out of memory" : reason.c_str());
            return;
        }
        if (sofaInUse.load())
            hrirChanged = true;   // last, as in useSofa; the built-in set does not depend on the choice
    }

    // [instantiation] The port's choice, applied here rather than through the worker.
    void applyHrirEq()
    {
        useHrirEq (eqWanted);
        eqScheduled = eqWanted;
    }

    void setAnnouncedPath (const char* path, size_t length) noexcept
    {
        length = std::min<size_t> (length, maxPathLength - 1);
        std::memcpy (announcedPath, path, length);
        announcedPath[length] = '\0';
        announcedLength = (uint32_t) length;
    }

    bool settled() const noexcept
    {
        return BlockPath::isSettled (gainSmoothed, gainTarget) && BlockPath::isSettled (bassBoostSmoothed, bassTarget);
    }

    // [audio thread, or activate] The block path on the scratch channels, in place: the ears land in 0 and 1.
    void processScratch (int n) noexcept
    {
        const int channels = std::max (variant.channels, BlockPath::renderedOutputs);
        BlockPath::render (renderer, scratch, channels, variant.channels, n);
        BlockPath::applyBassBoost (scratch, BlockPath::renderedOutputs, n, bassTarget, bassBoostSmoothed, bassFilterState);
        BlockPath::applyOutputGain (scratch, BlockPath::renderedOutputs, n, gainTarget, gainSmoothed);
    }

    // Control values in the ports' units, mapped to the processor's values as orvalinth-render maps its options.
    // Unconnected ports and values that are not numbers read as the default; others are held to the range.
    void readControls() noexcept
    {
        for (int i = 0; i < FilterPorts::numControls; ++i)
        {
            const auto& control = FilterPorts::controls[i];
            const auto* port = static_cast<const float*> (ports[i]);
            float value = port != nullptr ? *port : control.defaultValue;
            value = std::isnan (value) ? control.defaultValue : std::clamp (value, control.minimum, control.maximum);
            if (value == applied[i])
                continue;
            applied[i] = value;
            switch (i)
            {
                case FilterPorts::angle: renderer.setAngle ((float) ((double) value / 360.0)); break;
                case FilterPorts::width: renderer.setWidth ((float) ((double) value / 100.0)); break;
                case FilterPorts::gain:
                    gainTarget = BlockPath::gainForParameter ((float) (((double) value + 90.0) / 100.0));
                    break;
                case FilterPorts::lfe: renderer.setLfeMode ((int) std::lround (value)); break;
                case FilterPorts::hrirEq: eqWanted = (int) std::lround (value); break;
                default: bassTarget = BlockPath::bassBoostAmount ((int) std::lround (value)); break;
            }
        }
    }

    // [audio thread] patch:Set of the SOFA file goes to the worker; patch:Get is answered on the notify port.
    void handleMessages() noexcept
    {
        auto* notifyPort = static_cast<LV2_Atom_Sequence*> (ports[FilterPorts::notify]);
        const bool canNotify = notifyPort != nullptr && map != nullptr;
        LV2_Atom_Forge_Frame sequence;
        if (canNotify)
        {
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (notifyPort), notifyPort->atom.size);
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        }

        const auto* controlPort = static_cast<const LV2_Atom_Sequence*> (ports[FilterPorts::control]);
        if (controlPort != nullptr && map != nullptr && controlPort->atom.type == uris.atomSequence)
        {
            LV2_ATOM_SEQUENCE_FOREACH (controlPort, event)
            {
                if (event->body.type != uris.atomObject && event->body.type != uris.atomResource)
                    continue;
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (object, uris.patchProperty, &property, uris.patchValue, &value, 0);
                const bool aboutSofa = property == nullptr
                                       || (property->type == uris.atomURID
                                           && reinterpret_cast<const LV2_Atom_URID*> (property)->body == uris.sofa);
                if (object->body.otype == uris.patchGet && aboutSofa)
                    announce = true;
                else if (object->body.otype == uris.patchSet && property != nullptr && aboutSofa && value != nullptr
                         && value->type == uris.atomPath && schedule != nullptr)
                    requestLoad (static_cast<const char*> (LV2_ATOM_BODY_CONST (value)), value->size);
            }
        }

        if (canNotify)
        {
            if (announce)
            {
                announce = false;
                LV2_Atom_Forge_Frame frame;
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &frame, 0, uris.patchSet);
                lv2_atom_forge_key (&forge, uris.patchProperty);
                lv2_atom_forge_urid (&forge, uris.sofa);
                lv2_atom_forge_key (&forge, uris.patchValue);
                lv2_atom_forge_path (&forge, announcedPath, announcedLength);
                lv2_atom_forge_pop (&forge, &frame);
            }
            lv2_atom_forge_pop (&forge, &sequence);
        }
    }

    void requestLoad (const char* path, uint32_t size) noexcept
    {
        request.kind = WorkMessage::sofaPath;
        request.value = 0;
        request.length = (uint32_t) strnlen (path, std::min<size_t> (size, maxPathLength - 1));
        std::memcpy (request.path, path, request.length);
        const uint32_t bytes = (uint32_t) (offsetof (WorkMessage, path) + request.length);
        schedule->schedule_work (schedule->handle, bytes, &request);
    }

    const double sampleRate;
    SpeakerRenderer renderer { 0 };
    std::unique_ptr<float[]> scratchStorage { new float[(size_t) SpeakerRenderer::numSlots * scratchLength] () };
    float* scratch[SpeakerRenderer::numSlots] {};
    void* ports[FilterPorts::firstInput + 8] {};

    // Audio-thread state: smoothed values, filter memory, the targets the controls give.
    float applied[FilterPorts::numControls] {};
    float gainTarget = 1.0f, gainSmoothed = 1.0f;
    float bassTarget = 0.0f, bassBoostSmoothed = 0.0f;
    float bassFilterState[2] {};
    int eqWanted = (int) FilterPorts::hrirEqForNewInstances;   // the hrir_eq port's choice
    int eqScheduled = 0;   // the choice last applied or handed to the worker
    WorkMessage request;
    WorkMessage answer;   // [worker] only
    char announcedPath[maxPathLength] {};
    uint32_t announcedLength = 0;
    bool announce = false;

    // Hand-over from the worker and restore to the audio thread.
    std::atomic<bool> sofaInUse { false };
    std::atomic<bool> hrirChanged { true };

    // [worker, state, restore] The file to save; the audio thread never takes this lock.
    std::mutex savedPathLock;
    std::string savedPath;

    LV2_URID_Map* map = nullptr;
    LV2_Worker_Schedule* schedule = nullptr;
    LV2_Log_Logger logger {};
    LV2_Atom_Forge forge {};
    Uris uris;
};

//==============================================================================
template <int V>
LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    auto* filter = new (std::nothrow) Filter (FilterPorts::variants[V], rate);
    if (filter != nullptr)
        filter->setFeatures (features);
    return filter;
}

Filter& self (LV2_Handle h) { return *static_cast<Filter*> (h); }

void connectPort (LV2_Handle h, uint32_t port, void* data) { self (h).connect (port, data); }
void activate (LV2_Handle h) { self (h).activate(); }
void run (LV2_Handle h, uint32_t n) { self (h).run (n); }
void cleanup (LV2_Handle h) { delete static_cast<Filter*> (h); }

LV2_Worker_Status work (LV2_Handle h, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                        uint32_t size, const void* data)
{
    return self (h).work (respond, handle, size, data);
}

LV2_Worker_Status workResponse (LV2_Handle h, uint32_t size, const void* data)
{
    self (h).workResponse (size, data);
    return LV2_WORKER_SUCCESS;
}

LV2_State_Status save (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                       const LV2_Feature* const* features)
{
    return self (h).save (store, handle, features);
}

LV2_State_Status restore (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                          const LV2_Feature* const* features)
{
    return self (h).restore (retrieve, handle, features);
}

const void* extensionData (const char* uri)
{
    static const LV2_Worker_Interface worker { work, workResponse, nullptr };
    static const LV2_State_Interface state { save, restore };
    if (std::strcmp (uri, LV2_WORKER__interface) == 0)
        return &worker;
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;
    return nullptr;
}

#define ORVALINTH_FILTER_DESCRIPTOR(V, ID) \
    { ORVALINTH_FILTER_URI "/" ID, instantiate<V>, connectPort, activate, run, nullptr, cleanup, extensionData }

const LV2_Descriptor descriptors[FilterPorts::numVariants] {
    ORVALINTH_FILTER_DESCRIPTOR (0, "mono"),
    ORVALINTH_FILTER_DESCRIPTOR (1, "stereo"),
    ORVALINTH_FILTER_DESCRIPTOR (2, "5.1"),
    ORVALINTH_FILTER_DESCRIPTOR (3, "7.1"),
};
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index < (uint32_t) FilterPorts::numVariants ? &descriptors[index] : nullptr;
}
