// The processor's actions (the SOFA choice, Clear, layout, bass boost) and what sofaStatus() reports after them;
// and that the processor runs without making any GUI object.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <typeinfo>

using namespace ProcessorHarness;

namespace
{
    const juce::String sofaFolder = juce::String (ORVALINTH_TEST_DATA) + "/sofa/";
}

TEST (ProcessorActions, ChooseSofaReportsTheFileOrWhyItFailed)
{
    struct Case
    {
        const char* what;
        juce::String path;
        bool loads;
        int rate;
        int length;
    };

    for (const auto& c : { Case { "a real set", sofaFolder + "Pulse.sofa", true, 48000, 256 },
                           Case { "missing file", sofaFolder + "no-such-file.sofa", false, 0, 0 },
                           Case { "not an HRIR file", sofaFolder + "testfile.sofa", false, 0, 0 } })
    {
        SCOPED_TRACE (c.what);
        VellicorAudioProcessor processor;
        EXPECT_EQ (processor.chooseSofa (c.path), c.loads);
        EXPECT_TRUE (processor.hrirChanged.exchange (false));

        const auto status = processor.sofaStatus();
        EXPECT_EQ (status.source, HrirSource::sofa);
        EXPECT_EQ (status.path, c.path);
        EXPECT_EQ (status.loaded, c.loads);
        EXPECT_EQ (processor.sofaLoaded.load(), c.loads);
        EXPECT_EQ (status.fileSampleRate, c.rate);
        EXPECT_EQ (status.irLength, c.length);
        EXPECT_EQ (status.failureReason.empty(), c.loads) << status.failureReason;

        // Clear forgets the file whatever became of it.
        processor.clearSofa();
        const auto cleared = processor.sofaStatus();
        EXPECT_EQ (cleared.source, HrirSource::builtIn);
        EXPECT_TRUE (cleared.path.isEmpty());
        EXPECT_FALSE (cleared.loaded);
        EXPECT_EQ (cleared.irLength, 0);
        EXPECT_FALSE (processor.sofaLoaded.load());
        EXPECT_TRUE (processor.hrirChanged.load());
    }
}

TEST (ProcessorActions, LayoutAndBassBoostRaiseWhatTheAudioThreadReads)
{
    VellicorAudioProcessor processor;

    processor.setInputLayout (InputLayout::lrcLfeLsrRsr);
    EXPECT_EQ (processor.inputConfig.load(), InputLayout::lrcLfeLsrRsr);
    EXPECT_TRUE (processor.layoutChanged.exchange (false));
    processor.setInputLayout (InputLayout::lrcLfeLsrRsr);
    EXPECT_FALSE (processor.layoutChanged.load()) << "the same layout again is no change";

    for (int index : { 0, 1, 2, 3, -1, 4 })
    {
        SCOPED_TRACE (index);
        processor.setBassBoost (index);
        EXPECT_EQ (processor.bassBoostIndex.load(), index);
        EXPECT_EQ (processor.bassBoostGain.load(), Parameters::bassBoostAmount (index));
    }
}

TEST (ProcessorHeadless, RunsWithoutMakingAnyGuiObject)
{
    auto processor = make (2, 2);
    processor->chooseSofa (sofaFolder + "Pulse.sofa");
    process (*processor, noise (2, 2048, 5), 512);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor->clearSofa();
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    process (*processor, noise (2, 2048, 6), 512);

    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->createEditor(), nullptr) << "the editor comes with the plug-in's entry point only";

    // Asked last, because asking makes the framework's own: nothing above made one of ours the default.
    EXPECT_EQ (typeid (juce::LookAndFeel::getDefaultLookAndFeel()), typeid (juce::LookAndFeel_V4));
}

// A host restoring states on its own thread while the user drops files and presses Clear on the message thread:
// every status snapshot taken meanwhile (by the test thread, which also plays the audio thread) pairs a path with
// that path's own outcome, and the saved state names only paths that were chosen. Run under ThreadSanitizer by ./test.
TEST (ProcessorActions, ConcurrentStateRestoresDropsAndClearsKeepTheStatusCoherent)
{
    const juce::String pulse = sofaFolder + "Pulse.sofa", missing = sofaFolder + "no-such-file.sofa",
                       notHrir = sofaFolder + "testfile.sofa";
    const juce::String paths[] { pulse, missing, notHrir, "" };
    constexpr int rounds = 2;

    std::vector<juce::MemoryBlock> states;

    for (const auto& path : paths)
        for (int type : { 0, 1 })
        {
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (
                *juce::XmlDocument::parse ("<Root><idxHrirEq>0</idxHrirEq><SofaPresetName>" + path
                                           + "</SofaPresetName><idxHrirType>" + juce::String (type)
                                           + "</idxHrirType></Root>"),
                block);
            states.push_back (block);
        }

    // At the file's rate and without HRIR EQ: loads cost reading the file only, so the threads meet often.
    auto processor = make (2, 2, 48000.0);
    processor->setHrirEq (0);
    std::atomic<int> running { 2 };

    std::thread host ([&]
    {
        for (int i = 0; i < rounds * static_cast<int> (states.size()); ++i)
            processor->setStateInformation (states[static_cast<size_t> (i) % states.size()].getData(),
                                            static_cast<int> (states[static_cast<size_t> (i) % states.size()].getSize()));
        --running;
    });

    std::thread user ([&]
    {
        for (int i = 0; i < rounds * 4; ++i)
        {
            processor->chooseSofa (paths[i % 3]);
            processor->clearSofa();
        }
        --running;
    });

    long snapshots = 0;
    auto block = noise (2, 256, 9);

    while (running.load() > 0)
    {
        block = process (*processor, std::move (block), 256);

        const auto status = processor->sofaStatus();
        ++snapshots;
        SCOPED_TRACE (status.path + " " + status.failureReason);
        ASSERT_TRUE (status.path == pulse || status.path == missing || status.path == notHrir || status.path.isEmpty());
        ASSERT_EQ (status.loaded, status.path == pulse) << "a path with another load's outcome";
        if (status.path.isNotEmpty())
        {
            ASSERT_EQ (status.failureReason.empty(), status.loaded);
        }
        ASSERT_EQ (status.fileSampleRate, status.loaded ? 48000 : 0);

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        const auto document = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
        ASSERT_NE (document, nullptr);
        const auto savedPath = document->getChildElementAllSubText ("SofaPresetName", {});
        ASSERT_TRUE (savedPath == pulse || savedPath == missing || savedPath == notHrir || savedPath.isEmpty()) << savedPath;
    }

    host.join();
    user.join();
    EXPECT_GT (snapshots, 0);

    // Once both are done, the processor's own report and its flag agree.
    const auto status = processor->sofaStatus();
    EXPECT_EQ (status.loaded, processor->sofaLoaded.load());
    EXPECT_EQ (status.loaded, status.path == pulse);
}
