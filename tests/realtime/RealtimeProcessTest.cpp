// The audio path under RealtimeSanitizer: every processBlock runs inside a [[clang::nonblocking]] function, so an
// allocation, free, lock, sleep or file call anywhere below it aborts the test with the offending stack. Covers
// the blocks in which a SOFA-derived set and the default set are switched in (also sets resampled for a new rate
// or from a file at another rate), host blocks longer than the
// renderer's 8192 samples, layout changes, parameter changes on the audio thread, the head orientation changing
// every block (from the parameters and from a tracker's feed, so that loudspeakers change pairs), bass boost and
// bypass.

#include "processor/PluginProcessor.h"
#include "support/OscTraffic.h"

#include <gtest/gtest.h>
#include <sanitizer/rtsan_interface.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    const juce::String sofaFile (const char* name) { return juce::String (ORVALINTH_TEST_DATA "/sofa/") + name; }

    // The audio thread's view: nothing below this call may block.
    void processRealtime (VellicorAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                          bool bypassed) [[clang::nonblocking]]
    {
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    }

    // Host automation arrives on the audio thread in some formats (VST3 delivers it inside process).
    void setParameterRealtime (VellicorAudioProcessor& processor, int index, float value) [[clang::nonblocking]]
    {
        processor.setParameter (index, value);
    }

    void allocateRealtime (std::vector<float>& grown) [[clang::nonblocking]] { grown.resize (grown.size() + 4096); }

    void saveStateRealtime (VellicorAudioProcessor& processor, juce::MemoryBlock& state) [[clang::nonblocking]]
    {
        processor.getStateInformation (state);
    }

    class RealtimeProcess : public ::testing::Test
    {
    protected:
        void SetUp() override { host (2, 2, 48000.0); }

        void host (int inputs, int outputs, double rate, bool prepare = true)
        {
            processor.setPlayConfigDetails (inputs, outputs, rate, 512);

            if (prepare)
                processor.prepareToPlay (rate, 512);
        }

        // Renders numBlocks blocks of blockSize samples of a test signal; returns the largest output magnitude.
        float render (int blockSize, int numBlocks = 1, bool bypassed = false)
        {
            const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
            juce::AudioBuffer<float> buffer (channels, blockSize);
            float peak = 0.0f;

            for (int b = 0; b < numBlocks; ++b)
            {
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, 0.3f * std::sin (0.01f * static_cast<float> ((phase + i) * (c + 1))));

                phase += blockSize;
                processRealtime (processor, buffer, midi, bypassed);

                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float v = buffer.getSample (c, i);
                        EXPECT_TRUE (std::isfinite (v)) << "channel " << c << " sample " << i;
                        peak = juce::jmax (peak, std::abs (v));
                    }
            }

            return peak;
        }

        VellicorAudioProcessor processor;
        juce::MidiBuffer midi;
        int phase = 0;
    };
}

// The harness itself: an allocation inside the nonblocking scope must end the process with a report.
TEST (RealtimeHarness, AnAllocationOnTheAudioPathAbortsTheRun)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    std::vector<float> grown;
    EXPECT_DEATH (allocateRealtime (grown), "RealtimeSanitizer");

    // Also deep inside the processor's library code, as processBlock's callees would be.
    VellicorAudioProcessor processor;
    juce::MemoryBlock state;
    EXPECT_DEATH (saveStateRealtime (processor, state), "RealtimeSanitizer");
}

TEST_F (RealtimeProcess, BlockSizesFromOneToBeyondTheRendererLimit)
{
    for (int blockSize : { 1, 17, 64, 512, 1000, 8192, 8193, 20000, 65536 })
    {
        SCOPED_TRACE (blockSize);
        render (blockSize, 2);
    }

    EXPECT_GT (render (4096, 4), 0.01f);
}

