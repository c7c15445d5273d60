// What the command writes: the processor's ear signals for every layout, alignment, block-size invariance,
// file formats and the SOFA report.

#include "processor/InputLayout.h"
#include "support/CliFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace
{
constexpr double rate = 48000.0;
constexpr int latency = 536;

float energy (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    float sum = 0.0f;
    for (int i = start; i < std::min (start + length, b.getNumSamples()); ++i)
        sum += b.getSample (channel, i) * b.getSample (channel, i);
    return sum;
}

// First sample above 1 % of the channel's peak.
int onset (const juce::AudioBuffer<float>& b, int channel)
{
    const float threshold = 0.01f * b.getMagnitude (channel, 0, b.getNumSamples());
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > threshold)
            return i;
    return -1;
}

std::vector<std::string> rolesOf (int layout)
{
    std::istringstream names (layout == InputLayout::mono ? "C" : layout == InputLayout::stereo ? "L R" : InputLayout::names[layout]);
    std::vector<std::string> roles;
    for (std::string role; names >> role;)
        roles.push_back (role);
    return roles;
}

// ---------------------------------------------------------------------------------------------------------------
struct LayoutCase
{
    const char* layoutArgument; // "" : no --layout, the channel count decides
    int channels;
    int expectedLayout;
};

std::ostream& operator<< (std::ostream& os, const LayoutCase& c)
{
    return os << "--layout \"" << c.layoutArgument << "\", " << c.channels << " channels";
}

class LayoutImpulses : public CliFixture, public ::testing::WithParamInterface<LayoutCase>
{
};

