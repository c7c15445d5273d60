// The built orvalinth-filter.lv2 loaded through lilv as a host loads it, against the plug-in's processor run
// in-process (tests/cli/support/ReferenceRender): the same samples for the same settings, in every variant, with
// random block sizes, unconnected ports, a SOFA file from saved state or from patch:Set, the HRIR EQ choice at the
// start and while playing, and no heap or lock calls in run().

#include "filter/FilterPorts.h"
#include "support/RealtimeCallCounter.h"
#include "support/ReferenceRender.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
const std::string sofaFolder = ORVALINTH_TEST_DATA "/sofa/";
constexpr double rate = 48000.0;

// Settings in port units and as the processor's values (as orvalinth-render maps its options).
struct Settings
{
    float angle = 30.0f, width = 60.0f, gain = -6.0f, bass = 1.0f, lfe = 1.0f, hrirEq = 1.0f;
    ReferenceSettings reference (int layout, std::string sofa = {}) const
    {
        ReferenceSettings r;
        r.layout = layout;
        r.angle = (float) (angle / 360.0);
        r.width = (float) (width / 100.0);
        r.gain = (float) ((gain + 90.0) / 100.0);
        r.bass = (int) bass;
        r.lfe = (int) lfe;
        r.hrirEq = (int) hrirEq;
        r.sofaPath = std::move (sofa);
        return r;
    }
};

