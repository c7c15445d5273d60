// The saved state: the document written, the round trip, and every reading rule for damaged or foreign input.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

using namespace ProcessorHarness;

namespace
{
    // The SOFA fixtures sit under the test data folder that the build defines.
    const juce::String sofaFolder = juce::String (ORVALINTH_TEST_DATA) + "/sofa/";

    // Captures the saved state the way a host asks for it.
    juce::MemoryBlock stateOf (VellicorAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Unwraps the binary block back into XML, giving null when the block is not in
    // copyXmlToBinary's format.
    std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
    {
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    }

    // Turns hand-written XML text into the binary form that setStateInformation reads; the text
    // must parse, because the result is dereferenced without a check.
    juce::MemoryBlock wrap (const juce::String& xmlText)
    {
        const auto xml = juce::XmlDocument::parse (xmlText);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    void restore (VellicorAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // Everything the state holds plus the flags and targets that reading it may change.
    juce::String summary (VellicorAudioProcessor& processor)
    {
        // The whole saved document and the runtime values go into one string, so a single
        // EXPECT_EQ compares everything; the three flags appear as digits in the order layout,
        // HRIR, GUI, so 101 means layoutChanged and guiNeedsUpdate are set.
        return documentOf (stateOf (processor))->toString (juce::XmlElement::TextFormat().singleLine())
             + " gainTarget=" + juce::String (processor.gainTarget.load())
             + " bass=" + juce::String (processor.bassBoostGain.load())
             + " sofaLoaded=" + juce::String ((int) processor.sofaLoaded.load())
             + " flags=" + juce::String ((int) processor.layoutChanged.load()) + juce::String ((int) processor.hrirChanged.load())
             + juce::String ((int) processor.guiNeedsUpdate.load());
    }
}

// A fresh processor's document has a bare Root with exactly twenty text-only children in a fixed
// order.
TEST (ProcessorState, ConstructionValuesAreWrittenInOrder)
{
    VellicorAudioProcessor processor;
    const auto document = documentOf (stateOf (processor));
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "Root");
    EXPECT_EQ (document->getNumAttributes(), 0);

    // Values are compared as text, so number formatting is pinned as well: Gain is written as 0.9,
    // and yaw, pitch and roll start at 0.5, which the head orientation test shows is straight
    // ahead.
    const std::pair<const char*, const char*> expected[] { { "Angle", "0" },           { "Width", "1" },
                                                           { "Gain", "0.9" },          { "idxInputConfig", "-1" },
                                                           { "idxBassBoost", "0" },    { "idxGUI", "0" },
                                                           { "SofaPresetName", "" },   { "idxHrirType", "0" },
                                                           { "lockWidth", "0" },       { "idxHrirEq", "1" },
                                                           { "idxLfe", "1" },          { "Yaw", "0.5" },
                                                           { "Pitch", "0.5" },         { "Roll", "0.5" },
                                                           { "oscPort", "9000" },      { "oscNetwork", "0" },
                                                           { "oscInvertYaw", "0" },    { "oscInvertPitch", "0" },
                                                           { "oscInvertRoll", "0" },   { "oscOn", "0" } };
    // Asserted so the loop below never asks for a child that is not there.
    ASSERT_EQ (document->getNumChildElements(), (int) std::size (expected));

    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        const auto* child = document->getChildElement (i);
        SCOPED_TRACE (expected[i].first);
        EXPECT_EQ (child->getTagName(), expected[i].first);
        EXPECT_EQ (child->getAllSubText(), expected[i].second);
        EXPECT_EQ (child->getNumAttributes(), 0);
        // getAllSubText alone would hide a nested element, so every inner node must be text.
        for (const auto* inner : child->getChildIterator())
            EXPECT_TRUE (inner->isTextElement()) << "only text inside";
    }
}

TEST (ProcessorState, RoundTripIntoAFreshProcessor)
{
    struct Case
    {
        const char* what;
        int inputConfig;
        bool expectLayoutFlag;
    };

    // -1 means no layout has been chosen yet: restoring it leaves layoutChanged false, while a
    // chosen index such as 7 sets it.
    for (const auto& c : { Case { "with a chosen layout", 7, true }, Case { "layout not chosen yet", -1, false } })
    {
        SCOPED_TRACE (c.what);
        VellicorAudioProcessor source;
        // Fractions such as 0.123456789 cannot survive the written text exactly, which is why the
        // check below allows a relative error.
        source.setParameter (0, 0.123456789f);
        source.setParameter (1, 0.75f);
        source.setParameter (2, 0.333333333f);
        source.setParameter (3, 0.123f);
        source.setParameter (4, 0.9876543f);
        source.setParameter (5, 0.0f);
        source.inputConfig = c.inputConfig;
        source.bassBoostIndex = 2;
        source.bassBoostGain = 2.0f;
        source.idxGUI = 3;
        // Choosing a SOFA file is what makes the restored hrirType 1 below; the target has to load
        // the file again from the saved path.
        source.chooseSofa (sofaFolder + "Pulse.sofa");
        source.lockWidth = 1;

        VellicorAudioProcessor target;
        // Cleared first, so the later check proves that restoring raised the flag.
        target.guiNeedsUpdate = false;
        restore (target, stateOf (source));

        for (int p = 0; p < Parameters::count; ++p)   // six significant digits
        {
            // The bound is 5e-6 times the value: for 0.123456789 that is about 6.2e-7, and for
            // parameter 5, which is 0.0, it demands an exact match.
            EXPECT_NEAR (target.getParameter (p), source.getParameter (p), 5.0e-6 * std::abs (source.getParameter (p)));
            EXPECT_EQ (target.getParameterText (p), source.getParameterText (p));
        }

        // The gain target is not one of the saved elements; it is worked out again from the
        // restored Gain parameter.
        EXPECT_EQ (target.gainTarget.load(), Parameters::gainForValue (target.getParameter (2)));
        EXPECT_EQ (target.inputConfig.load(), c.inputConfig);
        EXPECT_EQ (target.bassBoostIndex.load(), 2);
        EXPECT_EQ (target.bassBoostGain.load(), 2.0f);
        EXPECT_EQ (target.idxGUI.load(), 3);
        EXPECT_EQ (target.sofaStatus().path, source.sofaStatus().path);
        EXPECT_TRUE (target.sofaLoaded.load());
        EXPECT_GT (target.renderer.sofaIrLength(), 0);
        EXPECT_EQ (target.hrirType.load(), 1);
        EXPECT_EQ (target.lockWidth.load(), 1);

        EXPECT_EQ (target.layoutChanged.load(), c.expectLayoutFlag);
        EXPECT_TRUE (target.hrirChanged.load());
        EXPECT_TRUE (target.guiNeedsUpdate.load());

        // Restoring glides: the applied amounts stay where they were.
        EXPECT_EQ (target.bassBoostSmoothed, 0.0f);
        EXPECT_EQ (target.gainSmoothed, 1.0f);

        // Writing the restored processor gives the same document again.
        EXPECT_EQ (documentOf (stateOf (target))->toString(), documentOf (stateOf (source))->toString());
    }
}

// Element names are matched regardless of letter case, and the root's tag is not checked.
TEST (ProcessorState, ElementNamesAreReadInAnyLetterCaseUnderAnyRoot)
{
    struct Case
    {
        const char* what;
        const char* xml;
    };

    const Case cases[] {
        { "lower case", "<Root><angle>0.5</angle><gain>0.4</gain><idxinputconfig>3</idxinputconfig></Root>" },
        { "upper case", "<Root><ANGLE>0.5</ANGLE><GAIN>0.4</GAIN><IDXINPUTCONFIG>3</IDXINPUTCONFIG></Root>" },
        { "another root name", "<Settings><Angle>0.5</Angle><Gain>0.4</Gain><idxInputConfig>3</idxInputConfig></Settings>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VellicorAudioProcessor processor;
        restore (processor, wrap (c.xml));

        EXPECT_EQ (processor.getParameter (0), 0.5f);
        EXPECT_EQ (processor.getParameter (2), 0.4f);
        // 10^(-50/20) = 3.16227766e-3 as an amplitude ratio.
        EXPECT_NEAR (processor.gainTarget.load(), 3.16227766e-3f, 1.0e-9f);   // -50 dB
        EXPECT_EQ (processor.inputConfig.load(), 3);
        EXPECT_EQ (processor.getParameter (1), 1.0f) << "a missing element keeps its value";
    }
}

// A document holding only Gain must leave every other value as a fresh processor has it, except
// the LFE choice, which takes the rule for states that lack it.
TEST (ProcessorState, OnlyAGainElementChangesOnlyTheGain)
{
    VellicorAudioProcessor expected;
    expected.setParameter (2, 0.4f);
    expected.setLfeMode (LfeMonitor::rear);   // a state without the LFE choice was saved before it existed
    // Set to match, because restoring raises it in the processor under test.
    expected.guiNeedsUpdate = true;

    VellicorAudioProcessor processor;
    processor.guiNeedsUpdate = false;
    restore (processor, wrap ("<Root><Gain>0.4</Gain></Root>"));

    EXPECT_EQ (summary (processor), summary (expected));
    // Checked separately so that a failure names the flag instead of showing a long string
    // mismatch.
    EXPECT_TRUE (processor.guiNeedsUpdate.load());
}

// Each case restores a document with a single element and checks what was read, covering
// fractions, junk text, padding and numbers out of range.
TEST (ProcessorState, DamagedNumbersAreReadAsTheRulesSay)
{
    struct Case
    {
        const char* element;
        const char* text;
        std::function<void (VellicorAudioProcessor&)> check;
    };

    // Integers keep only the whole part (2.7 gives 2, 1.9 gives 1), text with no number reads as
    // 0, leading spaces and a plus sign are accepted, trailing junk is ignored, and values beyond
    // int range saturate to INT_MAX or INT_MIN. idxBassBoost sets both the index and its gain: 2
    // gives 2.0, 3 gives 4.0, and 5 is kept as the index but gives 0. An unknown idxHrirEq gives
    // the default of 1, an unknown idxLfe gives 0, and an empty Gain reads as 10^-4.5.
    const Case cases[] {
        { "idxInputConfig", "2.7", [] (auto& p) { EXPECT_EQ (p.inputConfig.load(), 2); EXPECT_TRUE (p.layoutChanged.load()); } },
        { "idxInputConfig", "-1", [] (auto& p) { EXPECT_EQ (p.inputConfig.load(), -1); EXPECT_FALSE (p.layoutChanged.load()); } },
        { "idxInputConfig", "abc", [] (auto& p) { EXPECT_EQ (p.inputConfig.load(), 0); EXPECT_TRUE (p.layoutChanged.load()); } },
        { "idxInputConfig", "1e30", [] (auto& p) { EXPECT_EQ (p.inputConfig.load(), INT_MAX); } },
        { "idxInputConfig", "-1e30", [] (auto& p) { EXPECT_EQ (p.inputConfig.load(), INT_MIN); } },
        { "idxHrirType", "1.9", [] (auto& p) { EXPECT_EQ (p.hrirType.load(), 1); EXPECT_TRUE (p.hrirChanged.load()); } },
        { "idxHrirType", "junk", [] (auto& p) { EXPECT_EQ (p.hrirType.load(), 0); EXPECT_TRUE (p.hrirChanged.load()); } },
        { "idxHrirType", "99999999999999999999", [] (auto& p) { EXPECT_EQ (p.hrirType.load(), INT_MAX); } },
        { "idxHrirType", "-99999999999999999999", [] (auto& p) { EXPECT_EQ (p.hrirType.load(), INT_MIN); } },
        { "idxBassBoost", "3", [] (auto& p) { EXPECT_EQ (p.bassBoostIndex.load(), 3); EXPECT_EQ (p.bassBoostGain.load(), 4.0f); } },
        { "idxBassBoost", "2.9", [] (auto& p) { EXPECT_EQ (p.bassBoostIndex.load(), 2); EXPECT_EQ (p.bassBoostGain.load(), 2.0f); } },
        { "idxBassBoost", "5", [] (auto& p) { EXPECT_EQ (p.bassBoostIndex.load(), 5); EXPECT_EQ (p.bassBoostGain.load(), 0.0f); } },
        { "idxGUI", "  4", [] (auto& p) { EXPECT_EQ (p.idxGUI.load(), 4); } },
        { "idxGUI", "7.5", [] (auto& p) { EXPECT_EQ (p.idxGUI.load(), 7); } },
        { "lockWidth", "1abc", [] (auto& p) { EXPECT_EQ (p.lockWidth.load(), 1); } },
        { "idxHrirEq", "0", [] (auto& p) { EXPECT_EQ (p.hrirEq.load(), 0); EXPECT_EQ (p.renderer.hrirSet.sofaEq(), 0); } },
        { "idxHrirEq", "0.7", [] (auto& p) { EXPECT_EQ (p.hrirEq.load(), 0); } },
        { "idxHrirEq", "7", [] (auto& p) { EXPECT_EQ (p.hrirEq.load(), 1) << "unknown numbers are the default"; } },
        { "idxHrirEq", "junk", [] (auto& p) { EXPECT_EQ (p.hrirEq.load(), 0); } },
        { "idxLfe", "2", [] (auto& p) { EXPECT_EQ (p.lfeMode.load(), 2); EXPECT_EQ (p.renderer.lfeMonitor.mode(), 2); } },
        { "idxLfe", "1.6", [] (auto& p) { EXPECT_EQ (p.lfeMode.load(), 1); EXPECT_EQ (p.renderer.lfeMonitor.mode(), 1); } },
        { "idxLfe", "9", [] (auto& p) { EXPECT_EQ (p.lfeMode.load(), 0) << "unknown numbers are the rear source"; } },
        { "lockWidth", "+2", [] (auto& p) { EXPECT_EQ (p.lockWidth.load(), 2); } },
        { "Angle", "nonsense", [] (auto& p) { EXPECT_EQ (p.getParameter (0), 0.0f); } },
        { "Width", "  0.5xyz", [] (auto& p) { EXPECT_EQ (p.getParameter (1), 0.5f); } },
        { "Gain", "", [] (auto& p) { EXPECT_FLOAT_EQ (p.gainTarget.load(), std::pow (10.0f, -4.5f)); } },
        { "Gain", "1e30", [] (auto& p) { EXPECT_EQ (p.gainTarget.load(), 0.0f) << "no infinite gain"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.element) + " = \"" + c.text + "\"");
        VellicorAudioProcessor processor;
        // Builds documents such as <Root><idxGUI>  4</idxGUI></Root>.
        restore (processor, wrap (juce::String ("<Root><") + c.element + ">" + c.text + "</" + c.element + "></Root>"));
        c.check (processor);
    }
}

// A state saved before HRIR EQ existed has nine elements: it loads with the default, Diffuse-field, even into an
// instance set to Off; the state's own choice is in force before its SOFA file is prepared.
TEST (ProcessorState, HrirEqIsReadBeforeTheSofaFileAndDefaultsToDiffuseField)
{
    VellicorAudioProcessor processor;
    // Set to Off first, so that reading the old state visibly switches it back to 1.
    processor.setHrirEq (0);
    restore (processor, wrap ("<Root><Gain>0.5</Gain></Root>"));
    EXPECT_EQ (processor.hrirEq.load(), 1);
    EXPECT_EQ (processor.renderer.hrirSet.sofaEq(), 1);

    // The EQ element comes after the path here, so applying elements strictly in order would
    // prepare the file with the old EQ; the sofaEq of 0 below shows the EQ was taken first.
    restore (processor, wrap ("<Root><SofaPresetName>" + sofaFolder + "Pulse.sofa</SofaPresetName><idxHrirType>1"
                              "</idxHrirType><idxHrirEq>0</idxHrirEq></Root>"));
    EXPECT_TRUE (processor.sofaStatus().loaded);
    EXPECT_EQ (processor.renderer.hrirSet.sofaEq(), 0);
    EXPECT_EQ (processor.hrirEq.load(), 0);
}

// New instances monitor the LFE; a state saved before the choice existed keeps the rear source it was made with,
// and a state with the element round-trips it.
TEST (ProcessorState, LfeChoiceRoundTripsAndOldStatesKeepTheRearSource)
{
    VellicorAudioProcessor fresh;
    EXPECT_EQ (fresh.lfeMode.load(), (int) LfeMonitor::monitor);
    EXPECT_EQ (fresh.renderer.lfeMonitor.mode(), (int) LfeMonitor::monitor);

    restore (fresh, wrap ("<Root><Gain>0.5</Gain></Root>"));
    EXPECT_EQ (fresh.lfeMode.load(), (int) LfeMonitor::rear);
    EXPECT_EQ (fresh.renderer.lfeMonitor.mode(), (int) LfeMonitor::rear);

    for (const int mode : { (int) LfeMonitor::rear, (int) LfeMonitor::monitor, (int) LfeMonitor::off })
    {
        VellicorAudioProcessor source;
        source.setLfeMode (mode);
        VellicorAudioProcessor target;
        // The target starts on a mode different from the source (monitor when the source is off,
        // otherwise off), so a restore that did nothing would fail.
        target.setLfeMode (mode == LfeMonitor::off ? LfeMonitor::monitor : LfeMonitor::off);
        restore (target, stateOf (source));
        EXPECT_EQ (target.lfeMode.load(), mode);
        EXPECT_EQ (target.renderer.lfeMonitor.mode(), mode);
    }
}

// Yaw, pitch and roll are set through their display degrees and must come back within a thousandth
// of a degree after passing through text.
TEST (ProcessorState, HeadOrientationRoundTripsAndOldStatesLookStraightAhead)
{
    VellicorAudioProcessor source;
    source.setParameter (VellicorAudioProcessor::yawParameter, Parameters::fromDisplay (Parameters::yaw, -30.0));
    source.setParameter (VellicorAudioProcessor::pitchParameter, Parameters::fromDisplay (Parameters::pitch, 10.0));
    source.setParameter (VellicorAudioProcessor::rollParameter, Parameters::fromDisplay (Parameters::roll, 5.0));
    VellicorAudioProcessor target;
    restore (target, stateOf (source));
    EXPECT_NEAR (target.headOrientation().yaw, -30.0f, 1.0e-3f);
    EXPECT_NEAR (target.headOrientation().pitch, 10.0f, 1.0e-3f);
    EXPECT_NEAR (target.headOrientation().roll, 5.0f, 1.0e-3f);

    // A project saved before head tracking existed has none of the three: it listens straight ahead again.
    restore (target, wrap ("<Root><Gain>0.5</Gain></Root>"));
    // Each axis goes back to 0.5, the value a fresh processor writes.
    for (const int index : { VellicorAudioProcessor::yawParameter, VellicorAudioProcessor::pitchParameter, VellicorAudioProcessor::rollParameter })
        EXPECT_EQ (target.getParameter (index), 0.5f) << index;
    EXPECT_TRUE (target.headOrientation().isZero());
}

// The OSC head tracker's settings round-trip; a state without them turns the tracker off with the defaults, and a
// damaged port is the default port.
TEST (ProcessorState, HeadTrackerSettingsRoundTripAndDefault)
{
    // Every field differs from what a fresh processor writes (port 9000, everything off), so the
    // round trip is checked for each one.
    HeadTrackerSettings chosen;
    chosen.on = true;
    chosen.port = 9123;
    chosen.acceptFromNetwork = true;
    chosen.inverts = { true, false, true };

    VellicorAudioProcessor source;
    source.setHeadTrackerSettings (chosen);
    VellicorAudioProcessor target;
    restore (target, stateOf (source));
    EXPECT_TRUE (target.headTrackerSettings() == chosen);
    EXPECT_EQ (target.headTrackerStatus(), "Off") << "no socket where the receiver is not enabled";

    restore (target, wrap ("<Root><Gain>0.5</Gain></Root>"));
    EXPECT_TRUE (target.headTrackerSettings() == HeadTrackerSettings {});

    // Zero, ports above 65535, negative ports and text all fall back to the default port, while
    // the oscOn in the same document is still applied.
    for (const char* port : { "0", "65536", "-9000", "junk" })
    {
        SCOPED_TRACE (port);
        restore (target, wrap (juce::String ("<Root><oscPort>") + port + "</oscPort><oscOn>1</oscOn></Root>"));
        EXPECT_EQ (target.headTrackerSettings().port, HeadTrackerSettings::defaultPort);
        EXPECT_TRUE (target.headTrackerSettings().on);
    }
}

// Elements are applied in document order, so the second Gain wins; Mystery is skipped; idxGUI's
// number inside <b> is still read through its sub-text.
TEST (ProcessorState, RepeatedElementsApplyInOrderAndUnknownOnesAreSkipped)
{
    VellicorAudioProcessor processor;
    restore (processor, wrap ("<Root><Gain>0.4</Gain><Mystery>1</Mystery><idxGUI><b>2</b></idxGUI><Gain>0.5</Gain></Root>"));

    EXPECT_EQ (processor.getParameter (2), 0.5f);
    EXPECT_EQ (processor.idxGUI.load(), 2) << "all of the element's text counts";
}

// Whether or not the SOFA file loads, hrirType 1 and the path are kept; when loading fails, the
// rendering must match an untouched processor bit for bit.
TEST (ProcessorState, MissingSofaFileWithTypeOneRendersWithTheDefaultSet)
{
    const auto input = noise (2, 8192, 29);
    auto defaults = make (2, 2);
    // The reference rendering comes from an untouched processor built the same way and run in the
    // same 512-sample blocks.
    const auto expected = process (*defaults, input, 512);

    struct Case
    {
        const char* what;
        juce::String path;
        bool loads;
    };

    // Three paths that cannot give an HRIR set (a file that is absent, no path at all, and a file
    // that exists but is refused) against one that loads.
    for (const auto& c : { Case { "missing file", sofaFolder + "no-such-file.sofa", false },
                           Case { "empty path", "", false },
                           Case { "not an HRIR file", sofaFolder + "testfile.sofa", false },
                           Case { "a real set", sofaFolder + "Pulse.sofa", true } })
    {
        SCOPED_TRACE (c.what);
        auto processor = make (2, 2);
        restore (*processor, wrap ("<Root><SofaPresetName>" + c.path + "</SofaPresetName><idxHrirType>1</idxHrirType></Root>"));

        EXPECT_EQ (processor->sofaLoaded.load(), c.loads);
        EXPECT_EQ (processor->sofaStatus().path, c.path) << "the path is kept for the drop zone's report";
        EXPECT_EQ (processor->hrirType.load(), 1);

        const auto output = process (*processor, input, 512);

        const float difference = maxDifference (output, expected, 2);

        if (c.loads)
        {
            // Loaded responses must change the sound by a clear margin, not by rounding noise.
            EXPECT_GT (difference, 1.0e-3f) << "the file's responses are used";
        }
        else
        {
            // An exact zero: falling back must leave no trace of the failed load in the audio.
            EXPECT_EQ (difference, 0.0f) << "the default set is used";
        }
    }
}

// No unreadable block may change the summary; guiNeedsUpdate is cleared first, so even raising
// that flag would show up.
TEST (ProcessorState, UnreadableBlocksChangeNothing)
{
    auto magicWithBrokenXml = []
    {
        juce::MemoryOutputStream out;
        const juce::String text ("no element here");
        // Writes an int, then the text's UTF-8 byte count, then the text, giving a block with the
        // wrapping's shape but no element inside.
        out.writeInt (0x21324356);
        out.writeInt (text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return out.getMemoryBlock();
    };

    auto randomBytes = []
    {
        // 300 bytes from a fixed seed, so this case is the same on every run.
        juce::MemoryBlock block (300);
        juce::Random random (41);
        random.fillBitsRandomly (block.getData(), block.getSize());
        return block;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };

    const Case cases[] {
        { "empty block", juce::MemoryBlock() },
        { "a few bytes", juce::MemoryBlock ("abc", 3) },
        { "plain XML without the wrapping", juce::MemoryBlock ("<Root><Gain>0.1</Gain></Root>", 29) },
        { "the wrapping around text that is no XML", magicWithBrokenXml() },
        { "random bytes", randomBytes() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VellicorAudioProcessor processor;
        processor.guiNeedsUpdate = false;
        const auto before = summary (processor);
        restore (processor, c.block);
        EXPECT_EQ (summary (processor), before);
    }

    VellicorAudioProcessor processor;
    processor.guiNeedsUpdate = false;
    // A null pointer with a nonzero size must be ignored, leaving the flag down.
    processor.setStateInformation (nullptr, 64);
    EXPECT_FALSE (processor.guiNeedsUpdate.load());
}
