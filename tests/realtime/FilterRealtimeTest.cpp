// The desktop filter's run() and work_response() under RealtimeSanitizer: each call happens inside a
// [[clang::nonblocking]] function, so an allocation, free, lock or file call below it aborts the test. The plug-in
// is loaded from its built bundle as a host loads it; the SOFA file is loaded, and prepared again for a new HRIR EQ
// choice, by work() outside the real-time context, as a host's worker thread does, and adopted in the following
// blocks.

#include "filter/FilterPorts.h"

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{
// Each audio channel gets maxBlock floats, and the largest block run below is 9000, so every block
// fits in the connected buffers.
constexpr int maxBlock = 9000;

// URIDs from a fixed table (the plug-in maps at instantiation, not in run).
const char* const uris[] { LV2_ATOM__Path,      LV2_ATOM__Resource,  LV2_ATOM__Object,     LV2_ATOM__Sequence,
                           LV2_ATOM__URID,      LV2_PATCH__Set,      LV2_PATCH__Get,       LV2_PATCH__property,
                           LV2_PATCH__value,    ORVALINTH_FILTER_URI "#sofa", LV2_ATOM__Int, LV2_ATOM__Float,
                           LV2_ATOM__Blank,     LV2_ATOM__Chunk,     LV2_ATOM__String,     LV2_ATOM__Long,
                           LV2_ATOM__Double,    LV2_ATOM__Bool,      LV2_ATOM__Literal,    LV2_ATOM__Tuple,
                           LV2_ATOM__Vector,    LV2_ATOM__Property,  LV2_ATOM__Event,      LV2_ATOM__URI };

// Returns index + 1, which keeps 0 free for an unknown URI: LV2_ATOM__Path maps to 1 and
// LV2_ATOM__Object to 3. The lookup is a linear strcmp scan with no allocation, so it is usable
// from run.
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < std::size (uris); ++i)
        if (std::strcmp (uris[i], uri) == 0)
            return (LV2_URID) i + 1;
    return 0;
}

// The host's side of the worker: requests are copied into a fixed buffer on the audio thread and handled later.
struct Worker
{
    // Both buffers are sized up front, so a schedule call on the audio thread only copies bytes.
    std::vector<uint8_t> request = std::vector<uint8_t> (8192);
    uint32_t requestSize = 0;
    std::vector<uint8_t> answer = std::vector<uint8_t> (8192);
    uint32_t answerSize = 0;

    // An oversized message returns LV2_WORKER_ERR_NO_SPACE and leaves the previous size in place.
    // A new message overwrites the old one, so only the most recent request or answer survives.
    static LV2_Worker_Status keep (std::vector<uint8_t>& buffer, uint32_t& kept, uint32_t size, const void* data)
    {
        if (size > buffer.size())
            return LV2_WORKER_ERR_NO_SPACE;
        std::memcpy (buffer.data(), data, size);
        kept = size;
        return LV2_WORKER_SUCCESS;
    }

    static LV2_Worker_Status schedule (LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
    {
        auto* w = static_cast<Worker*> (h);
        return keep (w->request, w->requestSize, size, data);
    }

    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
    {
        auto* w = static_cast<Worker*> (h);
        return keep (w->answer, w->answerSize, size, data);
    }
};

// Because the call sits inside a nonblocking function, RealtimeSanitizer checks everything run
// reaches.
void runRealtime (const LV2_Descriptor* d, LV2_Handle h, uint32_t n) [[clang::nonblocking]] { d->run (h, n); }

void respondRealtime (const LV2_Worker_Interface* w, LV2_Handle h, Worker& worker) [[clang::nonblocking]]
{
    w->work_response (h, worker.answerSize, worker.answer.data());
}

// Growing the vector must allocate, which is what the self-check test relies on to see an abort.
void allocateRealtime (std::vector<float>& grown) [[clang::nonblocking]] { grown.resize (grown.size() + 4096); }

class FilterRealtime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here and not inside
        // run. RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
        library = dlopen (ORVALINTH_FILTER_BUNDLE "/orvalinth-filter.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();
        entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
        ASSERT_NE (entry, nullptr);
    }

    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT in SetUp, so library can still be null here.
        if (library != nullptr)
            dlclose (library);
    }

    void* library = nullptr;
    LV2_Descriptor_Function entry = nullptr;
};
} // namespace

// Shows that the sanitizer is really active; otherwise the test below could pass without checking
// anything.
TEST_F (FilterRealtime, SelfCheckAnAllocationInANonblockingFunctionAborts)
{
    std::vector<float> grown;
    EXPECT_DEATH (allocateRealtime (grown), "RealtimeSanitizer");
}

