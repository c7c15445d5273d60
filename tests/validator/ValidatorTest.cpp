// The built VST3, VST 2 and LV2 plug-ins under the treatment an unforgiving host gives them: several instances
// and editors, every sample rate and block size, block sizes changing on every call, blocks larger than
// announced, state round trips, and settings arriving from other threads while audio runs and the editor is open.

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <random>

using namespace PluginHost;
using namespace TestSignals;

namespace
{
    // Names each instantiated test after its format, so a failure shows which plug-in it came
    // from.
    std::string formatName (const testing::TestParamInfo<Format>& info) { return info.param.name; }

    // An instance on a stereo track (the VST3 plug-in starts as 8 -> 2).
    std::unique_ptr<juce::AudioPluginInstance> loadStereo (const Format& format)
    {
        // Loaded for 48 kHz and blocks of 512; tests needing other settings call prepareToPlay
        // afterwards.
        auto instance = load (format, 48000.0, 512);

        // A refusal is recorded as a failure but the instance is still returned, so callers' null
        // checks catch only a failed load.
        if (instance != nullptr && instance->getTotalNumInputChannels() != 2 && ! instance->setBusesLayout (layoutOf (2, 2)))
            ADD_FAILURE() << format.name << " refused the stereo layout";

        return instance;
    }

    // Stereo noise followed by silence long enough for the latency and the filters' tails to play out.
    Channels noiseThenSilence (int noiseSamples, unsigned seed)
    {
        auto signal = noise (2, noiseSamples, seed);

        // Each channel gets 4096 zeros appended: 2048 samples of noise become 6144, and the tail
        // is checked like the rest.
        for (auto& channel : signal)
            channel.resize (channel.size() + 4096, 0.0f);

        return signal;
    }

    // One round of the host's audio thread: a block of noise; the index of a NaN, infinite or subnormal output
    // sample, if any, lands in unclean.
    std::function<void()> playNoise (juce::AudioProcessor& instance, int blockSize, std::atomic<long>& unclean)
    {
        // The seed is captured by value and grows each round, so every block gets new noise; the
        // instance and unclean are held by reference and must outlive the worker running this.
        return [&instance, blockSize, &unclean, seed = 1u]() mutable
        {
            // The noise is exactly one block long and the size callback returns that length, so
            // each round is a single process call.
            const auto out = processInBlocks (instance, noise (2, blockSize, seed++), [blockSize] { return blockSize; });

            // Only the most recent unclean index is kept; the -1 the tests start with survives
            // only if every round was clean.
            if (const auto index = firstUnclean (out); index >= 0)
                unclean = index;
        };
    }

    // Parameters as a host's automation sets them; one short block lets formats whose parameters are ports read
    // by the plug-in's next run (LV2) deliver them.
    void setParametersAndPlay (juce::AudioPluginInstance& instance, std::initializer_list<float> values)
    {
        auto params = parameters (instance);
        int index = 0;

        // Values are matched to parameters by position and are normalised, 0 to 1.
        for (float value : values)
            params[index++]->setValue (value);

        processInBlocks (instance, noise (2, 64, 0), [] { return 64; });
    }
}

class Validator : public testing::TestWithParam<Format>
{
};

TEST_P (Validator, TwoInstancesEachOpenTheirEditorTwice)
{
    const auto first = loadStereo (GetParam());
    const auto second = loadStereo (GetParam());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Both windows are destroyed at the end of each round, so the second round opens editors again
    // on instances that already had one.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        EditorWindow a (*first);
        EditorWindow b (*second);
        ASSERT_NE (a.editor(), nullptr);
        ASSERT_NE (b.editor(), nullptr);
        EXPECT_GT (a.editor()->getWidth(), 0);
        EXPECT_GT (a.editor()->getHeight(), 0);
        // The editor the window holds must be the one the processor reports as active.
        EXPECT_EQ (first->getActiveEditor(), a.editor());
    }

    // With both windows gone neither processor may still report an active editor.
    EXPECT_EQ (first->getActiveEditor(), nullptr);
    EXPECT_EQ (second->getActiveEditor(), nullptr);
}

