// Usage errors (status 2, one line ending in "(try --help)") and runtime failures (status 1, one line): never an
// output file, never a temporary file left behind. Then folders of files rendered in parallel.

#include "support/CliFixture.h"

#include <algorithm>
#include <filesystem>

namespace
{
// One command line, with the exit status it must end with and text its single error line must
// contain.
struct FailureCase
{
    std::vector<std::string> args; // "@IN6" a 6-channel WAV, "@OUT" the output, "@" + name: a file of the scratch
                                   // (in<N>.wav: N channels)
    int status;
    // Matched as a substring, so a case can pin a whole line or just its distinctive part.
    const char* message;           // part of what standard error says
};

// Names a failing case in the test output by its unexpanded arguments and expected status, e.g.
// "@IN6 @OUT -> 2".
std::ostream& operator<< (std::ostream& os, const FailureCase& c)
{
    for (const auto& a : c.args)
        os << a << ' ';
    return os << "-> " << c.status;
}

class RenderFailure : public CliFixture, public ::testing::WithParamInterface<FailureCase>
{
protected:
    // Every case starts from the same scratch contents. These are WAVs of 3 to 7 and 9 channels
    // named in<N>.wav (in6.wav serves @IN6), a text file that is not audio, a state file and two
    // folders.
    void SetUp() override
    {
        for (int channels : { 3, 4, 5, 6, 7, 9 })
            input ("in" + std::to_string (channels) + ".wav", noise (channels, 2000, channels));
        ASSERT_TRUE (writeFile (file ("notes.txt"), "not audio\n"));
        ASSERT_TRUE (writeFile (file ("state.txt"), "<Root><Angle>0.5</Angle></Root>")); // not the framework's wrapping
        std::filesystem::create_directory (file ("folder"));
        std::filesystem::create_directory (file ("folder2"));
        // The same file name in two folders makes the overwrite and the collision cases under
        // --out-dir possible.
        input ("folder/same.wav", noise (1, 100, 2));
        input ("folder2/same.wav", noise (1, 100, 2));
    }