TEST_F (RealtimeProcess, SofaSetAndDefaultSetSwitchedIn)
{
    render (512, 4);

    // A load off the audio thread, then the block that adopts the file's set and crossfades to it.
    for (const char* file : { "Pulse.sofa", "tester2.sofa", "CIPIC_subject_003_hrir_final.sofa" })
    {
        SCOPED_TRACE (file);
        ASSERT_TRUE (processor.chooseSofa (sofaFile (file)));
        EXPECT_GT (render (512, 6), 0.0f);
        render (8192 * 2 + 77, 1);

        // And back to the built-in set.
        processor.hrirType = 0;
        processor.hrirChanged = true;
        EXPECT_GT (render (333, 6), 0.0f);
    }

    // New sets for another rate, made by prepare (resampled where the rate has no table, and the loaded file's
    // set resampled from its responses), switched in by the next block.
    for (double rate : { 96000.0, 176400.0, 32000.0 })
    {
        SCOPED_TRACE (rate);
        processor.prepareToPlay (rate, 512);
        EXPECT_GT (render (512, 4), 0.0f);
        processor.hrirType = 1;
        processor.hrirChanged = true;
        EXPECT_GT (render (512, 4), 0.0f);
        processor.hrirType = 0;
        processor.hrirChanged = true;
    }

    // A file at another rate than the session's, resampled as it loads.
    processor.sofaLoaded = processor.renderer.loadSofa (sofaFile ("CIPIC_subject_003_hrir_final.sofa").toRawUTF8()) == 0;
    ASSERT_EQ (processor.renderer.hrirSet.sofaResampledRate(), 32000);
    processor.hrirType = 1;
    processor.hrirChanged = true;
    EXPECT_GT (render (512, 6), 0.0f);
}

TEST_F (RealtimeProcess, StateRestoreSwitchesSetsAndLayoutAtTheNextBlock)
{
    render (512, 2);

    auto state = std::make_unique<juce::XmlElement> ("Root");
    state->createNewChildElement ("idxInputConfig")->addTextElement ("1");
    state->createNewChildElement ("idxBassBoost")->addTextElement ("3");
    state->createNewChildElement ("SofaPresetName")->addTextElement (sofaFile ("Pulse.sofa"));
    state->createNewChildElement ("idxHrirType")->addTextElement ("1");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state, block);

    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_TRUE (processor.sofaLoaded.load());
    EXPECT_GT (render (700, 8), 0.0f);

    // A file that fails to load: the next rebuild falls back to the default set.
    state->getChildByName ("SofaPresetName")->getFirstChildElement()->setText (sofaFile ("missing.sofa"));
    juce::AudioProcessor::copyXmlToBinary (*state, block);
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FALSE (processor.sofaLoaded.load());
    EXPECT_GT (render (700, 4), 0.0f);
}

TEST_F (RealtimeProcess, LayoutChangesAndHostChannelChanges)
{
    struct HostChange
    {
        int inputs, outputs;
        juce::PluginHostType::HostType hostType;
        bool prepare;
    };

    // Detection in prepare, detection in the first block (Cubase), the host dropping from eight to fewer channels.
    const HostChange changes[] { { 8, 8, juce::PluginHostType::UnknownHost, true },
                                 { 6, 6, juce::PluginHostType::UnknownHost, false },
                                 { 1, 2, juce::PluginHostType::UnknownHost, false },
                                 { 6, 2, juce::PluginHostType::SteinbergCubase10, true },
                                 { 8, 2, juce::PluginHostType::AppleLogic, false },
                                 { 2, 2, juce::PluginHostType::AvidProTools, false },
                                 { 4, 4, juce::PluginHostType::UnknownHost, false } };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (std::to_string (change.inputs) + " in, " + std::to_string (change.outputs) + " out");
        processor.hostType.type = change.hostType;

        if (change.hostType == juce::PluginHostType::SteinbergCubase10)
            processor.inputConfig = InputLayout::notChosen;

        host (change.inputs, change.outputs, 44100.0, change.prepare);
        render (1024, 2);
    }

    // Every layout chosen as the options panel would choose it, applied by the next block.
    host (8, 8, 44100.0);
    for (int layout = -1; layout <= 10; ++layout)
    {
        SCOPED_TRACE (layout);
        processor.inputConfig = layout;
        processor.layoutChanged = true;
        render (256, 2);
    }
}