// An impulse on each channel in turn: the output is the in-process processor's, and each channel is heard from
// the side of its role (L, Lss, Lsr left; R, Rss, Rsr right; C and LFE in the middle) or not at all when the
// layout does not read it.
TEST_P (LayoutImpulses, EachChannelGivesTheProcessorsEarSignals)
{
    const auto& c = GetParam();
    constexpr int spacing = 4096, first = 2048;
    juce::AudioBuffer<float> impulses (c.channels, first + c.channels * spacing + 1024);
    impulses.clear();
    for (int ch = 0; ch < c.channels; ++ch)
        impulses.setSample (ch, first + ch * spacing, 0.5f);

    std::vector<std::string> args;
    if (*c.layoutArgument != 0)
        args = { "--layout", c.layoutArgument };
    args.push_back (input ("impulses.wav", impulses));
    const auto out = renderToFile (args, file ("out.wav"));
    ASSERT_TRUE (out.ok);

    ReferenceSettings settings;
    settings.layout = c.expectedLayout;
    const auto expected = referenceRender (impulses, rate, settings, false);
    EXPECT_EQ (maxDifference (out.samples, expected), 0.0f);

    const auto roles = rolesOf (c.expectedLayout);
    for (int ch = 0; ch < c.channels; ++ch)
    {
        const std::string role = ch < (int) roles.size() ? roles[(size_t) ch] : "none";
        SCOPED_TRACE ("input channel " + std::to_string (ch) + " (" + role + ")");
        const int start = first + ch * spacing - 64;
        const float left = energy (out.samples, 0, start, spacing), right = energy (out.samples, 1, start, spacing);
        if (role == "none")
        {
            EXPECT_EQ (left + right, 0.0f);
            continue;
        }
        EXPECT_GT (left + right, 1.0e-3f);
        if (role == "L" || role == "Lss" || role == "Lsr")
            EXPECT_GT (left, 2.0f * right);
        else if (role == "R" || role == "Rss" || role == "Rsr")
            EXPECT_GT (right, 2.0f * left);
        else
            EXPECT_NEAR (std::log10 (left / right), 0.0, std::log10 (1.5));
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts,
                          LayoutImpulses,
                          ::testing::Values (LayoutCase { "0", 1, 0 },
                                             LayoutCase { "stereo", 2, 1 },
                                             LayoutCase { "L R C LFE Lsr Rsr", 6, 2 },
                                             LayoutCase { "3", 6, 3 },
                                             LayoutCase { "C L R Lsr Rsr LFE", 6, 4 },
                                             LayoutCase { "L R C LFE Lsr Rsr Lss Rss", 8, 5 },
                                             LayoutCase { "6", 8, 6 },
                                             LayoutCase { "C L R Lss Rss Lsr Rsr LFE", 8, 7 },
                                             LayoutCase { " l r lsr rsr c lfe ", 6, 8 },
                                             LayoutCase { "9", 8, 9 },
                                             LayoutCase { "Mono", 6, 0 },        // only channel 0 is read
                                             LayoutCase { "1.0", 4, 0 },
                                             LayoutCase { "Stereo", 3, 1 },      // counts without a layout of their own
                                             LayoutCase { "5.1", 7, 2 },
                                             LayoutCase { "7.1", 9, 5 },
                                             LayoutCase { "L,R,C,LFE,Ls,Rs", 6, 2 },
                                             LayoutCase { "c l r ls rs lfe", 6, 4 },
                                             LayoutCase { "", 1, 0 },            // a generic host's choices
                                             LayoutCase { "", 2, 1 },
                                             LayoutCase { "", 6, 2 },
                                             LayoutCase { "", 8, 5 }));

// ---------------------------------------------------------------------------------------------------------------
using RenderOutput = CliFixture;

// Aligned: the impulse's response where the impulse was, the input's length. Raw: what processBlock
// gave for the input's samples, i.e. the aligned output 536 samples later.
TEST_F (RenderOutput, AlignedOutputDropsTheLatencyAndRawKeepsIt)
{
    constexpr int length = 8000, at = 1000;
    juce::AudioBuffer<float> impulse (1, length);
    impulse.clear();
    impulse.setSample (0, at, 1.0f);
    const auto in = input ("impulse.wav", impulse);

    const auto aligned = renderToFile ({ in }, file ("aligned.wav"));
    const auto raw = renderToFile ({ "--raw", in }, file ("raw.wav"));
    ASSERT_TRUE (aligned.ok && raw.ok);
    ASSERT_EQ (aligned.samples.getNumSamples(), length);
    ASSERT_EQ (raw.samples.getNumSamples(), length);
    EXPECT_EQ (aligned.sampleRate, rate);

    EXPECT_EQ (maxDifference (aligned.samples, referenceRender (impulse, rate, {}, false)), 0.0f);
    EXPECT_EQ (maxDifference (raw.samples, referenceRender (impulse, rate, {}, true)), 0.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("ear " + std::to_string (ch));
        for (int i = 0; i + latency < length; ++i)
            ASSERT_EQ (aligned.samples.getSample (ch, i), raw.samples.getSample (ch, i + latency)) << "sample " << i;
        // The response starts at the impulse (the built-in responses begin a few samples early: the reported
        // latency is that of their main onset), and not a whole frame early or late.
        EXPECT_LT (aligned.samples.getMagnitude (ch, 0, at - 32), 1.0e-6f);
        EXPECT_NEAR (onset (aligned.samples, ch), at, 16);
        EXPECT_NEAR (onset (raw.samples, ch), at + latency, 16);
    }
}

// The host block size changes nothing: 1 sample, odd sizes, and blocks longer than the renderer's 8192.
TEST_F (RenderOutput, EveryBlockSizeGivesTheSameOutput)
{
    const auto in = input ("noise51.wav", noise (6, 20000, 7));
    const std::vector<std::string> settings { "--gain", "-6", "--bass", "+6", "--angle", "30", "--width", "60" };

    auto args = settings;
    args.push_back (in);
    const auto reference = renderToFile (args, file ("block512.wav"));
    ASSERT_TRUE (reference.ok);
    EXPECT_GT (reference.samples.getMagnitude (0, reference.samples.getNumSamples()), 0.01f);

    for (const char* block : { "1", "64", "8192", "100000" })
    {
        SCOPED_TRACE (std::string ("--block ") + block);
        args = settings;
        args.insert (args.end(), { "--block", block, in });
        const auto out = renderToFile (args, file (std::string ("block") + block + ".wav"));
        EXPECT_EQ (maxDifference (out.samples, reference.samples), 0.0f);
    }
}

// Each LFE choice renders as the processor does with it; the three differ on a 5.1 file with an LFE channel.
TEST_F (RenderOutput, LfeChoiceIsTheProcessors)
{
    const auto source = noise (6, 12000, 11);
    const auto in = input ("lfe51.wav", source);
    std::vector<juce::AudioBuffer<float>> outputs;
    const std::pair<const char*, int> modes[] { { "rear", 0 }, { "monitor", 1 }, { "off", 2 } };
    for (const auto& [name, mode] : modes)
    {
        SCOPED_TRACE (name);
        const auto out = renderToFile ({ "--lfe", name, in }, file (std::string ("lfe-") + name + ".wav"));
        ASSERT_TRUE (out.ok);
        ReferenceSettings settings;
        settings.lfe = mode;
        EXPECT_EQ (maxDifference (out.samples, referenceRender (source, rate, settings, false)), 0.0f);
        outputs.push_back (out.samples);
    }
    EXPECT_GT (maxDifference (outputs[0], outputs[1]), 1.0e-3f);
    EXPECT_GT (maxDifference (outputs[1], outputs[2]), 1.0e-3f);
}

// ---------------------------------------------------------------------------------------------------------------
struct FormatCase
{
    const char* inputName;
    int inputBits;
    double inputRate;
    const char* extraArgument; // "--bits N" or empty
    const char* outputName;
    const char* expectedFormat;
    int expectedBits;
    bool expectedFloat;
};

// Inputs of every readable kind, outputs of every writable kind: rate kept, bits as asked, samples within one
// step of the chosen resolution of the float render of the same decoded input.
TEST_F (RenderOutput, FormatsRoundTrip)
{
    const FormatCase cases[] = {
        { "float.wav", 32, 48000.0, "", "out.wav", "WAV file", 32, true },
        { "float.wav", 32, 48000.0, "--bits=24", "out24.wav", "WAV file", 24, false },
        { "float.wav", 32, 48000.0, "--bits=16", "out16.wav", "WAV file", 16, false },
        { "in24.flac", 24, 44100.0, "", "out.flac", "FLAC file", 24, false },
        { "in16.aiff", 16, 44100.0, "--bits=16", "out16.flac", "FLAC file", 16, false },
        { "in16.flac", 16, 96000.0, "--bits=24", "out24b.wav", "WAV file", 24, false },
        { "float.wav", 32, 48000.0, "", "out.aiff", "AIFF file", 24, false },
        { "in24.flac", 24, 44100.0, "--bits=16", "out16.AIF", "AIFF file", 16, false },
    };
    const auto source = noise (2, 6000, 3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.inputName) + " -> " + c.outputName);
        const auto in = input (c.inputName, source, c.inputRate, c.inputBits);
        const auto decoded = readAudio (in);
        ASSERT_TRUE (decoded.ok);

        std::vector<std::string> args { in };
        if (*c.extraArgument != 0)
            args.insert (args.begin(), c.extraArgument);
        const auto out = renderToFile (args, file (c.outputName));
        ASSERT_TRUE (out.ok);
        EXPECT_EQ (out.formatName, c.expectedFormat);
        EXPECT_EQ (out.bitsPerSample, c.expectedBits);
        EXPECT_EQ (out.floatingPoint, c.expectedFloat);
        EXPECT_EQ (out.sampleRate, c.inputRate);

        const auto expected = referenceRender (decoded.samples, c.inputRate, {}, false);
        const float step = c.expectedFloat ? 0.0f : 1.0f / (float) (1 << (c.expectedBits - 1));
        EXPECT_LE (maxDifference (out.samples, expected), step);
        EXPECT_GT (out.samples.getMagnitude (0, out.samples.getNumSamples()), 100.0f * step);
    }
}

