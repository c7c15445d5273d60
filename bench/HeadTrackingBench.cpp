// Head tracking costs.
//  - TurnFrame: a 512-sample renderer frame at 48 kHz in which all seven loudspeakers change pair (the yaw swings
//    between -10 and +10 every frame, so each loudspeaker moves to its neighbouring direction and back), against a
//    steady frame at the same yaw. Built-in set (arg 0) and a 51200-tap set of 36 directions (arg 1). Counters:
//    budget_pct, the frame's CPU time in percent of its real-time budget (512 / 48000 s), and dense_MiB.
//  - BuiltInDensePrepare: HrirSet::prepare with head tracking at a rate (resampling the 710-direction set);
//    dense_MiB is the memory of its dense bank.
//  - SofaTrackedLoad: loading a real SOFA file with head tracking and Diffuse-field EQ at a 48 kHz session (what
//    the plug-in does on a drop); dense_MiB as above.
#include "renderer/HrirSet.h"
#include "renderer/SpeakerRenderer.h"
#include "support/SofaCdl.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int block = 512;
constexpr double rate = 48000.0;

double denseMiB (const FilterBank* bank)
{
    if (bank == nullptr || bank->dense == nullptr)
        return 0.0;
    return (double) DenseBank::bytesFor (bank->dense->directionCount, bank->dense->partitions) / (1 << 20);
}

void setBudgetPercent (benchmark::State& state)
{
    state.counters["budget_pct"] = benchmark::Counter ((double) block / rate / 100.0,
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void turnFrames (benchmark::State& state, bool turning)
{
    auto r = std::make_unique<SpeakerRenderer> (0);
    r->setAngle (0.0f);
    r->setWidth (1.0f);
    r->setSpeakerLayout (1);
    r->setMasterGain (4.0f);
    r->setInputLayout (5);
    r->enableHeadTracking (true);
    r->prepare (rate);
    const bool builtIn = state.range (0) == 0;
    if (! builtIn)
    {
        static TempDirectory directory;
        static const std::string path = SofaCdl::simple (36, 51200).make (directory, "ring51200.sofa");
        if (path.empty() || r->loadSofa (path.c_str()) != 0)
        {
            state.SkipWithError ("the 51200-tap set could not be made or loaded");
            return;
        }
    }
    r->selectHrirSet (builtIn ? 0 : 1);

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    std::vector<std::vector<float>> feeds (8, std::vector<float> (block));
    for (int c = 0; c < 8; ++c)
        for (auto& x : feeds[(size_t) c])
            x = c == 3 ? 0.0f : d (rng);   // 7.1: no LFE
    const float* in[8];
    for (int c = 0; c < 8; ++c)
        in[c] = feeds[(size_t) c].data();
    std::vector<float> left (block), right (block);
    float* out[2] = { left.data(), right.data() };

    // The set switched in and a full history of every partition before timing.
    r->setHeadOrientation (10.0f, 0.0f, 0.0f);
    for (int i = 0; i < 2 * r->convolver.activePartitions + 4; ++i)
        r->process (in, out, 8, 2, block);
    const FilterBank* bank = r->convolver.activeFilters;
    if (bank->dense == nullptr || bank->dense->partitions != r->convolver.activePartitions)
    {
        state.SkipWithError ("the set has no dense bank");
        return;
    }

    float yaw = 10.0f;
    for (auto _ : state)
    {
        if (turning)
        {
            yaw = -yaw;
            r->setHeadOrientation (yaw, 0.0f, 0.0f);
        }
        r->process (in, out, 8, 2, block);
        benchmark::DoNotOptimize (left.data());
    }
    setBudgetPercent (state);
    state.counters["partitions"] = r->convolver.activePartitions;
    state.counters["dense_MiB"] = denseMiB (bank);
}

void TurnFrame (benchmark::State& state) { turnFrames (state, true); }
void SteadyFrame (benchmark::State& state) { turnFrames (state, false); }

void BuiltInDensePrepare (benchmark::State& state)
{
    double mib = 0.0;
    for (auto _ : state)
    {
        HrirSet set;
        set.setHeadTracking (true);
        set.prepare ((double) state.range (0));
        mib = denseMiB (set.defaultFilters.acquire());
    }
    state.counters["dense_MiB"] = mib;
}

const char* const sofaFiles[] = { "CIPIC_subject_003_hrir_final.sofa", "LISTEN_1002_IRC_1002_C_HRIR.sofa", "Pulse.sofa",
                                  "tester2.sofa", "testfile.sofa" };

void SofaTrackedLoad (benchmark::State& state)
{
    const std::string path = std::string (ORVALINTH_SOURCE_DIR) + "/../shared/sofa/" + sofaFiles[state.range (0)];
    state.SetLabel (sofaFiles[state.range (0)]);
    double mib = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto set = std::make_unique<HrirSet>();
        set->setHeadTracking (true);
        set->setSofaEq (HrirSet::eqDiffuseField);
        set->prepare (rate);
        state.ResumeTiming();
        if (set->loadSofa (path.c_str()) != 0)
        {
            state.SkipWithError (set->sofaFailureReason().c_str());
            break;
        }
        state.PauseTiming();
        mib = denseMiB (set->sofaFilters.acquire());
        set.reset();
        state.ResumeTiming();
    }
    state.counters["dense_MiB"] = mib;
}
} // namespace

BENCHMARK (TurnFrame)->Arg (0)->Arg (1);
BENCHMARK (SteadyFrame)->Arg (0)->Arg (1);
BENCHMARK (BuiltInDensePrepare)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Arg (32000)->Unit (benchmark::kMillisecond);
BENCHMARK (SofaTrackedLoad)->DenseRange (0, 4)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