TEST_P (Validator, EditorOpensAndClosesWhileAnotherThreadProcesses)
{
    const auto instance = loadStereo (GetParam());
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    std::atomic<long> unclean { -1 };

    {
        // The inner scope destroys the worker, stopping the audio rounds, before unclean is read
        // and resources are released.
        Worker audio (playNoise (*instance, 512, unclean));

        for (int round = 0; round < 3; ++round)
        {
            EditorWindow window (*instance);
            ASSERT_NE (window.editor(), nullptr);
            // 200 ms of dispatch per editor lets it paint and run its timers while the other
            // thread processes.
            runMessageLoop (200);
        }

        EXPECT_GT (audio.rounds(), 0);
    }

    EXPECT_EQ (unclean.load(), -1);
    instance->releaseResources();
}

TEST_P (Validator, EveryRateAndBlockSizeGivesCleanOutput)
{
    const double rates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0, 12345.678 };
    const int blockSizes[] { 1, 17, 64, 512, 1024, 8192, 20000 };

    const auto instance = loadStereo (GetParam());
    ASSERT_NE (instance, nullptr);
    parameters (*instance)[2]->setValue (1.0f);   // +10 dB: the loudest the plug-in gets

    // The second pass releases resources after every combination, so prepareToPlay also follows a
    // release and not just another prepare.
    for (bool releaseBetween : { false, true })
    {
        for (double rate : rates)
        {
            for (int blockSize : blockSizes)
            {
                SCOPED_TRACE (juce::String (rate).toStdString() + " Hz, blocks of " + std::to_string (blockSize)
                              + (releaseBetween ? ", released between" : ""));
                instance->prepareToPlay (rate, blockSize);

                // Small blocks cost calls, not samples: fewer samples for them.
                const int noiseSamples = blockSize < 64 ? 1024 : std::max (2 * blockSize, 2048);
                // The block size doubles as the noise seed; 17 gives 1024 noise samples, 512 gives
                // 2048, 8192 gives 16384, each followed by 4096 of silence.
                const auto out = processInBlocks (*instance, noiseThenSilence (noiseSamples, static_cast<unsigned> (blockSize)),
                                          [blockSize] { return blockSize; });
                // ASSERT stops at the first unclean combination, the trace naming its rate and
                // block size.
                ASSERT_EQ (firstUnclean (out), -1);
                // Compared with silence of the same length, some sample must be nonzero, so a
                // muted output fails.
                EXPECT_GT (maxDifference (out, Channels (2, std::vector<float> (out[0].size(), 0.0f)), 2), 0.0f);

                if (releaseBetween)
                    instance->releaseResources();
            }
        }
    }
}

TEST_P (Validator, BlockSizeChangingOnEveryCallMatchesFixedBlocks)
{
    const auto input = noiseThenSilence (120000, 5);
    const auto fixed = loadStereo (GetParam());
    const auto varying = loadStereo (GetParam());
    ASSERT_NE (fixed, nullptr);
    ASSERT_NE (varying, nullptr);

    fixed->prepareToPlay (48000.0, 512);
    // The varying instance is prepared for 8191, the largest size the generator can return.
    varying->prepareToPlay (48000.0, 8191);
    const auto expected = processInBlocks (*fixed, input, [] { return 512; });

    std::mt19937 generator (11);
    // Sizes run from 0 to 8191, zero included; the fixed seed makes a failing sequence repeat.
    std::uniform_int_distribution<int> size (0, 8191);
    const auto out = processInBlocks (*varying, input, [&] { return size (generator); });

    EXPECT_EQ (firstUnclean (out), -1);
    // Output must match fixed 512-sample blocks within 1e-6, so results may not depend on how the
    // host splits the signal.
    EXPECT_LE (maxDifference (out, expected, 2), 1.0e-6f);
}

TEST_P (Validator, BlockTwiceThePreparedSizeIsProcessedInFull)
{
    if (std::string (GetParam().name) == "VST3")
        GTEST_SKIP() << "open fault: JUCE 7.0.5's VST3 wrapper copies a block longer than the host announced into "
                        "scratch buffers sized for the announced length (heap corruption) before the processor runs";

    const auto input = noiseThenSilence (8192, 9);
    const auto reference = loadStereo (GetParam());
    const auto instance = loadStereo (GetParam());
    ASSERT_NE (reference, nullptr);
    ASSERT_NE (instance, nullptr);

    reference->prepareToPlay (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    const auto expected = processInBlocks (*reference, input, [] { return 512; });
    // Every block here is twice the announced 512: 8192 noise plus 4096 silent samples make twelve
    // blocks of 1024, compared with the 512-block reference.
    const auto out = processInBlocks (*instance, input, [] { return 1024; });

    EXPECT_EQ (firstUnclean (out), -1);
    EXPECT_LE (maxDifference (out, expected, 2), 1.0e-6f);
}

TEST_P (Validator, StateGetRandomParametersSetGetIsByteIdentical)
{
    const auto instance = loadStereo (GetParam());
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 64);
    std::mt19937 generator (23);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        // Three seeded random values per round, so every run sets the same values.
        setParametersAndPlay (*instance, { value (generator), value (generator), value (generator) });

        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        ASSERT_GT (saved.getSize(), 0u);

        juce::MemoryBlock other;
        setParametersAndPlay (*instance, { value (generator), value (generator), value (generator) });
        instance->getStateInformation (other);
        // Different values must change the saved bytes, otherwise the round trip below would prove
        // nothing.
        EXPECT_NE (other, saved) << "the state follows the parameters";

        instance->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        juce::MemoryBlock restored;
        instance->getStateInformation (restored);
        // Restoring and saving again must give the very same bytes, not just equal parameter
        // values.
        EXPECT_EQ (restored, saved);
    }
}