#if defined(__linux__) && defined(__x86_64__)
// The image, font, compressed-audio, compression and resampling libraries are opened when a file needs them, not
// at every start.
TEST_F (RenderOutput, CodecLibrariesLoadOnlyWhenUsed)
{
    struct Case
    {
        const char* outputName;
        std::vector<std::string> loaded;
    };
    const Case cases[] = {
        { "out.wav", {} },
        { "out.flac", { "libFLAC", "libogg" } },   // libFLAC's own dependency
    };
    const std::string codecs[] = { "libpng", "libjpeg", "libfreetype", "libFLAC", "libvorbis", "libogg", "libz.",
                                   "libsamplerate" };   // the built-in set has a 48 kHz table: nothing to resample
    const auto in = input ("in.wav", noise (2, 2000, 5));

    // The dynamic loader names each library it opens on standard error; only the runs here see it.
    struct LoaderReport
    {
        LoaderReport() { ::setenv ("LD_DEBUG", "files", 1); }
        ~LoaderReport() { ::unsetenv ("LD_DEBUG"); }
    } report;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.outputName);
        const auto run = render ({ "--quiet", in, file (c.outputName) });
        ASSERT_EQ (run.exitStatus, 0) << run.err;
        ASSERT_NE (run.err.find ("file=libfftw3f"), std::string::npos) << "no loader report:\n" << run.err;
        for (const auto& codec : codecs)
        {
            const bool expected = std::find (c.loaded.begin(), c.loaded.end(), codec) != c.loaded.end();
            EXPECT_EQ (run.err.find ("file=" + codec) != std::string::npos, expected) << codec;
        }
    }
}
#endif

