// The built VST3, VST 2 and LV2 plug-ins, loaded through JUCE's own hosting: identity, parameters, latency,
// channel configurations, state and audio equal to the processor run in-process (orvalinth_host_reference).

#include "PluginHost.h"

#include <gtest/gtest.h>

namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffectx.h>
}

using namespace PluginHost;
using namespace TestSignals;

namespace
{
    // Every hosted instance here is created at this rate, and the reference program gets the same
    // value on its command line, so both sides process at one rate.
    constexpr double rate = 44100.0;

    // One format under test with what JUCE's host for it can report. Each flag switches off only
    // the checks that format cannot pass, so the remaining checks still run for it.
    struct Case
    {
        // A reference to the static Format that vst3(), vst2() or lv2() returns, which lives for
        // the whole run.
        const Format& format;
        // False means only the 2-in 2-out layout is declared. The configuration test then checks
        // just that layout, and the processing test skips setBusesLayout and the other channel
        // counts.
        bool offersEveryConfiguration;
        const char* version;          // as JUCE's hosting reports it
        bool carriesParameterTexts;   // LV2 hosts format values themselves
        bool carriesDefaults;         // VST 2 has no default values
        bool keepsParameterOrder;     // JUCE's LV2 host lists parameters by identifier
        bool hostSeesRestoredValues;  // an LV2 host learns only about changes the plug-in announces
    };

    // Fields in order: format, every configuration, version, texts, defaults, parameter order,
    // restored values. LV2 expects an empty version and turns every optional check off.
    const Case vst3Case { vst3(), true, "1.5.0", true, true, true, true };
    const Case vst2Case { vst2(), true, "1.5.0.0", true, false, true, true };
    const Case lv2Case { lv2(), false, "", false, true, false, false };

    // Test names end in the format's name, for example
    // BuiltFormats/HostedPlugin.IdentityParametersAndLatency/VST3.
    std::string formatName (const testing::TestParamInfo<Case>& info) { return info.param.format.name; }
    // GoogleTest finds this through argument-dependent lookup, so a failing case prints as its
    // format name instead of raw bytes.
    void PrintTo (const Case& c, std::ostream* out) { *out << c.format.name; }

    // Every instance starts at 44100 Hz with 512-sample blocks. Tests that play other block sizes
    // call prepareToPlay again before processing.
    std::unique_ptr<juce::AudioPluginInstance> load (const Case& c) { return PluginHost::load (c.format, rate, 512); }

    // Normalised parameter values from 0 to 1, as both AudioProcessorParameter::setValue and the
    // reference program's setParameter take them.
    struct Settings
    {
        float angle, width, gain;
    };

    // The same signal through the processor in the reference program.
    Channels referenceOutput (const Channels& input, int inputs, int outputs, int blockSize, Settings settings)
    {
        // Both files are deleted when they go out of scope. The child program writes the output
        // file by its path.
        juce::TemporaryFile inFile (".raw"), outFile (".raw");
        juce::MemoryBlock data;

        // Channels are written one after another, the layout the reference program reads. With 2
        // channels of 6000 samples, channel 1 starts at float 6000.
        for (const auto& channel : input)
            data.append (channel.data(), channel.size() * sizeof (float));

        if (! inFile.getFile().replaceWithData (data.getData(), data.getSize()))
            return {};

        juce::ChildProcess child;
        // Values are written with nine decimal places. A value such as 0.3f prints as 0.300000012
        // and comes back as the same float after atof and the cast to float.
        const juce::StringArray arguments { ORVALINTH_HOST_REFERENCE,
                                            juce::String (inputs),
                                            juce::String (outputs),
                                            juce::String (rate),
                                            juce::String (blockSize),
                                            juce::String (settings.angle, 9),
                                            juce::String (settings.width, 9),
                                            juce::String (settings.gain, 9),
                                            inFile.getFile().getFullPathName(),
                                            outFile.getFile().getFullPathName() };

        // Waits at most 60 seconds. A timeout or a non-zero exit (2 for wrong usage, 1 for a file
        // it cannot read or write) fails the test and reports the child's output.
        if (! child.start (arguments) || ! child.waitForProcessToFinish (60000) || child.getExitCode() != 0)
        {
            ADD_FAILURE() << "reference program failed: " << child.readAllProcessOutput();
            return {};
        }

        juce::MemoryBlock result;
        outFile.getFile().loadFileAsData (result);
        // Copied from input only for its channel count and lengths; every sample is overwritten
        // below.
        Channels output = input;

        // A short or missing output file gives empty channels, which the callers' size assertions
        // then catch.
        if (result.getSize() != data.getSize())
            return {};

        const auto* samples = static_cast<const float*> (result.getData());

        // Assumes channels of equal length: channel c starts at c times that length, matching how
        // the input was written.
        for (size_t c = 0; c < output.size(); ++c)
            std::copy (samples + c * output[c].size(), samples + (c + 1) * output[c].size(), output[c].begin());

        return output;
    }

