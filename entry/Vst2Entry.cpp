// The VST 2 entry points the host sees. They wrap the framework's (built with renamed entry points, see
// entry/CMakeLists.txt) and keep the processor prepared at the host's rate whatever order the host uses:
//  - a rate set while the plug-in is resumed prepares it again (suspend and resume around the change, which frees
//    and remakes the framework's buffers: a block that the audio thread starts meanwhile is silence, and the change
//    waits for a block in progress to end; the audio thread never waits);
//  - audio asked for while suspended resumes it first (the framework does that only before its first block, and
//    would otherwise process through the buffers it freed on suspend).
// In Ardour, which never negotiates VST 2 channels and takes the effect's counts as the plug-in's I/O, a new effect
// is 8 -> 2 (every input layout, the two ears) instead of the framework's 8 -> 8, which grew a stereo track to eight
// outputs; an arrangement accepted there later sets the counts it asked for. Other hosts read the counts as
// maxima and negotiate within them: for them the effect stays as the framework made it.
// The AEffect the host holds is the framework's; only its dispatcher and process calls are ours.

#include <juce_core/juce_core.h>

#include <pluginterfaces/fst/fst.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <unistd.h>

extern "C" AEffect* orvalinth_juce_VSTPluginMain (audioMasterCallback host);

namespace
{
    AEffectDispatcherProc juceDispatcher = nullptr;
    AEffectProcessProc juceProcess = nullptr;
    AEffectProcessDoubleProc juceProcessDouble = nullptr;

    /** What the entry points know of one instance. A fixed table, so that the audio thread finds its row without
        locking or allocating; instances beyond its size keep the framework's behaviour. */
    struct Row
    {
        std::atomic<AEffect*> effect { nullptr };
        std::atomic<bool> resumed { false };
        bool countsFollowArrangements = false;
        // The audio thread marks its block before it looks at reconfiguring; a rate change raises reconfiguring
        // before it waits for the mark to clear (both sequentially consistent): a block either sees the flag or is
        // waited for.
        std::atomic<bool> inProcess { false }, reconfiguring { false };
    };

    std::array<Row, 256> rows;

    Row* rowOf (AEffect* effect) noexcept
    {
        for (auto& row : rows)
            if (row.effect.load() == effect)
                return &row;

        return nullptr;
    }

    // The counts of an accepted speaker arrangement become the effect's.
    t_fstPtrInt setArrangement (AEffect* effect, const VstSpeakerArrangement* inputs,
                                const VstSpeakerArrangement* outputs)
    {
        const auto accepted = juceDispatcher (effect, effSetSpeakerArrangement, 0, (t_fstPtrInt) inputs,
                                              const_cast<VstSpeakerArrangement*> (outputs), 0.0f);

        auto* row = rowOf (effect);

        if (accepted != 0 && row != nullptr && row->countsFollowArrangements)
        {
            if (inputs != nullptr && inputs->numChannels >= 0)
                effect->numInputs = inputs->numChannels;
            if (outputs != nullptr && outputs->numChannels >= 0)
                effect->numOutputs = outputs->numChannels;
        }

        return accepted;
    }

    // Ardour's programs (session, Lua tool, plug-in scanner) run from a folder named ardour*.
    bool hostIsArdour()
    {
        char buffer[4096];
        const auto length = readlink ("/proc/self/exe", buffer, sizeof (buffer) - 1);

        if (length <= 0)
            return false;

        std::string path (buffer, (size_t) length);
        for (auto& c : path)
            c = (char) std::tolower ((unsigned char) c);

        return path.find ("/ardour") != std::string::npos;
    }

    void startAsSurroundToEars (AEffect* effect)
    {
        // The framework reads the type and the count only; no speaker entries follow.
        VstSpeakerArrangement inputs {}, outputs {};
        inputs.type = kSpeakerArr71Music;
        inputs.numChannels = 8;
        outputs.type = kSpeakerArrStereo;
        outputs.numChannels = 2;
        setArrangement (effect, &inputs, &outputs);
    }