// A host: URID map, and a worker as hosts run it: the work scheduled in run is done when the test says (as by the
// host's worker thread between runs), the answers delivered after a run. Scheduling copies into storage reserved
// here, so that it allocates nothing inside run.
class Host
{
public:
    Host()
    {
        world = lilv_world_new();
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, ORVALINTH_FILTER_BUNDLE "/");
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        mapFeature.data = &map;
        scheduleFeature.data = &schedule;
        for (auto& w : scheduled)
            w.reserve (8192);
    }

    ~Host() { lilv_world_free (world); }

    const LilvPlugin* plugin (const FilterPorts::Variant& v) const
    {
        LilvNode* uri = lilv_new_uri (world, (std::string (ORVALINTH_FILTER_URI) + "/" + v.id).c_str());
        const LilvPlugin* p = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        return p;
    }

    LV2_URID urid (const char* uri)
    {
        auto [it, fresh] = urids.emplace (uri, (LV2_URID) urids.size() + 1);
        return it->second;
    }

    static LV2_URID mapUri (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Host*> (h)->urid (uri); }

    static LV2_Worker_Status scheduleWork (LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
    {
        auto* host = static_cast<Host*> (h);
        if (host->numScheduled == host->scheduled.size() || size > host->scheduled[0].capacity())
            return LV2_WORKER_ERR_NO_SPACE;
        const auto* bytes = static_cast<const uint8_t*> (data);
        host->scheduled[host->numScheduled++].assign (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    // The worker thread's part: the scheduled work, in order. Returns how much there was.
    size_t runWork()
    {
        const auto* worker = static_cast<const LV2_Worker_Interface*> (
            lilv_instance_get_extension_data (current, LV2_WORKER__interface));
        const size_t done = numScheduled;
        for (size_t i = 0; i < done; ++i)
            EXPECT_EQ (worker->work (lilv_instance_get_handle (current), respond, this, (uint32_t) scheduled[i].size(),
                                     scheduled[i].data()),
                       LV2_WORKER_SUCCESS);
        numScheduled = 0;
        return done;
    }

    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
    {
        auto* host = static_cast<Host*> (h);
        const auto* bytes = static_cast<const uint8_t*> (data);
        host->responses.emplace_back (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    // Hands the worker's answers to the instance; they are kept (and freed) until forgetResponses().
    void deliverResponses()
    {
        const auto* worker = static_cast<const LV2_Worker_Interface*> (
            lilv_instance_get_extension_data (current, LV2_WORKER__interface));
        for (auto& r : responses)
            worker->work_response (lilv_instance_get_handle (current), (uint32_t) r.size(), r.data());
        delivered = responses.size();
    }

    void forgetResponses() { responses.erase (responses.begin(), responses.begin() + (long) delivered); delivered = 0; }

    LilvWorld* world = nullptr;
    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map map { this, mapUri };
    LV2_Worker_Schedule schedule { this, scheduleWork };
    LV2_Feature mapFeature { LV2_URID__map, nullptr };
    LV2_Feature scheduleFeature { LV2_WORKER__schedule, nullptr };
    const LV2_Feature* allFeatures[3] { &mapFeature, &scheduleFeature, nullptr };
    const LV2_Feature* mapOnly[2] { &mapFeature, nullptr };
    const LV2_Feature* noFeatures[1] { nullptr };
    LilvInstance* current = nullptr;
    std::array<std::vector<uint8_t>, 16> scheduled;
    size_t numScheduled = 0;
    std::deque<std::vector<uint8_t>> responses;
    size_t delivered = 0;
};

// One instance with its port buffers; controls start at the given settings, audio ports as asked.
struct Instance
{
    Instance (Host& h, const FilterPorts::Variant& v, bool withFeatures)
        : Instance (h, v, withFeatures ? h.allFeatures : h.noFeatures) {}

    Instance (Host& h, const FilterPorts::Variant& v, const LV2_Feature* const* features) : host (h), variant (v)
    {
        const LilvPlugin* plugin = host.plugin (v);
        EXPECT_NE (plugin, nullptr) << v.id;
        if (plugin != nullptr)
            instance = lilv_plugin_instantiate (plugin, rate, features);
        host.current = instance;
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    void connectControls (const Settings& s)
    {
        controls[FilterPorts::angle] = s.angle, controls[FilterPorts::width] = s.width, controls[FilterPorts::gain] = s.gain;
        controls[FilterPorts::bass] = s.bass, controls[FilterPorts::lfe] = s.lfe, controls[FilterPorts::hrirEq] = s.hrirEq;
        for (uint32_t i = 0; i < FilterPorts::numControls; ++i)
            lilv_instance_connect_port (instance, i, &controls[i]);
        lilv_instance_connect_port (instance, FilterPorts::latency, &latency);
    }

    void connectAtoms()
    {
        controlSequence.assign (4096, 0);
        notifySequence.assign (4096, 0);
        lilv_instance_connect_port (instance, FilterPorts::control, controlSequence.data());
        lilv_instance_connect_port (instance, FilterPorts::notify, notifySequence.data());
        clearControl();
    }

    void clearControl()
    {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (controlSequence.data());
        seq->atom.type = host.urid (LV2_ATOM__Sequence);
        seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
        seq->body.unit = seq->body.pad = 0;
        auto* notify = reinterpret_cast<LV2_Atom*> (notifySequence.data());
        notify->type = 0;
        notify->size = (uint32_t) notifySequence.size() - sizeof (LV2_Atom);
    }

    // A patch message about the SOFA file on the control port (with a path: Set, without: Get).
    void sendPatch (const std::string* path)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &host.map);
        lv2_atom_forge_set_buffer (&forge, controlSequence.data(), controlSequence.size());
        LV2_Atom_Forge_Frame seq, obj;
        lv2_atom_forge_sequence_head (&forge, &seq, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &obj, 0, host.urid (path != nullptr ? LV2_PATCH__Set : LV2_PATCH__Get));
        lv2_atom_forge_key (&forge, host.urid (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, host.urid (ORVALINTH_FILTER_URI "#sofa"));
        if (path != nullptr)
        {
            lv2_atom_forge_key (&forge, host.urid (LV2_PATCH__value));
            lv2_atom_forge_path (&forge, path->c_str(), (uint32_t) path->size() + 1);
        }
        lv2_atom_forge_pop (&forge, &obj);
        lv2_atom_forge_pop (&forge, &seq);
    }

    // One run; the notify port gets its whole capacity again first, as the host must give it before every run.
    void run (uint32_t n)
    {
        if (! notifySequence.empty())
            reinterpret_cast<LV2_Atom*> (notifySequence.data())->size = (uint32_t) notifySequence.size() - sizeof (LV2_Atom);
        lilv_instance_run (instance, n);
    }

    // The SOFA path of the last patch:Set on the notify port; "-" when there is none.
    std::string notifiedPath()
    {
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (notifySequence.data());
        std::string found = "-";
        if (seq->atom.type != host.urid (LV2_ATOM__Sequence))
            return found;
        LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        {
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (obj, host.urid (LV2_PATCH__value), &value, 0);
            if (obj->body.otype == host.urid (LV2_PATCH__Set) && value != nullptr)
                found = static_cast<const char*> (LV2_ATOM_BODY_CONST (value));
        }
        return found;
    }

    // Runs input through the instance in blocks of random size; inputs and ears on their own buffers, or the
    // ears on the first two input buffers (in place) when asked.
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, bool inPlace, unsigned seed)
    {
        const int n = input.getNumSamples();
        juce::AudioBuffer<float> work (std::max (input.getNumChannels(), 2), n);
        work.clear();
        for (int c = 0; c < input.getNumChannels(); ++c)
            work.copyFrom (c, 0, input, c, 0, n);
        juce::AudioBuffer<float> ears (2, n);
        ears.clear();
        std::mt19937 random (seed);
        std::uniform_int_distribution<int> blockSize (1, 3000);
        for (int start = 0; start < n;)
        {
            const int length = std::min (blockSize (random), n - start);
            for (int c = 0; c < variant.channels; ++c)
                lilv_instance_connect_port (instance, FilterPorts::firstInput + (uint32_t) c, work.getWritePointer (c, start));
            for (int e = 0; e < 2; ++e)
                lilv_instance_connect_port (instance, FilterPorts::outLeft + (uint32_t) e,
                                            inPlace ? work.getWritePointer (e, start) : ears.getWritePointer (e, start));
            run ((uint32_t) length);
            start += length;
        }
        if (inPlace)
            for (int e = 0; e < 2; ++e)
                ears.copyFrom (e, 0, work, e, 0, n);
        return ears;
    }

    Host& host;
    const FilterPorts::Variant& variant;
    LilvInstance* instance = nullptr;
    float controls[FilterPorts::numControls] {};
    float latency = -1.0f;
    std::vector<uint8_t> controlSequence, notifySequence;
};

// A tone or noise on every channel, so that a channel in the wrong place shows.
juce::AudioBuffer<float> testSignal (int channels, int length)
{
    juce::AudioBuffer<float> signal (channels, length);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            signal.setSample (c, i, c % 2 ? noise (random)
                                          : 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi
                                                                     * (150.0 + 170.0 * c) * i / rate));
    return signal;
}

void expectSame (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
{
    ASSERT_EQ (actual.getNumChannels(), 2);
    float peak = 0.0f;
    int mismatches = 0;
    for (int e = 0; e < 2; ++e)
        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            peak = std::max (peak, std::abs (expected.getSample (e, i)));
            mismatches += expected.getSample (e, i) != actual.getSample (e, i);
        }
    EXPECT_EQ (mismatches, 0);
    EXPECT_GT (peak, 1.0e-3f);
}

// A saved state holding one SOFA path, as a host hands it to restore.
struct SavedState
{
    std::string path;
    LV2_URID pathType = 0, key = 0;

    static const void* retrieve (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto* s = static_cast<SavedState*> (h);
        if (key != s->key || s->path.empty())
            return nullptr;
        *size = s->path.size() + 1;
        *type = s->pathType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return s->path.c_str();
    }

    static LV2_State_Status store (LV2_State_Handle h, uint32_t key, const void* value, size_t, uint32_t type, uint32_t)
    {
        auto* s = static_cast<SavedState*> (h);
        if (key == s->key && type == s->pathType)
            s->path = static_cast<const char*> (value);
        return LV2_STATE_SUCCESS;
    }
};
} // namespace

TEST (Filter, RendersLikeTheProcessorInEveryVariant)
{
    Host host;
    const auto signal = testSignal (8, 30000);
    for (const auto& variant : FilterPorts::variants)
    {
        for (bool inPlace : { false, true })
        {
            SCOPED_TRACE (std::string (variant.id) + (inPlace ? ", in place" : ""));
            Instance filter (host, variant, true);
            ASSERT_NE (filter.instance, nullptr);
            const Settings settings;
            filter.connectControls (settings);
            lilv_instance_activate (filter.instance);

            juce::AudioBuffer<float> input (variant.channels, signal.getNumSamples());
            for (int c = 0; c < variant.channels; ++c)
                input.copyFrom (c, 0, signal, c, 0, signal.getNumSamples());
            const auto actual = filter.process (input, inPlace, 11);
            EXPECT_EQ (filter.latency, 536.0f);
            expectSame (referenceRender (input, rate, settings.reference (variant.layout), true), actual);
        }
    }
}

// Hosts may leave any port unconnected (all of them are optional): no crash, silence for a missing input.
TEST (Filter, UnconnectedPortsAreSilence)
{
    Host host;
    for (const auto& variant : FilterPorts::variants)
    {
        SCOPED_TRACE (variant.id);
        for (bool withFeatures : { false, true })
        {
            Instance filter (host, variant, withFeatures);
            ASSERT_NE (filter.instance, nullptr);
            lilv_instance_activate (filter.instance);
            lilv_instance_run (filter.instance, 4096);   // nothing connected at all

            // Only the ears: silence in gives silence out.
            juce::AudioBuffer<float> ears (2, 4096);
            ears.clear();
            ears.setSample (0, 100, 1.0f);
            for (int e = 0; e < 2; ++e)
                lilv_instance_connect_port (filter.instance, FilterPorts::outLeft + (uint32_t) e, ears.getWritePointer (e));
            lilv_instance_run (filter.instance, 4096);
            EXPECT_EQ (ears.getMagnitude (0, 4096), 0.0f);
        }

        // The first input alone equals the processor with the other channels silent (default controls).
        Instance filter (host, variant, true);
        lilv_instance_activate (filter.instance);
        auto input = testSignal (variant.channels, 12000);
        for (int c = 1; c < variant.channels; ++c)
            input.clear (c, 0, input.getNumSamples());
        juce::AudioBuffer<float> ears (2, input.getNumSamples());
        lilv_instance_connect_port (filter.instance, FilterPorts::firstInput, input.getWritePointer (0));
        for (int e = 0; e < 2; ++e)
            lilv_instance_connect_port (filter.instance, FilterPorts::outLeft + (uint32_t) e, ears.getWritePointer (e));
        lilv_instance_run (filter.instance, (uint32_t) input.getNumSamples());
        ReferenceSettings defaults;
        defaults.layout = variant.layout;
        expectSame (referenceRender (input, rate, defaults, true), ears);
    }
}

// The SOFA file from a saved state (restore) and from patch:Set (worker) renders as the processor with that file;
// patch:Get answers with it and save() gives it back; a file that does not load keeps the set in use.
TEST (Filter, SofaFileFromStateAndFromPatchSet)
{
    Host host;
    const auto& variant = FilterPorts::variants[1];
    const std::string sofa = sofaFolder + "Pulse.sofa";
    const Settings settings;
    const auto input = testSignal (2, 20000);
    const auto expected = referenceRender (input, rate, settings.reference (variant.layout, sofa), true);

    SavedState state { sofa, host.urid (LV2_ATOM__Path), host.urid (ORVALINTH_FILTER_URI "#sofa") };
    {
        Instance filter (host, variant, true);
        filter.connectControls (settings);
        filter.connectAtoms();
        const auto* iface = static_cast<const LV2_State_Interface*> (
            lilv_instance_get_extension_data (filter.instance, LV2_STATE__interface));
        ASSERT_NE (iface, nullptr);
        EXPECT_EQ (iface->restore (lilv_instance_get_handle (filter.instance), SavedState::retrieve, &state, 0,
                                   host.noFeatures),
                   LV2_STATE_SUCCESS);
        lilv_instance_activate (filter.instance);
        expectSame (expected, filter.process (input, false, 3));
        filter.sendPatch (nullptr);
        filter.run (1);
        EXPECT_EQ (filter.notifiedPath(), sofa);

        SavedState saved { "", state.pathType, state.key };
        iface->save (lilv_instance_get_handle (filter.instance), SavedState::store, &saved, 0, host.noFeatures);
        EXPECT_EQ (saved.path, sofa);
    }
    {
        Instance filter (host, variant, true);
        filter.connectControls (settings);
        filter.connectAtoms();
        lilv_instance_activate (filter.instance);
        filter.sendPatch (&sofa);
        filter.run (1);
        EXPECT_EQ (host.runWork(), 1u);   // the worker loads the file; its answer comes after the run
        EXPECT_EQ (filter.notifiedPath(), "-");
        host.deliverResponses();
        host.forgetResponses();
        filter.clearControl();
        filter.run (1);
        EXPECT_EQ (filter.notifiedPath(), sofa);

        const std::string broken = sofaFolder + "fail-issue-75.sofa";
        filter.sendPatch (&broken);
        filter.run (1);
        host.runWork();
        host.deliverResponses();
        host.forgetResponses();
        filter.sendPatch (nullptr);
        filter.run (1);
        EXPECT_EQ (filter.notifiedPath(), sofa);   // the broken file did not replace it

        SavedState saved { "", state.pathType, state.key };
        const auto* iface = static_cast<const LV2_State_Interface*> (
            lilv_instance_get_extension_data (filter.instance, LV2_STATE__interface));
        iface->save (lilv_instance_get_handle (filter.instance), SavedState::store, &saved, 0, host.noFeatures);
        EXPECT_EQ (saved.path, sofa);
        filter.clearControl();
    }
}

// HRIR EQ: the port's choice renders as the processor with that choice, whether set before activation or changed
// while playing (run only schedules it; the worker prepares the set; a later block adopts it). A host without a
// worker gets the new choice at the next activation. With the built-in set the choice changes nothing.
TEST (Filter, HrirEqChoiceAtActivationAndWhilePlaying)
{
    Host host;
    const auto& variant = FilterPorts::variants[1];
    const std::string sofa = sofaFolder + "Pulse.sofa";
    const auto input = testSignal (2, 12288);
    Settings off, diffuse;
    off.hrirEq = 0.0f;
    const auto builtIn = referenceRender (input, rate, diffuse.reference (variant.layout), true);
    const auto sofaOff = referenceRender (input, rate, off.reference (variant.layout, sofa), true);
    const auto sofaDiffuse = referenceRender (input, rate, diffuse.reference (variant.layout, sofa), true);
    float apart = 0.0f;
    for (int e = 0; e < 2; ++e)
        for (int i = 0; i < input.getNumSamples(); ++i)
            apart = std::max (apart, std::abs (sofaOff.getSample (e, i) - sofaDiffuse.getSample (e, i)));
    ASSERT_GT (apart, 1.0e-3f) << "the two choices must sound different with this file";

    struct Case
    {
        const char* order;
        bool withSofa;
        float atStart, later;
        bool worker, activateAgain;
        const juce::AudioBuffer<float>& expected;
    };

    const Case cases[] {
        { "Off from the start", true, 0.0f, 0.0f, true, false, sofaOff },
        { "Diffuse-field from the start", true, 1.0f, 1.0f, true, false, sofaDiffuse },
        { "Off, then Diffuse-field while playing", true, 0.0f, 1.0f, true, false, sofaDiffuse },
        { "Diffuse-field, then Off while playing", true, 1.0f, 0.0f, true, false, sofaOff },
        { "no worker: Diffuse-field, then Off while playing", true, 1.0f, 0.0f, false, false, sofaDiffuse },
        { "no worker: Diffuse-field, then Off, activated again", true, 1.0f, 0.0f, false, true, sofaOff },
        { "built-in set: Diffuse-field, then Off while playing", false, 1.0f, 0.0f, true, false, builtIn },
    };

    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    SavedState state { sofa, host.urid (LV2_ATOM__Path), host.urid (ORVALINTH_FILTER_URI "#sofa") };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        Instance filter (host, variant, c.worker ? host.allFeatures : host.mapOnly);
        ASSERT_NE (filter.instance, nullptr);
        Settings settings;
        settings.hrirEq = c.atStart;
        filter.connectControls (settings);
        if (c.withSofa)
        {
            const auto* iface = static_cast<const LV2_State_Interface*> (
                lilv_instance_get_extension_data (filter.instance, LV2_STATE__interface));
            ASSERT_EQ (iface->restore (lilv_instance_get_handle (filter.instance), SavedState::retrieve, &state, 0,
                                       host.noFeatures),
                       LV2_STATE_SUCCESS);
        }
        lilv_instance_activate (filter.instance);

        // Silence around the change (a whole number of frames), so that what follows starts as a fresh render.
        filter.process (silence, false, 1);
        filter.controls[FilterPorts::hrirEq] = c.later;
        filter.process (silence, false, 2);
        const bool changes = c.worker && c.later != c.atStart;
        EXPECT_EQ (host.runWork(), changes ? 1u : 0u);
        filter.process (silence, false, 3);
        if (c.activateAgain)
        {
            lilv_instance_deactivate (filter.instance);
            lilv_instance_activate (filter.instance);
        }
        expectSame (c.expected, filter.process (input, false, 4));
    }
}