    // Sets parameters by name rather than index, because the parameter order differs between
    // formats.
    void setParameters (juce::AudioProcessor& processor, Settings settings)
    {
        const std::pair<const char*, float> values[] { { "Angle", settings.angle }, { "Width", settings.width },
                                                       { "Gain", settings.gain } };

        for (const auto& [name, value] : values)
        {
            if (auto* parameter = parameterNamed (processor, name))
                parameter->setValue (value);
            else
                ADD_FAILURE() << "no parameter " << name;
        }
    }

    // Finds the VST 2 AEffect behind an instance through JUCE's extensions visitor. The pointer
    // stays null unless the instance calls visitVSTClient.
    Vst2::AEffect* effectOf (juce::AudioPluginInstance& instance)
    {
        struct : juce::ExtensionsVisitor
        {
            void visitVSTClient (const VSTClient& client) override { effect = reinterpret_cast<Vst2::AEffect*> (client.getAEffectPtr()); }
            Vst2::AEffect* effect = nullptr;
        } visitor;

        instance.getExtensions (visitor);
        return visitor.effect;
    }

    // Asks the VST 2 plug-in itself, as a host does: 1 accepted, 0 refused.
    bool vst2Accepts (juce::AudioPluginInstance& instance, int inputs, int outputs)
    {
        auto* effect = effectOf (instance);

        if (effect == nullptr)
            return false;

        // A user-defined arrangement with only channel counts set, so the plug-in's answer depends
        // on the counts alone.
        Vst2::VstSpeakerArrangement in {}, out {};
        in.type = out.type = Vst2::kSpeakerArrUserDefined;
        in.numChannels = inputs;
        out.numChannels = outputs;
        // effSetSpeakerArrangement takes the input arrangement in the value argument, cast to an
        // integer, and the output arrangement in the pointer argument.
        return effect->dispatcher (effect, Vst2::effSetSpeakerArrangement, 0, reinterpret_cast<Vst2::VstIntPtr> (&in), &out, 0.0f) == 1;
    }
}

// Empty fixture: each test loads its own instances through load().
class HostedPlugin : public testing::TestWithParam<Case>
{
};