TEST_F (FilterRealtime, RunAndWorkResponseNeverBlock)
{
    // The handle is null; mapUri ignores it.
    LV2_URID_Map map { nullptr, mapUri };
    Worker worker;
    LV2_Worker_Schedule schedule { &worker, Worker::schedule };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature scheduleFeature { LV2_WORKER__schedule, &schedule };
    const LV2_Feature* features[] { &mapFeature, &scheduleFeature, nullptr };

    // Every variant descriptor is instantiated and driven in turn.
    for (uint32_t v = 0; v < (uint32_t) FilterPorts::numVariants; ++v)
    {
        const LV2_Descriptor* d = entry (v);
        ASSERT_NE (d, nullptr);
        SCOPED_TRACE (d->URI);
        const auto* iface = static_cast<const LV2_Worker_Interface*> (d->extension_data (LV2_WORKER__interface));
        ASSERT_NE (iface, nullptr);
        LV2_Handle h = d->instantiate (d, 48000.0, ORVALINTH_FILTER_BUNDLE "/", features);
        ASSERT_NE (h, nullptr);

        // Nothing connected at all.
        d->activate (h);
        runRealtime (d, h, 512);

        const int channels = FilterPorts::variants[v].channels;
        // The two outputs take the first two maxBlock-sized slices and the inputs follow, so
        // channel c of the input starts at (c + 2) * maxBlock.
        std::vector<float> audio ((size_t) (channels + 2) * maxBlock);
        for (size_t i = 0; i < audio.size(); ++i)
            audio[i] = (float) ((i * 7919) % 2000) / 2000.0f - 0.5f;
        float controls[FilterPorts::numControls] {};
        for (int i = 0; i < FilterPorts::numControls; ++i)
            controls[i] = FilterPorts::controls[i].defaultValue;
        // The comma operator makes this three plain assignments.
        controls[FilterPorts::angle] = 30.0f, controls[FilterPorts::width] = 60.0f, controls[FilterPorts::gain] = -6.0f;
        float latency = 0.0f;
        std::vector<uint8_t> control (4096), notify (4096);
        for (uint32_t i = 0; i < FilterPorts::numControls; ++i)
            d->connect_port (h, i, &controls[i]);
        d->connect_port (h, FilterPorts::latency, &latency);
        d->connect_port (h, FilterPorts::control, control.data());
        d->connect_port (h, FilterPorts::notify, notify.data());
        for (int c = 0; c < 2; ++c)
            d->connect_port (h, FilterPorts::outLeft + (uint32_t) c, audio.data() + (size_t) c * maxBlock);
        for (int c = 0; c < channels; ++c)
            d->connect_port (h, FilterPorts::firstInput + (uint32_t) c, audio.data() + (size_t) (c + 2) * maxBlock);

        // A patch:Set of a SOFA file, then patch:Get in every later block.
        const std::string sofa = ORVALINTH_TEST_DATA "/sofa/Pulse.sofa";
        auto message = [&] (bool set) {
            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &map);
            // Each message is written from the start of the control buffer, replacing the previous
            // sequence.
            lv2_atom_forge_set_buffer (&forge, control.data(), control.size());
            LV2_Atom_Forge_Frame seq, obj;
            lv2_atom_forge_sequence_head (&forge, &seq, 0);
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &obj, 0, mapUri (nullptr, set ? LV2_PATCH__Set : LV2_PATCH__Get));
            lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, mapUri (nullptr, ORVALINTH_FILTER_URI "#sofa"));
            if (set)
            {
                lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_PATCH__value));
                // The length includes the terminating null.
                lv2_atom_forge_path (&forge, sofa.c_str(), (uint32_t) sofa.size() + 1);
            }
            lv2_atom_forge_pop (&forge, &obj);
            lv2_atom_forge_pop (&forge, &seq);
        };
        auto runBlock = [&] (uint32_t n) {
            // The notify port's atom size is reset to the buffer's free capacity before each run,
            // as an LV2 host must do; otherwise the plug-in would see the size it wrote in the
            // last block.
            reinterpret_cast<LV2_Atom*> (notify.data())->size = (uint32_t) notify.size() - sizeof (LV2_Atom);
            runRealtime (d, h, n);
        };

        message (true);
        // The one-sample block carries the patch:Set, so run must have scheduled the load.
        runBlock (1);
        ASSERT_GT (worker.requestSize, 0u);
        // [worker thread] The load itself, outside the real-time context.
        EXPECT_EQ (iface->work (h, Worker::respond, &worker, worker.requestSize, worker.request.data()),
                   LV2_WORKER_SUCCESS);
        // The answer is delivered inside a nonblocking function, the same as the audio thread.
        respondRealtime (iface, h, worker);
        message (false);
        // Clearing this means the next ASSERT can only pass on a request scheduled in the blocks
        // below.
        worker.requestSize = 0;
        for (uint32_t n : { 9000u, 1u, 512u, 8192u, 4000u })
        {
            controls[FilterPorts::angle] += 45.0f;
            controls[FilterPorts::gain] -= 3.0f;
            // Bass cycles through 0 to 3 and HRIR EQ flips between 0 and 1 on every block, so each
            // block changes both. Only the last worker request is kept by Worker::keep.
            controls[FilterPorts::bass] = (float) (((int) controls[FilterPorts::bass] + 1) % 4);
            controls[FilterPorts::hrirEq] = 1.0f - controls[FilterPorts::hrirEq];
            runBlock (n);
        }
        // The last HRIR EQ change, prepared on the worker and adopted in the next block.
        ASSERT_GT (worker.requestSize, 0u);
        EXPECT_EQ (iface->work (h, Worker::respond, &worker, worker.requestSize, worker.request.data()),
                   LV2_WORKER_SUCCESS);
        runBlock (512);
        // The reported latency is checked after the final block.
        EXPECT_EQ (latency, 536.0f);
        d->cleanup (h);
    }
}