// run() makes no heap or lock calls: control changes, patch:Get answers and a SOFA set adopted mid-stream included.
TEST (Filter, RunMakesNoHeapOrLockCalls)
{
    if (! RealtimeCallCounter::available())
        GTEST_SKIP() << "the allocation counter is not built into sanitizer builds";
    Host host;
    for (const auto& variant : FilterPorts::variants)
    {
        SCOPED_TRACE (variant.id);
        Instance filter (host, variant, true);
        Settings settings;
        filter.connectControls (settings);
        filter.connectAtoms();
        lilv_instance_activate (filter.instance);
        auto input = testSignal (variant.channels, 9000);
        juce::AudioBuffer<float> ears (2, 9000);
        for (int c = 0; c < variant.channels; ++c)
            lilv_instance_connect_port (filter.instance, FilterPorts::firstInput + (uint32_t) c, input.getWritePointer (c));
        for (int e = 0; e < 2; ++e)
            lilv_instance_connect_port (filter.instance, FilterPorts::outLeft + (uint32_t) e, ears.getWritePointer (e));

        // The SOFA load itself runs in the worker, here before the counted calls; its answer is adopted in them.
        const std::string sofa = sofaFolder + "Pulse.sofa";
        filter.sendPatch (&sofa);
        filter.run (1);
        host.runWork();
        filter.sendPatch (nullptr);

        RealtimeCallCounter counter;
        host.deliverResponses();   // the host's work_response call is on the audio thread too
        for (int block : { 9000, 1, 512, 8192 })
        {
            filter.controls[FilterPorts::angle] += 45.0f;
            filter.controls[FilterPorts::gain] -= 3.0f;
            filter.controls[FilterPorts::bass] = (float) (((int) filter.controls[FilterPorts::bass] + 1) % 4);
            filter.controls[FilterPorts::hrirEq] = 1.0f - filter.controls[FilterPorts::hrirEq];
            filter.run ((uint32_t) block);
        }
        const auto counts = counter.counts();
        host.forgetResponses();
        // The patch:Get stays on the control port: every block answered it, the last with the adopted file.
        EXPECT_EQ (filter.notifiedPath(), sofa);

        // Every HRIR EQ change was scheduled; done on the worker, its set is adopted in the next counted run.
        EXPECT_EQ (host.runWork(), 4u);
        RealtimeCallCounter adopting;
        filter.run (512);
        for (const auto& c : { counts, adopting.counts() })
        {
            EXPECT_EQ (c.allocations, 0);
            EXPECT_EQ (c.frees, 0);
            EXPECT_EQ (c.locks, 0);
        }
        filter.clearControl();
    }
}