    void setResumed (AEffect* effect, Row& row, bool resumed)
    {
        juceDispatcher (effect, effMainsChanged, 0, resumed ? 1 : 0, nullptr, 0.0f);
        row.resumed = resumed;
    }

    t_fstPtrInt dispatch (AEffect* effect, int opcode, int index, t_fstPtrInt value, void* ptr, float opt)
    {
        auto* row = rowOf (effect);

        if (row == nullptr)
            return juceDispatcher (effect, opcode, index, value, ptr, opt);

        switch (opcode)
        {
            case effMainsChanged:
                setResumed (effect, *row, value != 0);
                return 0;

            case effSetSampleRate:
            {
                if (! row->resumed.load())
                    return juceDispatcher (effect, opcode, index, value, ptr, opt);

                row->reconfiguring = true;
                while (row->inProcess.load())
                    std::this_thread::yield();

                const auto result = juceDispatcher (effect, opcode, index, value, ptr, opt);
                setResumed (effect, *row, false);
                setResumed (effect, *row, true);
                row->reconfiguring = false;
                return result;
            }

            case effSetSpeakerArrangement:
                return setArrangement (effect, reinterpret_cast<const VstSpeakerArrangement*> (value),
                                       static_cast<const VstSpeakerArrangement*> (ptr));

            case effClose:
                row->effect = nullptr;   // the framework deletes the effect in this call
                return juceDispatcher (effect, opcode, index, value, ptr, opt);

            default:
                return juceDispatcher (effect, opcode, index, value, ptr, opt);
        }
    }

    // [audio thread] The framework's processing, resumed first if the host forgot to (a host error: better an
    // allocation here than a crash), or silence while a rate change prepares the processor again.
    template <typename Sample, typename Process>
    void processGuarded (AEffect* effect, Sample** inputs, Sample** outputs, int numSamples, Process juceCall)
    {
        auto* row = rowOf (effect);

        if (row == nullptr)
        {
            juceCall (effect, inputs, outputs, numSamples);
            return;
        }

        row->inProcess = true;

        if (row->reconfiguring.load())
        {
            for (int c = 0; outputs != nullptr && c < effect->numOutputs; ++c)
                if (outputs[c] != nullptr)
                    std::fill (outputs[c], outputs[c] + numSamples, Sample {});
        }
        else
        {
            if (! row->resumed.load())
                setResumed (effect, *row, true);
            juceCall (effect, inputs, outputs, numSamples);
        }

        row->inProcess = false;
    }

    void process (AEffect* effect, float** inputs, float** outputs, int numSamples)
    {
        processGuarded (effect, inputs, outputs, numSamples, juceProcess);
    }

    void processDouble (AEffect* effect, double** inputs, double** outputs, int numSamples)
    {
        processGuarded (effect, inputs, outputs, numSamples, juceProcessDouble);
    }
}

extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback host)
{
    auto* effect = orvalinth_juce_VSTPluginMain (host);

    if (effect == nullptr)
        return nullptr;

    for (auto& row : rows)
    {
        AEffect* expected = nullptr;

        if (row.effect.compare_exchange_strong (expected, effect))
        {
            row.resumed = false;
            row.countsFollowArrangements = hostIsArdour();
            juceDispatcher = effect->dispatcher;
            juceProcess = effect->processReplacing;
            juceProcessDouble = effect->processDoubleReplacing;
            effect->dispatcher = dispatch;
            effect->processReplacing = process;
            if (juceProcessDouble != nullptr)
                effect->processDoubleReplacing = processDouble;
            if (row.countsFollowArrangements)
                startAsSurroundToEars (effect);
            break;
        }
    }

    return effect;
}

// The older name some hosts look for.
extern "C" __attribute__ ((visibility ("default"))) AEffect* orvalinthVstMain (audioMasterCallback host) asm ("main");
extern "C" AEffect* orvalinthVstMain (audioMasterCallback host)
{
    return VSTPluginMain (host);
}