TEST_P (HostedPlugin, IdentityParametersAndLatency)
{
    const auto description = describe (GetParam().format);
    ASSERT_NE (description, nullptr) << "the built plug-in is found";
    EXPECT_EQ (description->name, "Orvalinth");
    EXPECT_EQ (description->descriptiveName.upToFirstOccurrenceOf (" ", false, false), "Orvalinth");
    EXPECT_EQ (description->manufacturerName, "Quillory");
    EXPECT_EQ (description->version, GetParam().version);
    EXPECT_FALSE (description->isInstrument);

    const auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Orvalinth");

    // Ours only: no emulated MIDI controller parameters although the plug-in declares a MIDI input.
    const auto parameters = PluginHost::parameters (*instance);
    // parameters() drops any bypass parameter a format adds, so every format must list exactly
    // these six.
    ASSERT_EQ (parameters.size(), 6);

    struct Expected
    {
        const char* name;
        float value;
        const char* text;
    };

    // Values at load in the plug-in's declared order. Current value and default are expected to be
    // equal, because nothing has been changed yet. Yaw, Pitch and Roll sit at mid-range, 0.5.
    const Expected expected[] { { "Angle", 0.0f, "0\xc2\xb0" }, { "Width", 1.0f, "100 %" }, { "Gain", 0.9f, "0.0 dB" },
                                { "Yaw", 0.5f, "0\xc2\xb0" },  { "Pitch", 0.5f, "0\xc2\xb0" }, { "Roll", 0.5f, "0\xc2\xb0" } };

    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        auto* parameter = parameterNamed (*instance, expected[i].name);
        ASSERT_NE (parameter, nullptr);

        if (GetParam().keepsParameterOrder)
        {
            // The instance found by name must be the i-th listed, so list position matches the
            // declared order.
            EXPECT_EQ (parameters[i], parameter) << "in the plug-in's order";
        }

        EXPECT_NEAR (parameter->getValue(), expected[i].value, 1.0e-6f);

        if (GetParam().carriesDefaults)
        {
            EXPECT_NEAR (parameter->getDefaultValue(), expected[i].value, 1.0e-6f);
        }

        if (GetParam().carriesParameterTexts)
        {
            EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 (expected[i].text)));
        }
    }

    auto* angle = parameterNamed (*instance, "Angle");
    // Setting through the host and reading back within 1e-6 shows the value reached the plug-in
    // unquantised.
    angle->setValue (0.25f);
    EXPECT_NEAR (angle->getValue(), 0.25f, 1.0e-6f);

    if (GetParam().carriesParameterTexts)
    {
        EXPECT_EQ (angle->getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 ("90\xc2\xb0")));
    }

    // VST3 hosts ask for the text of any value (automation lanes) and read typed texts back.
    if (juce::String (GetParam().format.name) == "VST3")
    {
        // Gain text for 0.8, and that same text parsed back to 0.8, checks both directions of the
        // conversion.
        const juce::String minusTen (juce::CharPointer_UTF8 ("\xe2\x88\x92" "10.0 dB"));
        auto* gain = parameterNamed (*instance, "Gain");
        EXPECT_EQ (gain->getText (0.8f, 64), minusTen);
        EXPECT_EQ (parameterNamed (*instance, "Width")->getText (0.45f, 64), "45 %");
        EXPECT_NEAR (gain->getValueForText (minusTen), 0.8f, 1.0e-6f);
        // Angle 0.25 reads as 90, while typed -90 parses to 0.75.
        EXPECT_NEAR (angle->getValueForText ("-90"), 0.75f, 1.0e-6f);
        EXPECT_NEAR (gain->getValue(), 0.9f, 1.0e-6f) << "asking about texts changes no value";
    }

    // Latency is read after prepareToPlay and one block of silence, the state a host is in when it
    // plays.
    instance->prepareToPlay (rate, 512);
    auto silence = Channels (2, std::vector<float> (512, 0.0f));
    processInBlocks (*instance, silence, 512);
    EXPECT_EQ (instance->getLatencySamples(), 536);
    instance->releaseResources();
}

TEST_P (HostedPlugin, OffersTheSixChannelConfigurationsAndRefusesOthers)
{
    const auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);

    struct Configuration
    {
        int inputs, outputs;
        bool offered;
    };

    // Six layouts offered and seven refused, including swapped counts such as 2 in 6 out and 6 in
    // 8 out.
    const Configuration configurations[] {
        { 2, 2, true },  { 1, 2, true },  { 6, 2, true },  { 6, 6, true },  { 8, 2, true },  { 8, 8, true },
        { 2, 6, false }, { 4, 2, false }, { 1, 1, false }, { 8, 6, false }, { 3, 2, false }, { 6, 8, false },
        { 2, 1, false },
    };

    if (! GetParam().offersEveryConfiguration)
    {
        // The LV2 wrapper declares the first configuration only.
        EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
        EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
        EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (2, 2)));
        EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (6, 2)));
        return;
    }

    for (const auto& c : configurations)
    {
        SCOPED_TRACE (std::to_string (c.inputs) + " in, " + std::to_string (c.outputs) + " out");

        // VST 2 is asked directly through its dispatcher; the other formats are asked through the
        // instance's layout check.
        const bool accepted = std::string (GetParam().format.name) == "VST"
                                ? vst2Accepts (*instance, c.inputs, c.outputs)
                                : instance->checkBusesLayoutSupported (layoutOf (c.inputs, c.outputs));
        EXPECT_EQ (accepted, c.offered);
    }
}