    // @IN6 and @OUT are matched whole before the general "@" rule. "@DATA/" keeps its slash:
    // substr(5) of "@DATA/sofa/x.sofa" is "/sofa/x.sofa". A lone "@" and plain options pass
    // unchanged.
    std::string expand (const std::string& arg) const
    {
        if (arg == "@IN6")
            return file ("in6.wav");
        if (arg == "@OUT")
            return file ("out.wav");
        if (arg.rfind ("@DATA/", 0) == 0)
            return std::string (ORVALINTH_TEST_DATA) + arg.substr (5);
        if (arg.size() > 1 && arg[0] == '@')
            return file (arg.substr (1));
        return arg;
    }
};

TEST_P (RenderFailure, ExitsWithItsStatusAndWritesNothing)
{
    const auto& c = GetParam();
    std::vector<std::string> args;
    for (const auto& a : c.args)
        args.push_back (expand (a));
    // Listed before the run, so any file the run leaves behind, whether output or temporary, shows
    // up as a difference.
    const auto before = listFolder (scratch.path);

    const auto run = render (args);

    // Standard error is printed with a failure so the actual message can be read.
    EXPECT_EQ (run.exitStatus, c.status) << run.err;
    EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
    EXPECT_EQ (run.out, "");
    EXPECT_EQ (listFolder (scratch.path), before); // no output, no temporary file
    // The input folder keeps only its own file, even in cases that name it as the output folder.
    EXPECT_EQ (listFolder (file ("folder")), std::vector<std::string> { "same.wav" });
    // Exactly one newline means the whole report is a single line.
    EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Usage errors, and only they, end with the help hint. The size check keeps compare() in
    // range, and an error that is nothing but the hint does not count.
    const std::string tryHelp = " (try --help)\n";
    const bool pointsToHelp = run.err.size() > tryHelp.size()
                              && run.err.compare (run.err.size() - tryHelp.size(), tryHelp.size(), tryHelp) == 0;
    EXPECT_EQ (pointsToHelp, c.status == 2) << run.err;
}

// Options are given in varied positions (before, between and after the files) so parsing is
// checked independent of order.
const FailureCase failureCases[] = {
    // Usage errors.
    { {}, 2, "INPUT and OUTPUT are needed" },
    { { "@IN6" }, 2, "INPUT and OUTPUT are needed" },
    { { "@IN6", "@OUT", "@extra.wav" }, 2, "more than one INPUT needs --out-dir" },
    { { "--loud", "@IN6", "@OUT" }, 2, "unknown option --loud" },
    { { "-x", "@IN6", "@OUT" }, 2, "unknown option -x" },
    { { "@IN6", "@OUT", "--angle" }, 2, "--angle needs a value" },
    { { "--angle", "361", "@IN6", "@OUT" }, 2, "--angle 361" },
    { { "--angle", "-1", "@IN6", "@OUT" }, 2, "--angle -1" },
    { { "--angle", "nan", "@IN6", "@OUT" }, 2, "--angle nan" },
    { { "--width", "100.5", "@IN6", "@OUT" }, 2, "--width 100.5" },
    { { "--gain", "-91", "@IN6", "@OUT" }, 2, "--gain -91" },
    { { "--gain", "10dB", "@IN6", "@OUT" }, 2, "--gain 10dB" },
    { { "--bass", "+5", "@IN6", "@OUT" }, 2, "--bass +5" },
    { { "--hrir-eq", "flat", "@IN6", "@OUT" }, 2, "--hrir-eq flat" },
    { { "--lfe", "loud", "@IN6", "@OUT" }, 2, "--lfe loud" },
    { { "--plot", "", "@IN6", "@OUT" }, 2, "--plot : expected a file name" },
    { { "--layout", "10", "@IN6", "@OUT" }, 2, "--layout 10" },
    { { "--layout", "Quad", "@IN6", "@OUT" }, 2, "--layout Quad" },
    { { "--block", "0", "@IN6", "@OUT" }, 2, "--block 0" },
    { { "--block", "1048577", "@IN6", "@OUT" }, 2, "--block 1048577" },
    { { "--block", "2.5", "@IN6", "@OUT" }, 2, "--block 2.5" },
    { { "--bits", "8", "@IN6", "@OUT" }, 2, "--bits 8" },
    { { "--bits", "32", "@IN6", "@out.flac" }, 2, "FLAC output holds 16 or 24 bits" },
    { { "--jobs", "0", "@IN6", "--out-dir", "@rendered" }, 2, "--jobs 0" },
    { { "--raw=yes", "@IN6", "@OUT" }, 2, "--raw takes no value" },
    { { "--out-dir", "@rendered" }, 2, "no INPUT given" },
    { { "@IN6", "@in6.wav" }, 2, "would overwrite the input" },
    { { "@folder/same.wav", "--out-dir", "@folder" }, 2, "would overwrite the input" },
    { { "@folder/same.wav", "@folder2/same.wav", "--out-dir", "@rendered" }, 2, "would both be written to" },
    { { "@IN6", "@out.mp3" }, 2, "name the output .wav, .aif, .aiff or .flac" },
    { { "@IN6", "@out.wav.tmp" }, 2, "name the output .wav" },
    { { "--bits", "32", "@IN6", "@out.aiff" }, 2, "AIFF output holds 16 or 24 bits" },
    { { "--version=2" }, 2, "--version takes no value" },
    // Channel counts that choose no layout, without --layout: the count and the layouts that read that many.
    { { "@in3.wav", "@OUT" }, 2, "in3.wav has 3 channels, which choose no layout; name the one to read its first "
                                 "channels with --layout: 0 \"Mono\", 1 \"Stereo\" (try" },
    { { "@in4.wav", "@OUT" }, 2, "has 4 channels" },
    { { "@in5.wav", "@OUT" }, 2, "has 5 channels" },
    { { "@in7.wav", "--gain", "-3", "@OUT" }, 2, "has 7 channels, which choose no layout; name the one to read its "
                                                 "first channels with --layout: 0 \"Mono\", 1 \"Stereo\", 2 \"L R C LFE "
                                                 "Lsr Rsr\", 3 \"L C R Lsr Rsr LFE\", 4 \"C L R Lsr Rsr LFE\", 8 \"L R "
                                                 "Lsr Rsr C LFE\" (try" },
    { { "@in9.wav", "@OUT" }, 2, "7 \"C L R Lss Rss Lsr Rsr LFE\", 8 \"L R Lsr Rsr C LFE\", 9 \"L R Lsr Rsr C LFE Lss Rss\" (try" },
    { { "@IN6", "@in3.wav", "--out-dir", "@rendered" }, 2, "in3.wav has 3 channels" }, // nothing rendered at all
    // Runtime failures.
    { { "@missing.wav", "@OUT" }, 1, "cannot read" },
    { { "@notes.txt", "@OUT" }, 1, "cannot read" },
    { { "@folder", "@OUT" }, 1, "it is a folder" },
    { { "@IN6", "@nowhere/out.wav" }, 1, "cannot write" },
    { { "@IN6", "@folder" }, 1, "it is a folder" },
    { { "--layout", "7", "@IN6", "@OUT" }, 1, "reads 8 channels, the file has 6" },
    { { "--sofa", "@missing.sofa", "@IN6", "@OUT" }, 1, "cannot load SOFA file" },
    { { "--sofa", "@notes.txt", "@IN6", "@OUT" }, 1, "cannot load SOFA file" },
    { { "--sofa", "@missing.sofa", "@IN6", "--out-dir", "@rendered" }, 1, "cannot load SOFA file" },
    { { "--sofa", "@DATA/sofa/testfile.sofa", "@IN6", "@OUT" }, 1, "cannot load SOFA file" },
    { { "--state", "@missing.bin", "@IN6", "@OUT" }, 1, "cannot read state" },
    { { "--state", "@state.txt", "@IN6", "@OUT" }, 1, "not a saved plug-in state" },
    { { "--save-state", "@nowhere/state.bin", "@IN6", "@OUT" }, 1, "cannot write" },
    { { "--plot", "@nowhere/plot.png", "@IN6", "@OUT" }, 1, "cannot write" },
    { { "--plot", "@nowhere/plot.png" }, 1, "cannot write" },
};

// Each entry runs as its own test, numbered by its index in the table.
INSTANTIATE_TEST_SUITE_P (Cases, RenderFailure, ::testing::ValuesIn (failureCases));

// ---------------------------------------------------------------------------------------------------------------
using RenderSofaRefusal = CliFixture;

// Malformed files found by fuzzing: refused with status 1, the file's name and the reader's reason.
TEST_F (RenderSofaRefusal, MalformedFilesAreRefusedWithTheReadersReason)
{
    // A valid stereo input, so the only reason to fail is the SOFA file.
    const auto in = input ("in.wav", noise (2, 1000, 4));
    for (const char* name : { "fail-issue-75.sofa", "fail-issue-130.sofa", "fail-issue-163.sofa" })
    {
        SCOPED_TRACE (name);
        // Checked first so a missing data file fails here instead of passing as a "cannot load"
        // refusal.
        const std::string sofa = std::string (ORVALINTH_TEST_DATA) + "/sofa/" + name;
        ASSERT_TRUE (std::filesystem::exists (sofa));
        const auto run = render ({ "--sofa", sofa, in, file ("out.wav") });
        EXPECT_EQ (run.exitStatus, 1);
        // The line must start with the program's prefix, file name and colon. At least four more
        // characters must follow it, so an empty reason fails.
        const std::string prefix = "orvalinth-render: cannot load SOFA file " + sofa + ": ";
        ASSERT_EQ (run.err.rfind (prefix, 0), 0u) << run.err;
        EXPECT_GT (run.err.size(), prefix.size() + 3) << "no reason given: " << run.err;
        // A refused SOFA file must leave no output behind.
        EXPECT_FALSE (std::filesystem::exists (file ("out.wav")));
    }
}

// ---------------------------------------------------------------------------------------------------------------
using RenderFolder = CliFixture;

// Several files on parallel jobs, each with its own processor: every output as if rendered alone; a bad input
// fails alone.
TEST_F (RenderFolder, ParallelJobsRenderEachFileAsAlone)
{
    // Inputs differ in channel count, length and seed, so a mix-up between jobs would change some
    // output.
    const auto mono = noise (1, 5000, 21), stereo = noise (2, 7000, 22), surround = noise (6, 3000, 23);
    // missing.wav sits among valid inputs. The run ends with status 1, but the other three are
    // still written, each named .wav whatever its input format.
    const std::vector<std::string> args { "--jobs", "2", "--gain", "-3",
                                          input ("mono.wav", mono), input ("stereo.aiff", stereo, 44100.0, 24),
                                          input ("surround.flac", surround, 48000.0, 24), file ("missing.wav"),
                                          "--out-dir", file ("rendered") };
    const auto run = render (args);
    // One unreadable input is enough for the failure status.
    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_NE (run.err.find ("missing.wav"), std::string::npos) << run.err;
    ASSERT_EQ (listFolder (file ("rendered")), (std::vector<std::string> { "mono.wav", "stereo.wav", "surround.wav" }));

    // Each expected output is computed by the reference renderer from the input read back from
    // disk.
    ReferenceSettings settings;
    settings.gain = 0.87f;
    const struct
    {
        const char* output;
        const char* input;
        double rate;
    } outputs[] = { { "mono.wav", "mono.wav", 48000.0 }, { "stereo.wav", "stereo.aiff", 44100.0 }, { "surround.wav", "surround.flac", 48000.0 } };
    for (const auto& o : outputs)
    {
        SCOPED_TRACE (o.output);
        const auto out = readAudio (file ("rendered/") + o.output);
        const auto in = readAudio (file (o.input));
        ASSERT_TRUE (out.ok && in.ok);
        // Outputs keep their input's rate, so the AIFF written at 44100 gives a 44100 output.
        EXPECT_EQ (out.sampleRate, o.rate);
        // Zero difference is required: every parallel output must equal the lone reference render
        // sample for sample.
        EXPECT_EQ (maxDifference (out.samples, referenceRender (in.samples, o.rate, settings, false)), 0.0f);
    }
}
} // namespace