// ---------------------------------------------------------------------------------------------------------------
struct SofaCase
{
    int responseLength;   // 0: the Pulse set from the test data (256 samples, 48 kHz)
    double inputRate;
    const char* sizeText; // what the report says about the filter size
    const char* rateText; // what it says about the rate
};

// The one-line report, the cut note above 51200 samples, the resampling, and the sound of the loaded set.
TEST_F (RenderOutput, SofaFileIsReportedAndUsed)
{
    const SofaCase cases[] = {
        { 0, 48000.0, "Filter size: 256 samples", "48000 Hz" },
        { 0, 44100.0, "Filter size: 256 samples", "48000 Hz (resampled to 44100 Hz)" },
        { 0, 48010.0, "Filter size: 256 samples", "48000 Hz" },
        { 51200, 48000.0, "Filter size: 51200 samples", "48000 Hz" },
        { 51201, 48000.0, "Filter size: 51201 samples (cut to 51200)", "48000 Hz" },
    };
    const auto source = noise (2, 4000, 5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.responseLength) + " samples, input at " + std::to_string ((int) c.inputRate));
        const std::string sofa = c.responseLength == 0
                                     ? std::string (ORVALINTH_TEST_DATA) + "/sofa/Pulse.sofa"
                                     : SofaCdl::simple (2, c.responseLength).make (scratch, "long" + std::to_string (c.responseLength) + ".sofa");
        ASSERT_FALSE (sofa.empty());
        const auto in = input ("in.wav", source, c.inputRate);
        const auto output = file ("out.wav");
        const auto run = render ({ "--sofa", sofa, in, output });
        ASSERT_EQ (run.exitStatus, 0) << run.err;

        const std::string report = "SOFA loaded: " + sofa + ", Sampling freq: " + c.rateText + ", " + c.sizeText + "\n";
        EXPECT_EQ (run.out.substr (0, report.size()), report);
        EXPECT_EQ (run.out.find ("Rendered 1 file, 0:00.1 of audio in ", report.size()), report.size()) << run.out;
        EXPECT_EQ (run.err.find ("sample for sample"), std::string::npos) << run.err;

        ReferenceSettings settings;
        settings.sofaPath = sofa;
        const auto out = readAudio (output);
        EXPECT_EQ (maxDifference (out.samples, referenceRender (source, c.inputRate, settings, false)), 0.0f);
    }
}
} // namespace

// --plot alone draws the HRIRs in use; a SOFA set with HRIR EQ off and diffuse-field gives two other pictures.
TEST_F (RenderOutput, PlotIsWrittenForTheChosenSetAndEq)
{
    const std::string pulse = std::string (ORVALINTH_TEST_DATA) + "/sofa/Pulse.sofa";
    const std::vector<std::vector<std::string>> runs { { "--plot", file ("builtin.png") },
                                                       { "--sofa", pulse, "--hrir-eq", "off", "--plot", file ("off.png") },
                                                       { "--sofa", pulse, "--plot", file ("diffuse.png") } };
    std::vector<juce::MemoryBlock> pictures;
    for (const auto& args : runs)
    {
        SCOPED_TRACE (args.back());
        const auto run = render (args);
        ASSERT_EQ (run.exitStatus, 0) << run.err;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (juce::File (args.back()).loadFileAsData (bytes));
        ASSERT_GT (bytes.getSize(), 24u);
        // The PNG signature, then the header chunk's width and height (big-endian).
        const auto* b = static_cast<const unsigned char*> (bytes.getData());
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (b + 1), 3), "PNG");
        EXPECT_EQ (juce::ByteOrder::bigEndianInt (b + 16), 1400u);
        EXPECT_EQ (juce::ByteOrder::bigEndianInt (b + 20), 1000u);
        for (const auto& other : pictures)
            EXPECT_NE (bytes, other) << "each set and EQ draws its own picture";
        pictures.push_back (bytes);
    }
}