TEST_P (HostedPlugin, StateRoundTripReproducesTheValuesAndTheSound)
{
    // The same settings go to the reference program below, so the restored output can be compared
    // with it.
    const Settings settings { 0.3f, 0.6f, 0.95f };
    const auto source = load (GetParam());
    const auto target = load (GetParam());
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    // On stereo tracks (the VST3 plug-in starts as 8 -> 2).
    for (auto* instance : { source.get(), target.get() })
        ASSERT_TRUE (instance->getTotalNumInputChannels() == 2 || instance->setBusesLayout (layoutOf (2, 2)));

    // A host saves a session it has played: the values have reached the plug-in (LV2 hands them over in run()).
    setParameters (*source, settings);
    source->prepareToPlay (rate, 500);
    processInBlocks (*source, noise (2, 500, 1), 500);
    juce::MemoryBlock state;
    source->getStateInformation (state);
    // An empty state chunk fails here, since nothing could be restored from it.
    ASSERT_GT (state.getSize(), 0u);

    // The target never got setParameters, so everything it knows comes from this chunk.
    target->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    if (GetParam().hostSeesRestoredValues)
    {
        for (const auto* name : { "Angle", "Width", "Gain", "Yaw", "Pitch", "Roll" })
            EXPECT_NEAR (parameterNamed (*target, name)->getValue(), parameterNamed (*source, name)->getValue(), 1.0e-6f) << name;
    }

    // The restored plug-in sounds like the processor given the same settings.
    const auto input = noise (2, 6000, 3);
    // A different signal from the one the source played: 6000 samples in 12 blocks of 500.
    target->prepareToPlay (rate, 500);
    const auto restored = processInBlocks (*target, input, 500);
    const auto expected = referenceOutput (input, 2, 2, 500, settings);
    ASSERT_EQ (expected.size(), 2u);
    // Exact equality with no tolerance: the restored plug-in and a freshly prepared processor with
    // the same settings must produce identical samples.
    EXPECT_EQ (restored, expected);
    EXPECT_NE (restored, input) << "the plug-in processed the signal";
}

TEST_P (HostedPlugin, ProcessingMatchesTheProcessorInProcess)
{
    // Shadows the namespace Case inside this test body.
    struct Case
    {
        int inputs, outputs, blockSize;
    };

    // Every format runs stereo at 480 and 64. With 12000 samples, 64-sample and 256-sample blocks
    // leave a short final block of 32 and 224 samples.
    std::vector<Case> cases { { 2, 2, 480 }, { 2, 2, 64 } };

    if (GetParam().offersEveryConfiguration)
        cases.insert (cases.end(), { { 1, 2, 512 }, { 6, 2, 300 }, { 6, 6, 512 }, { 8, 2, 1000 }, { 8, 8, 256 } });

    const Settings settings { 0.3f, 0.6f, 0.95f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.inputs) + " in, " + std::to_string (c.outputs) + " out, blocks of "
                      + std::to_string (c.blockSize));
        // A fresh instance per case, so no state carries over from the previous configuration.
        const auto instance = load (GetParam());
        ASSERT_NE (instance, nullptr);

        if (GetParam().offersEveryConfiguration)
        {
            ASSERT_TRUE (instance->setBusesLayout (layoutOf (c.inputs, c.outputs)));
        }

        setParameters (*instance, settings);
        instance->prepareToPlay (rate, c.blockSize);

        // The buffer holds as many channels as the larger side, 8 for 8 in 2 out, the same shape
        // the reference program uses.
        const auto input = noise (std::max (c.inputs, c.outputs), 12000, 17);
        const auto hosted = processInBlocks (*instance, input, c.blockSize);
        // The same block size, so block boundaries fall at the same samples on both sides.
        const auto expected = referenceOutput (input, c.inputs, c.outputs, c.blockSize, settings);
        ASSERT_EQ (expected.size(), input.size());

        // Only the output channels: what a host does with input-only channels afterwards is its own business.
        for (size_t ch = 0; ch < static_cast<size_t> (c.outputs); ++ch)
        {
            SCOPED_TRACE ("channel " + std::to_string (ch));
            size_t firstDifference = 0;

            // Counts matching samples from the start. It reports the first mismatch instead of
            // dumping 12000 values, and equals the size when all samples match.
            while (firstDifference < expected[ch].size() && hosted[ch][firstDifference] == expected[ch][firstDifference])
                ++firstDifference;

            EXPECT_EQ (firstDifference, expected[ch].size()) << "first differing sample";
        }

        instance->releaseResources();
    }
}