TEST_P (Validator, StateSetFromABackgroundThreadWhileTheEditorIsOpen)
{
    const auto instance = loadStereo (GetParam());
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    // Two states to alternate, as the host's format stores them: other parameters, so every restore changes what
    // the editor shows and what the audio thread renders.
    std::vector<juce::MemoryBlock> states (2);
    setParametersAndPlay (*instance, { 0.2f, 1.0f, 0.9f });
    instance->getStateInformation (states[0]);
    setParametersAndPlay (*instance, { 0.7f, 0.1f, 0.5f });
    instance->getStateInformation (states[1]);
    // The two value sets differ in every position; this confirms the states differ before they are
    // alternated.
    ASSERT_NE (states[0], states[1]);

    std::atomic<long> unclean { -1 };
    {
        EditorWindow window (*instance);
        ASSERT_NE (window.editor(), nullptr);

        Worker audio (playNoise (*instance, 512, unclean));
        size_t next = 0;
        // Alternates the two states on every round; next is used only by this worker's thread.
        Worker restorer ([&]
                         {
                             const auto& state = states[next++ % states.size()];
                             instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                         });

        // The test thread dispatches messages for 1.5 s so the open editor reacts to each restore
        // while both workers run.
        runMessageLoop (1500);
        EXPECT_GT (restorer.rounds(), 2);
        EXPECT_GT (audio.rounds(), 2);
    }

    // Read only after the inner scope has stopped both workers.
    EXPECT_EQ (unclean.load(), -1);
    instance->releaseResources();
}

TEST_P (Validator, ParametersSetFromOneThreadWhileAnotherProcesses)
{
    const auto instance = loadStereo (GetParam());
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);
    // Taken once before the threads start and then only read by the automation worker.
    const auto params = parameters (*instance);
    std::atomic<long> unclean { -1 };

    {
        Worker audio (playNoise (*instance, 256, unclean));
        std::mt19937 generator (31);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        // The generator and distribution are used only inside this worker, so no other thread
        // touches them.
        Worker automation ([&]
                           {
                               for (auto* parameter : params)
                                   parameter->setValue (value (generator));
                           });

        // A plain sleep is enough here: no editor is open.
        juce::Thread::sleep (700);
        EXPECT_GT (audio.rounds(), 10);
        EXPECT_GT (automation.rounds(), 10);
    }

    EXPECT_EQ (unclean.load(), -1);
    instance->releaseResources();
}

TEST_P (Validator, BypassPassesTheInputThrough)
{
    const auto instance = loadStereo (GetParam());
    ASSERT_NE (instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the format offers a bypass switch";

    instance->prepareToPlay (48000.0, 512);
    const auto input = noise (2, 4096, 8);
    // A value of 1 turns bypass on; the output must equal the input exactly.
    bypass->setValue (1.0f);
    const auto bypassed = processInBlocks (*instance, input, [] { return 512; });
    EXPECT_EQ (maxDifference (bypassed, input, 2), 0.0f);

    bypass->setValue (0.0f);
    const auto processed = processInBlocks (*instance, input, [] { return 512; });
    // With bypass off at least one sample must differ from the input by more than 0.01, and the
    // output must be clean.
    EXPECT_GT (maxDifference (processed, input, 2), 0.01f);
    EXPECT_EQ (firstUnclean (processed), -1);
    instance->releaseResources();
}

// Every test runs three times, once per built format.
INSTANTIATE_TEST_SUITE_P (BuiltFormats, Validator, testing::Values (vst3(), vst2(), lv2()), formatName);
