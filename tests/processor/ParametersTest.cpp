// What the host sees: construction values, the three parameters and their texts, programs and channel names.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ProcessorHarness;

namespace
{
using P = VellicorAudioProcessor;

// Records each parameter change the processor reports as (index, value), in call order. Other
// change notices are ignored.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.emplace_back (index, value); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::vector<std::pair<int, float>> changes;
};
} // namespace

// Checks the state of a processor built without the harness, so prepareToPlay has not run. That is
// why inputConfig is still -1 and layoutChannels is 0.
TEST (ProcessorParameters, ConstructionValues)
{
    VellicorAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Orvalinth");
    EXPECT_EQ (processor.getLatencySamples(), 536);
    EXPECT_EQ (processor.inputConfig.load(), -1);
    EXPECT_EQ (processor.layoutChannels.load(), 0);
    EXPECT_EQ (processor.renderedOutputs, 2);
    // The gain default 0.9 maps to exactly 0 dB, so the target starts at unity.
    EXPECT_EQ (processor.gainTarget.load(), 1.0f);
    EXPECT_EQ (processor.gainSmoothed, 1.0f);
    EXPECT_TRUE (processor.guiNeedsUpdate.load());
    EXPECT_FALSE (processor.layoutChanged.load());
    EXPECT_FALSE (processor.hrirChanged.load());
    EXPECT_EQ (processor.hrirType.load(), 0);
    EXPECT_FALSE (processor.sofaLoaded.load());
    EXPECT_TRUE (processor.sofaStatus().path.isEmpty());
    EXPECT_EQ (processor.bassBoostIndex.load(), 0);
    EXPECT_EQ (processor.bassBoostGain.load(), 0.0f);
    EXPECT_EQ (processor.bassBoostSmoothed, 0.0f);
    EXPECT_EQ (processor.bassFilterState[0], 0.0f);
    EXPECT_EQ (processor.bassFilterState[1], 0.0f);
    EXPECT_EQ (processor.idxGUI.load(), 0);
    EXPECT_EQ (processor.lockWidth.load(), 0);
    EXPECT_EQ (processor.renderer.speakerLayoutId, 1);
    EXPECT_EQ (processor.renderer.placement.masterGain, 4.0f);

    // There is a single program, and any index, even one out of range like 5, is named "Default".
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (5), "Default");
    // Channel names are one-based numbers: input 0 is "1" and output 7 is "8".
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

// Checks the name, ID, default value, current value and default text of each of the six
// parameters.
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
    // Angle, width and gain come first and yaw, pitch and roll follow. The orientation defaults of
    // 0.5 show 0 because they are centred ranges.
    ASSERT_EQ (processor.getNumParameters(), 6);

    // The head orientation follows the first three, so hosts' automation of them keeps its indices.
    for (const auto& c : { Case { 0, "Angle", "angle", 0.0f, "0\xc2\xb0" }, Case { 1, "Width", "width", 1.0f, "100 %" },
                           Case { 2, "Gain", "gain", 0.9f, "0.0 dB" }, Case { 3, "Yaw", "yaw", 0.5f, "0\xc2\xb0" },
                           Case { 4, "Pitch", "pitch", 0.5f, "0\xc2\xb0" }, Case { 5, "Roll", "roll", 0.5f, "0\xc2\xb0" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (processor.getParameterName (c.index), c.name);
        EXPECT_EQ (processor.getParameterID (c.index), c.id);
        EXPECT_EQ (processor.getParameterDefaultValue (c.index), c.defaultValue);
        EXPECT_EQ (processor.getParameter (c.index), c.defaultValue);
        EXPECT_EQ (processor.getParameterText (c.index), juce::String (juce::CharPointer_UTF8 (c.defaultText)));
        EXPECT_TRUE (processor.isParameterAutomatable (c.index));
    }

    // Index -1, one past the last (6) and far out (100) all give empty texts and 0.
    for (int index : { -1, 6, 100 })
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (processor.getParameterName (index), "");
        EXPECT_EQ (processor.getParameter (index), 0.0f);
        EXPECT_EQ (processor.getParameterText (index), "");
        EXPECT_EQ (processor.getParameterDefaultValue (index), 0.0f);
    }
}

// setParameter keeps the raw value. The text clamps it: angle shows value × 360, and width shows a
// whole percent. Gain shows (value − 0.9) × 100 dB, so 1.0 shows +10 dB and 0 shows −90 dB.
TEST (ProcessorParameters, SetParameterStoresTheValueAsItComes)
{
    struct Case
    {
        int index;
        float value;
        const char* text;
    };

    // No clamping of the stored value (the renderer clamps for its own use); the text shows what is used.
    for (const auto& c : { Case { 0, 0.25f, "90\xc2\xb0" }, Case { 0, 1.5f, "360\xc2\xb0" }, Case { 1, 0.123456789f, "12 %" },
                           Case { 1, -0.5f, "0 %" }, Case { 2, 1.0f, "+10.0 dB" }, Case { 2, 0.0f, "\xe2\x88\x92" "90.0 dB" } })
    {
        SCOPED_TRACE (std::string (c.text));
        VellicorAudioProcessor processor;
        // The flag is cleared first, so the check below proves setParameter raised it.
        processor.guiNeedsUpdate = false;
        processor.setParameter (c.index, c.value);

        EXPECT_EQ (processor.getParameter (c.index), c.value);
        EXPECT_EQ (processor.getParameterText (c.index), juce::String (juce::CharPointer_UTF8 (c.text)));
        EXPECT_TRUE (processor.guiNeedsUpdate.load());
    }
}

