// What the host sees: construction values, the three parameters and their texts, programs and channel names.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ProcessorHarness;

TEST (ProcessorParameters, ConstructionValues)
{
    VellicorAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Orvalinth");
    EXPECT_EQ (processor.getLatencySamples(), 536);
    EXPECT_EQ (processor.inputConfig.load(), -1);
    EXPECT_EQ (processor.layoutChannels.load(), 0);
    EXPECT_EQ (processor.renderedOutputs, 2);
    EXPECT_EQ (processor.gainTarget.load(), 1.0f);
    EXPECT_EQ (processor.gainSmoothed, 1.0f);
    EXPECT_TRUE (processor.guiNeedsUpdate.load());
    EXPECT_FALSE (processor.layoutChanged.load());
    EXPECT_FALSE (processor.hrirChanged.load());
    EXPECT_EQ (processor.hrirType.load(), 0);
    EXPECT_FALSE (processor.sofaLoaded.load());
    EXPECT_TRUE (processor.sofaPath.isEmpty());
    EXPECT_EQ (processor.bassBoostIndex.load(), 0);
    EXPECT_EQ (processor.bassBoostGain.load(), 0.0f);
    EXPECT_EQ (processor.bassBoostSmoothed, 0.0f);
    EXPECT_EQ (processor.bassFilterState[0], 0.0f);
    EXPECT_EQ (processor.bassFilterState[1], 0.0f);
    EXPECT_EQ (processor.idxGUI.load(), 0);
    EXPECT_EQ (processor.lockWidth.load(), 0);
    EXPECT_EQ (processor.renderer.speakerLayoutId, 1);
    EXPECT_EQ (processor.renderer.placement.masterGain, 4.0f);

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (5), "Default");
    EXPECT_EQ (processor.getInputChannelName (0), "1");
    EXPECT_EQ (processor.getOutputChannelName (7), "8");
    EXPECT_TRUE (processor.isInputChannelStereoPair (3));
    EXPECT_TRUE (processor.isOutputChannelStereoPair (0));
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.silenceInProducesSilenceOut());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
}

TEST (ProcessorParameters, NamesTextsAndDefaults)
{
    struct Case
    {
        int index;
        const char* name;
        const char* id;
        float defaultValue;
        const char* defaultText;
    };

    VellicorAudioProcessor processor;
    ASSERT_EQ (processor.getNumParameters(), 3);

    for (const auto& c : { Case { 0, "Angle", "angle", 0.0f, "0" }, Case { 1, "Width", "width", 1.0f, "1" },
                           Case { 2, "Gain", "gain", 0.9f, "0.9" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (processor.getParameterName (c.index), c.name);
        EXPECT_EQ (processor.getParameterID (c.index), c.id);
        EXPECT_EQ (processor.getParameterDefaultValue (c.index), c.defaultValue);
        EXPECT_EQ (processor.getParameter (c.index), c.defaultValue);
        EXPECT_EQ (processor.getParameterText (c.index), c.defaultText);
        EXPECT_TRUE (processor.isParameterAutomatable (c.index));
    }

    for (int index : { -1, 3, 100 })
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (processor.getParameterName (index), "");
        EXPECT_EQ (processor.getParameter (index), 0.0f);
        EXPECT_EQ (processor.getParameterText (index), "");
        EXPECT_EQ (processor.getParameterDefaultValue (index), 0.0f);
    }
}

TEST (ProcessorParameters, SetParameterStoresTheValueAsItComes)
{
    struct Case
    {
        int index;
        float value;
        const char* text;
    };

    // Six significant digits; no clamping of the stored value (the renderer clamps for its own use).
    for (const auto& c : { Case { 0, 0.25f, "0.25" }, Case { 0, 1.5f, "1.5" }, Case { 1, 0.123456789f, "0.123457" },
                           Case { 1, -0.5f, "-0.5" }, Case { 2, 1.0f, "1" }, Case { 2, 0.0f, "0" } })
    {
        SCOPED_TRACE (std::string (c.text));
        VellicorAudioProcessor processor;
        processor.guiNeedsUpdate = false;
        processor.setParameter (c.index, c.value);

        EXPECT_EQ (processor.getParameter (c.index), c.value);
        EXPECT_EQ (processor.getParameterText (c.index), c.text);
        EXPECT_TRUE (processor.guiNeedsUpdate.load());
    }
}

TEST (ProcessorParameters, OutOfRangeIndicesChangeNothing)
{
    VellicorAudioProcessor processor;
    processor.guiNeedsUpdate = false;

    for (int index : { -1, 3, 1000 })
        processor.setParameter (index, 0.3f);

    EXPECT_FALSE (processor.guiNeedsUpdate.load());
    EXPECT_EQ (processor.getParameter (0), 0.0f);
    EXPECT_EQ (processor.getParameter (1), 1.0f);
    EXPECT_EQ (processor.getParameter (2), 0.9f);
    EXPECT_EQ (processor.gainTarget.load(), 1.0f);
}

TEST (ProcessorParameters, GainTargetFollowsTheDecibelMapping)
{
    struct Case
    {
        float value;
        float expected;
    };

    for (const auto& c : { Case { 0.9f, 1.0f }, Case { 1.0f, std::pow (10.0f, 0.5f) }, Case { 0.0f, std::pow (10.0f, -4.5f) },
                           Case { 0.5f, 0.01f }, Case { -0.1f, 0.0f }, Case { -0.05f, std::pow (10.0f, -4.75f) },
                           Case { std::nanf (""), 0.0f }, Case { 1.0e30f, 0.0f } })
    {
        SCOPED_TRACE (c.value);
        EXPECT_FLOAT_EQ (VellicorAudioProcessor::gainForParameter (c.value), c.expected);
    }

    // 0.9 is exactly 0 dB.
    EXPECT_EQ (VellicorAudioProcessor::gainForParameter (0.9f), 1.0f);
}

TEST (ProcessorParameters, AngleAndWidthReachTheRendererAtTheNextBlock)
{
    auto processor = make (2, 2);
    processor->setParameter (VellicorAudioProcessor::angleParameter, 0.25f);
    processor->setParameter (VellicorAudioProcessor::widthParameter, 0.5f);
    process (*processor, silence (2, 64), 64);

    EXPECT_EQ (processor->renderer.placement.focusBearing, 90.0f);
    EXPECT_EQ (processor->renderer.placement.width, 0.5f);

    // Out-of-range values are stored as they come and clamped by the renderer.
    processor->setParameter (VellicorAudioProcessor::angleParameter, 2.0f);
    processor->setParameter (VellicorAudioProcessor::widthParameter, -1.0f);
    process (*processor, silence (2, 64), 64);

    EXPECT_EQ (processor->getParameter (0), 2.0f);
    EXPECT_EQ (processor->renderer.placement.width, 0.0f);
    EXPECT_TRUE (processor->renderer.placement.focusBearing == 360.0f || processor->renderer.placement.focusBearing == 0.0f);
}

TEST (ProcessorParameters, PrepareChoosesStereoAndFlagsTheFilters)
{
    auto processor = make (2, 2, 48000.0, juce::PluginHostType::UnknownHost, false);
    processor->prepareToPlay (48000.0, 256);

    EXPECT_EQ (processor->inputConfig.load(), 1);
    EXPECT_EQ (processor->layoutChannels.load(), 2);
    EXPECT_TRUE (processor->hrirChanged.load());
    EXPECT_EQ (processor->getLatencySamples(), 536);

    process (*processor, silence (2, 64), 64);
    EXPECT_FALSE (processor->hrirChanged.load());
}