TEST_F (RealtimeProcess, ParametersBassBoostAndGainOnTheAudioThread)
{
    for (int step = 0; step < 16; ++step)
    {
        const float value = static_cast<float> (step) / 15.0f;
        setParameterRealtime (processor, VellicorAudioProcessor::angleParameter, value);
        setParameterRealtime (processor, VellicorAudioProcessor::widthParameter, 1.0f - value);
        setParameterRealtime (processor, VellicorAudioProcessor::gainParameter, 0.5f + 0.5f * value);
        setParameterRealtime (processor, 7, value);
        processor.bassBoostIndex = step % 4;
        processor.bassBoostGain = Parameters::bassBoostAmount (step % 4);
        render (step * 97 + 1, 2);
    }
}

TEST_F (RealtimeProcess, HeadOrientationChangesEveryBlock)
{
    // A measured set carries every direction, so each turn below changes some loudspeakers' pairs.
    ASSERT_TRUE (processor.chooseSofa (sofaFile ("LISTEN_1002_IRC_1002_C_HRIR.sofa")));
    ASSERT_TRUE (processor.sofaStatus().trackingNote.empty());
    render (512, 2);

    for (int step = 0; step < 48; ++step)
    {
        const float turn = static_cast<float> (step) / 47.0f;
        if (step < 32)
        {
            setParameterRealtime (processor, VellicorAudioProcessor::yawParameter, turn);
            setParameterRealtime (processor, VellicorAudioProcessor::pitchParameter, 0.5f + 0.3f * std::sin (6.0f * turn));
            setParameterRealtime (processor, VellicorAudioProcessor::rollParameter, 1.0f - turn);
        }
        else
        {
            // A tracker takes over, as the receiving thread would hand it over.
            processor.headTrackerFeed.yaw = -180.0f + 360.0f * turn;
            processor.headTrackerFeed.pitch = 10.0f * std::cos (9.0f * turn);
            processor.headTrackerFeed.roll = 0.0f;
            processor.headTrackerFeed.active = true;
        }
        // Blocks shorter and longer than a frame, so that pair changes fall inside and across blocks.
        EXPECT_GT (render (step % 3 == 0 ? 1500 : 200 + step, 1), 0.0f);
    }

    // Turned while the built-in set comes back and the file's set is switched in again.
    processor.hrirType = 0;
    processor.hrirChanged = true;
    render (512, 2);
    processor.hrirType = 1;
    processor.hrirChanged = true;
    setParameterRealtime (processor, VellicorAudioProcessor::yawParameter, 0.1f);
    processor.headTrackerFeed.active = false;
    EXPECT_GT (render (512, 4), 0.0f);
}

// A head tracker sending over UDP while blocks run: the orientation arrives through the feed's atomics and the
// renderer changes pairs with crossfades, all inside the nonblocking scope.
TEST_F (RealtimeProcess, OscTrafficTurnsTheHeadWhileBlocksRun)
{
    ASSERT_TRUE (processor.chooseSofa (sofaFile ("Pulse.sofa")));   // directions all around: pairs change
    processor.enableHeadTrackerReceiver();
    const int port = listenOnAFreePort (processor);
    ASSERT_GT (port, 0) << processor.headTrackerStatus();
    render (512, 2);   // past the latency: every block below carries sound

    OscTraffic tracker (port);
    int orientationsSeen = 0;
    float lastYaw = processor.headOrientation().yaw;
    for (int block = 0; block < 400 && (orientationsSeen < 20 || block < 100); ++block)
    {
        EXPECT_GT (render (256), 0.0f);
        const float yaw = processor.headOrientation().yaw;
        orientationsSeen += yaw != lastYaw ? 1 : 0;
        lastYaw = yaw;
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }
    EXPECT_GE (orientationsSeen, 20) << "the traffic really arrived while the blocks ran";
}

TEST_F (RealtimeProcess, Bypass)
{
    host (1, 2, 48000.0);
    EXPECT_GT (render (512, 2, true), 0.0f);
    host (8, 8, 48000.0);
    render (20000, 1, true);
    render (512, 2);
    render (512, 2, true);
}