TEST (ProcessorParameters, HostsReadAndTypeTextsInUnits)
{
    // What a host's automation lane shows for any value, and what its text entry makes of a typed text.
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92")), degree (juce::CharPointer_UTF8 ("\xc2\xb0"));
    // A value paired with the text a host's automation lane must show for it. The pairs show
    // rounding to whole degrees (0.12375 × 360 = 44.55 shows 45, and 0.1236 × 360 = 44.496 shows
    // 44). They also show a gain just under 0.9 reading 0.0 dB, NaN gain showing −90 dB, yaw and
    // roll at value × 360 − 180, and pitch at value × 180 − 90, clamped.
    struct Shown
    {
        int index;
        float value;
        juce::String text;
    };
    const Shown shown[] {
        { 0, 0.125f, "45" + degree }, { 0, 0.0f, "0" + degree }, { 0, 1.0f, "360" + degree }, { 0, 0.12375f, "45" + degree }, { 0, 0.1236f, "44" + degree },
        { 1, 0.45f, "45 %" }, { 1, 0.0f, "0 %" }, { 1, 1.0f, "100 %" },
        { 2, 0.8f, minus + "10.0 dB" }, { 2, 0.9f, "0.0 dB" }, { 2, 0.8999999f, "0.0 dB" }, { 2, 0.95f, "+5.0 dB" },
        { 2, 0.0f, minus + "90.0 dB" }, { 2, std::nanf (""), minus + "90.0 dB" },
        { 3, 0.5f, "0" + degree }, { 3, 0.0f, minus + "180" + degree }, { 3, 1.0f, "180" + degree },
        { 3, 210.0f / 360.0f, "30" + degree }, { 3, 0.25f, minus + "90" + degree }, { 3, 1.5f, "180" + degree },
        { 3, std::nanf (""), "0" + degree }, { 4, 0.75f, "45" + degree }, { 4, 0.0f, minus + "90" + degree },
        { 4, -2.0f, minus + "90" + degree }, { 5, 0.375f, minus + "45" + degree },
    };
    // A typed text paired with the value it must set. The pairs show that degrees wrap for angle
    // (450 gives 0.25, but 360 stays 1.0), and that yaw and roll wrap into −180..180 ("-190"
    // becomes 170, giving 350/360). Pitch, width and gain clamp instead. A comma reads as a
    // decimal point: "-3,5" dB gives 0.9 − 0.035 = 0.865.
    struct Typed
    {
        int index;
        juce::String text;
        float value;
    };
    const Typed typed[] {
        { 0, "45" + degree, 0.125f }, { 0, "90", 0.25f }, { 0, minus + "90", 0.75f }, { 0, "-90 deg", 0.75f },
        { 0, "450", 0.25f }, { 0, "360", 1.0f },
        { 1, "45 %", 0.45f }, { 1, " 12.5%", 0.125f }, { 1, "150", 1.0f }, { 1, "-3", 0.0f },
        { 2, minus + "10.0 dB", 0.8f }, { 2, "-10", 0.8f }, { 2, "+5 dB", 0.95f }, { 2, "5", 0.95f }, { 2, "-3,5", 0.865f },
        { 2, "20", 1.0f }, { 2, "-200 dB", 0.0f },
        // Yaw and roll turn round the circle; pitch is held to its range.
        { 3, "30" + degree, 210.0f / 360.0f }, { 3, minus + "90", 0.25f }, { 3, "270", 0.25f }, { 3, "-190", 350.0f / 360.0f },
        { 3, "180", 1.0f }, { 3, "-180", 0.0f }, { 4, "45", 0.75f }, { 4, "-120", 0.0f }, { 4, "100", 1.0f },
        { 5, "-45 deg", 0.375f }, { 5, "540", 1.0f },
    };

    VellicorAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // There must be one parameter object per parameter index, or the index loops below would read
    // past the list.
    ASSERT_EQ (parameters.size(), Parameters::count);
    for (int i = 0; i < Parameters::count; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, processor.getParameterID (i)) << "hosts number parameters by this";
        EXPECT_EQ (withId->getName (64), processor.getParameterName (i));
    }
    for (const auto& c : shown)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (parameters[c.index]->getText (c.value, 64), c.text);
    }
    for (const auto& c : typed)
    {
        SCOPED_TRACE (c.text);
        // The tolerance allows for float rounding in the text-to-value mapping.
        const auto value = parameters[c.index]->getValueForText (c.text);
        EXPECT_NEAR (value, c.value, 1.0e-6f);
        // The text shown for it reads back to a value shown the same way.
        const auto text = parameters[c.index]->getText (value, 64);
        // Round trip: the shown text parses back to a value that shows the same text, even where
        // parsing rounds.
        EXPECT_EQ (parameters[c.index]->getText (parameters[c.index]->getValueForText (text), 64), text);
    }

    // A text without a number keeps the value; no text changes what is stored.
    processor.setParameter (P::gainParameter, 0.7f);
    // getValueForText on a text with no number returns the current value, 0.7, and does not store
    // anything.
    EXPECT_EQ (parameters[P::gainParameter]->getValueForText ("loud"), 0.7f);
    EXPECT_EQ (processor.getParameter (P::gainParameter), 0.7f);

    // The objects are views of the processor's values, both ways, and tell listeners by index.
    HostListener listener;
    // While registered, the listener receives one change per notifying call, in order, with the
    // parameter's index.
    processor.addListener (&listener);
    parameters[P::widthParameter]->setValueNotifyingHost (0.3f);
    EXPECT_EQ (processor.getParameter (P::widthParameter), 0.3f);
    processor.setParameterNotifyingHost (P::angleParameter, 0.5f);
    EXPECT_EQ (parameters[P::angleParameter]->getValue(), 0.5f);
    EXPECT_EQ (parameters[P::angleParameter]->getCurrentValueAsText(), "180" + degree);
    processor.removeListener (&listener);
    ASSERT_EQ (listener.changes.size(), 2u);
    EXPECT_EQ (listener.changes[0], std::make_pair (1, 0.3f));
    EXPECT_EQ (listener.changes[1], std::make_pair (0, 0.5f));
}

