// The processor's actions (the SOFA choice, Clear, layout, bass boost) and what sofaStatus() reports after them;
// and that the processor runs without making any GUI object.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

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
