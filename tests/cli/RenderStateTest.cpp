// --state and --save-state: the plug-in's own state bytes in and out, and the order of options around --state.

#include "processor/PluginProcessor.h"
#include "support/CliFixture.h"

namespace
{
using RenderState = CliFixture;

std::unique_ptr<juce::XmlElement> stateXml (const std::string& path)
{
    juce::MemoryBlock bytes;
    if (! juce::File (path).loadFileAsData (bytes))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
}

juce::String childText (const juce::XmlElement& xml, const char* name)
{
    auto* child = xml.getChildByName (name);
    return child != nullptr ? child->getAllSubText() : juce::String ("(missing)");
}

// A state as the plug-in saves it after the user set everything away from the defaults.
std::string writeState (const std::string& path, const std::string& sofaPath = {})
{
    VellicorAudioProcessor processor;
    processor.setParameter (0, 0.25f);
    processor.setParameter (1, 0.5f);
    processor.setParameter (2, 0.8f);
    processor.setBassBoost (2);
    processor.setInputLayout (2);
    processor.idxGUI = 3;
    processor.lockWidth = 1;
    if (! sofaPath.empty())
    {
        processor.chooseSofa (sofaPath);
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_TRUE (juce::File (path).replaceWithData (state.getData(), state.getSize()));
    return path;
}

// The saved state comes back byte for byte, and it sounds like the same settings given as options.
TEST_F (RenderState, StateRoundTripsAndSoundsLikeTheOptions)
{
    const auto in = input ("in51.wav", noise (6, 6000, 11));
    const auto state = writeState (file ("state.bin"));
    const auto saved = file ("saved.bin");

    const auto fromState = renderToFile ({ "--state", state, "--save-state", saved, in }, file ("fromState.wav"));
    const auto original = stateXml (state), roundTripped = stateXml (saved);
    ASSERT_NE (original, nullptr);
    ASSERT_NE (roundTripped, nullptr);
    EXPECT_EQ (roundTripped->toString(), original->toString());

    const auto fromOptions = renderToFile (
        { "--angle", "90", "--width", "50", "--gain", "-10", "--bass", "+6", "--layout", "2", in }, file ("fromOptions.wav"));
    ASSERT_TRUE (fromState.ok && fromOptions.ok);
    EXPECT_EQ (maxDifference (fromState.samples, fromOptions.samples), 0.0f);
    EXPECT_GT (fromState.samples.getMagnitude (0, fromState.samples.getNumSamples()), 0.01f);
}

// Options before --state are overridden by it, options after it override it; the saved state holds the
// layout the processor chose for the file when none was given.
TEST_F (RenderState, OptionsAfterTheStateOverrideIt)
{
    const auto in = input ("stereo.wav", noise (2, 3000, 12));
    const auto state = writeState (file ("state.bin"));
    const auto saved = file ("saved.bin");

    const auto run = render ({ "--angle", "180", "--layout", "Mono", "--state", state, "--width", "20", "--bass", "off",
                               "--save-state", saved, in, file ("out.wav") });
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    const auto xml = stateXml (saved);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (childText (*xml, "Angle"), "0.25");
    EXPECT_EQ (childText (*xml, "Width"), "0.2");
    EXPECT_EQ (childText (*xml, "Gain"), "0.8");
    EXPECT_EQ (childText (*xml, "idxBassBoost"), "0");
    EXPECT_EQ (childText (*xml, "idxInputConfig"), "1"); // the state's 6-channel layout is replaced for 2 channels

    const auto fresh = file ("fresh.bin");
    ASSERT_EQ (render ({ "--save-state", fresh, in, file ("out2.wav") }).exitStatus, 0);
    const auto freshXml = stateXml (fresh);
    ASSERT_NE (freshXml, nullptr);
    EXPECT_EQ (childText (*freshXml, "idxInputConfig"), "1");
    EXPECT_EQ (childText (*freshXml, "Gain"), "0.9");
}

// A state's SOFA file is loaded like the plug-in loads it; when it is gone, the plug-in's fallback is kept and
// the command says so.
TEST_F (RenderState, StateNamesASofaFile)
{
    const auto in = input ("in.wav", noise (2, 3000, 13));
    const std::string pulse = std::string (ORVALINTH_TEST_DATA) + "/sofa/Pulse.sofa";

    auto run = render ({ "--state", writeState (file ("withSofa.bin"), pulse), in, file ("a.wav") });
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    EXPECT_EQ (run.out.rfind ("SOFA loaded: " + pulse + ", ", 0), 0u) << run.out;

    const auto gone = file ("gone.sofa");
    juce::File (pulse).copyFileTo (juce::File (gone));
    const auto state = writeState (file ("goneSofa.bin"), gone);
    juce::File (gone).deleteFile();
    run = render ({ "--state", state, in, file ("b.wav") });
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    EXPECT_NE (run.err.find ("warning: the SOFA file of state"), std::string::npos) << run.err;
    EXPECT_EQ (run.out.find ("SOFA loaded"), std::string::npos) << run.out;

    // The fallback is the built-in set, exactly as the plug-in renders it.
    ReferenceSettings settings;
    settings.angle = 0.25f;
    settings.width = 0.5f;
    settings.gain = 0.8f;
    settings.bass = 2;
    settings.layout = 1; // the state's layout 2 needs six channels; a stereo file gets stereo
    const auto out = readAudio (file ("b.wav"));
    EXPECT_EQ (maxDifference (out.samples, referenceRender (noise (2, 3000, 13), 48000.0, settings, false)), 0.0f);
}
} // namespace