// Setting out-of-range indices stores nothing and does not raise guiNeedsUpdate. Every parameter
// keeps its default and the gain target stays at unity.
TEST (ProcessorParameters, OutOfRangeIndicesChangeNothing)
{
    VellicorAudioProcessor processor;
    processor.guiNeedsUpdate = false;

    for (int index : { -1, 6, 1000 })
        processor.setParameter (index, 0.3f);

    EXPECT_FALSE (processor.guiNeedsUpdate.load());
    for (int index = 0; index < Parameters::count; ++index)
        EXPECT_EQ (processor.getParameter (index), Parameters::info[index].defaultValue) << index;
    EXPECT_EQ (processor.gainTarget.load(), 1.0f);
}

TEST (ProcessorParameters, GainTargetFollowsTheDecibelMapping)
{
    struct Case
    {
        float value;
        float expected;
    };

    // The gain is 10^(dB / 20) with dB = (value − 0.9) × 100. For example, 0.5 gives −40 dB, which
    // is 0.01. −0.05 (−95 dB) still follows the formula, while −0.1, NaN and 1e30 give 0.
    for (const auto& c : { Case { 0.9f, 1.0f }, Case { 1.0f, std::pow (10.0f, 0.5f) }, Case { 0.0f, std::pow (10.0f, -4.5f) },
                           Case { 0.5f, 0.01f }, Case { -0.1f, 0.0f }, Case { -0.05f, std::pow (10.0f, -4.75f) },
                           Case { std::nanf (""), 0.0f }, Case { 1.0e30f, 0.0f } })
    {
        SCOPED_TRACE (c.value);
        EXPECT_FLOAT_EQ (Parameters::gainForValue (c.value), c.expected);
    }

    // 0.9 is exactly 0 dB.
    EXPECT_EQ (Parameters::gainForValue (0.9f), 1.0f);
}

// Angle and width reach the renderer's placement at the next block. Angle 0.25 becomes a bearing
// of 0.25 × 360 = 90.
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
    // Angle 2.0 lands on the circle's end, and either 360 or 0 is accepted.
    EXPECT_TRUE (processor->renderer.placement.focusBearing == 360.0f || processor->renderer.placement.focusBearing == 0.0f);
}

TEST (ProcessorParameters, PrepareChoosesStereoAndFlagsTheFilters)
{
    auto processor = make (2, 2, 48000.0, juce::PluginHostType::UnknownHost, false);
    // prepareToPlay is called here directly at 48 kHz with 256-sample blocks.
    processor->prepareToPlay (48000.0, 256);

    EXPECT_EQ (processor->inputConfig.load(), 1);
    EXPECT_EQ (processor->layoutChannels.load(), 2);
    // Prepare raises hrirChanged, and the next block clears it.
    EXPECT_TRUE (processor->hrirChanged.load());
    EXPECT_EQ (processor->getLatencySamples(), 536);

    process (*processor, silence (2, 64), 64);
    EXPECT_FALSE (processor->hrirChanged.load());
}