TEST (HostedVst2Plugin, AnswersTheHostsQuestionsDirectly)
{
    const auto instance = load (vst2Case);
    ASSERT_NE (instance, nullptr);
    auto* effect = effectOf (*instance);
    ASSERT_NE (effect, nullptr);

    // Index, value and opt are all zero; only the opcode and the pointer vary.
    auto dispatch = [effect] (int opcode, void* pointer = nullptr)
    {
        return effect->dispatcher (effect, opcode, 0, 0, pointer, 0.0f);
    };

    auto text = [&] (int opcode)
    {
        // Zeroed, so the string stays terminated even if the plug-in writes nothing into it.
        char buffer[256] {};
        dispatch (opcode, buffer);
        return std::string (buffer);
    };

    // Four characters packed into 32 bits, the first one in the top byte.
    EXPECT_EQ (effect->uniqueID, ('Q' << 24) | ('l' << 16) | ('Z' << 8) | 'k');
    EXPECT_EQ (effect->version, 150);
    EXPECT_EQ (dispatch (Vst2::effGetVendorVersion), 0x10500);
    EXPECT_EQ (dispatch (Vst2::effGetPlugCategory), 5) << "spatialiser";
    EXPECT_EQ (text (Vst2::effGetEffectName), "Orvalinth");
    EXPECT_EQ (text (Vst2::effGetProductString), "Orvalinth");
    EXPECT_EQ (text (Vst2::effGetVendorString), "Quillory");
    // Must agree with the latency the hosted instance reports in IdentityParametersAndLatency.
    EXPECT_EQ (effect->initialDelay, 536);
    EXPECT_EQ (effect->numParams, 6);
    EXPECT_EQ (effect->numPrograms, 1);
    EXPECT_NE (effect->flags & Vst2::effFlagsCanReplacing, 0);
    EXPECT_NE (effect->flags & Vst2::effFlagsProgramChunks, 0) << "the state travels as one chunk";
    EXPECT_EQ (effect->flags & Vst2::effFlagsIsSynth, 0);

    struct CanDo
    {
        const char* question;
        bool yes;
    };

    // canDo answers positive for yes. Both 0 and -1 count as no under the comparison below.
    for (const auto& c : { CanDo { "receiveVstEvents", true }, CanDo { "receiveVstMidiEvent", true },
                           CanDo { "sendVstEvents", false }, CanDo { "sendVstMidiEvent", false },
                           CanDo { "receiveVstTimeInfo", true }, CanDo { "conformsToWindowRules", true },
                           CanDo { "bypass", true } })
    {
        SCOPED_TRACE (c.question);
        EXPECT_EQ (dispatch (Vst2::effCanDo, const_cast<char*> (c.question)) > 0, c.yes);
    }
}

// Each TEST_P runs once per format. HostedVst2Plugin stays outside this suite because it applies
// to VST 2 only.
INSTANTIATE_TEST_SUITE_P (BuiltFormats, HostedPlugin, testing::Values (vst3Case, vst2Case, lv2Case), formatName);
