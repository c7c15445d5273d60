// What the command tells its user: the help text, the version, the summary, clipping, a file cut short, an input
// it may not read, an interrupt; and that other programs read its files without complaint.

#include "cli/ProgressBar.h"
#include "processor/InputLayout.h"
#include "support/CliFixture.h"

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using RenderMessages = CliFixture;

TEST_F (RenderMessages, HelpExplainsOptionsLayoutsAngleAndWidth)
{
    const auto run = render ({ "--help" });
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    EXPECT_EQ (run.err, "");
    const auto& help = run.out;

    for (const char* option : { "--layout L", "--angle DEG", "--width PCT", "--gain DB", "--bass B", "--sofa FILE",
                                "--state FILE", "--save-state FILE", "--block N", "--raw", "--bits B", "--out-dir DIR",
                                "--jobs N", "--quiet", "--version", "--help" })
        EXPECT_NE (help.find (std::string ("\n  ") + option + " "), std::string::npos) << option;

    // Every layout with its index and channel order, one a line; the aliases of the WAV orders.
    for (int i = 0; i < InputLayout::count; ++i)
        EXPECT_NE (help.find ("\n  " + std::to_string (i) + "  " + InputLayout::names[i]), std::string::npos) << i;
    EXPECT_NE (help.find ("L R C LFE Lsr Rsr  = 5.1"), std::string::npos);
    EXPECT_NE (help.find ("L R C LFE Lsr Rsr Lss Rss  = 7.1"), std::string::npos);

    // --raw says what it does, and no line points to an explanation that is not there.
    EXPECT_NE (help.find ("\n  --raw" + std::string (13, ' ') + "no latency compensation: the output is what the plug-in "
                          "gives a host,\n" + std::string (20, ' ') + "536 samples late"), std::string::npos) << help;
    EXPECT_EQ (help.find ("see below"), std::string::npos);
    EXPECT_NE (help.find ("ANGLE AND WIDTH"), std::string::npos);
    EXPECT_NE (help.find ("clockwise"), std::string::npos);
    EXPECT_NE (help.find ("90 = right"), std::string::npos);
    EXPECT_NE (help.find ("Width 100 %: every channel stays at its own loudspeaker, and Angle changes nothing"),
               std::string::npos);

    // Fits a 100-column terminal.
    std::istringstream lines (help);
    for (std::string line; std::getline (lines, line);)
        EXPECT_LE (line.size(), 100u) << line;

    const auto version = render ({ "--version" });
    EXPECT_EQ (version.exitStatus, 0);
    EXPECT_EQ (version.out, "orvalinth-render " ORVALINTH_VERSION "\n");
}

// The claim of the help text, measured: at Width 100 % the angle changes nothing; below, it does.
TEST_F (RenderMessages, AngleActsOnlyBelowFullWidth)
{
    const auto in = input ("in.wav", noise (6, 6000, 9));
    const auto atFront = renderToFile ({ "--angle", "0", in }, file ("front.wav"));
    const auto atRight = renderToFile ({ "--angle", "90", in }, file ("right.wav"));
    EXPECT_LT (maxDifference (atFront.samples, atRight.samples), 1.0e-5f); // float rounding: below -100 dBFS

    const auto narrowFront = renderToFile ({ "--width", "0", "--angle", "0", in }, file ("narrow-front.wav"));
    const auto narrowRight = renderToFile ({ "--width", "0", "--angle", "90", in }, file ("narrow-right.wav"));
    EXPECT_GT (maxDifference (narrowFront.samples, narrowRight.samples), 0.01f);
    // Gathered at 90 (right): the right ear gets more.
    const int n = narrowRight.samples.getNumSamples();
    EXPECT_GT (narrowRight.samples.getRMSLevel (1, 0, n), 2.0f * narrowRight.samples.getRMSLevel (0, 0, n));
}

// Integer outputs report the peak and how many samples were clipped; the count is that of the float render's
// samples beyond full scale. A float output beyond full scale reports its peak.
TEST_F (RenderMessages, LevelsBeyondFullScaleAreReported)
{
    auto loud = noise (2, 20000, 11);
    loud.applyGain (6.0f);
    const auto in = input ("loud.wav", loud);

    const auto floatRun = render ({ "--quiet", "--gain", "10", in, file ("float.wav") });
    ASSERT_EQ (floatRun.exitStatus, 0) << floatRun.err;
    const auto floatOut = readAudio (file ("float.wav"));
    ASSERT_TRUE (floatOut.ok);
    const float peak = floatOut.samples.getMagnitude (0, floatOut.samples.getNumSamples());
    ASSERT_GT (peak, 1.0f);
    int beyond = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < floatOut.samples.getNumSamples(); ++i)
            beyond += std::abs (floatOut.samples.getSample (ch, i)) > 1.0f ? 1 : 0;
    char decibels[32];
    std::snprintf (decibels, sizeof (decibels), "%+.1f dBFS", 20.0 * std::log10 ((double) peak));
    EXPECT_NE (floatRun.err.find (file ("float.wav") + " peaks at " + decibels), std::string::npos) << floatRun.err;

    for (const char* name : { "out16.wav", "out24.flac", "out16.aiff" })
    {
        SCOPED_TRACE (name);
        const bool sixteen = std::string (name).find ("16") != std::string::npos;
        const auto run = render ({ "--quiet", "--gain", "10", "--bits", sixteen ? "16" : "24", in, file (name) });
        EXPECT_EQ (run.exitStatus, 0);
        EXPECT_EQ (run.err, "orvalinth-render: warning: " + file (name) + ": " + std::to_string (beyond)
                                + " samples clipped (peak " + decibels + "); lower --gain\n");
    }

    // Within full scale: nothing said.
    const auto quiet = render ({ "--quiet", "--gain", "-10", "--bits", "16", in, file ("fine.wav") });
    EXPECT_EQ (quiet.exitStatus, 0);
    EXPECT_EQ (quiet.err, "");
}

// A WAV or AIFF whose header announces more samples than the file holds: a warning, and the samples that are
// there rendered as if the file ended there.
TEST_F (RenderMessages, FileCutShortIsRenderedAsFarAsItGoes)
{
    const auto source = noise (2, 10000, 13);
    for (const char* name : { "cut.wav", "cut.aiff" })
    {
        SCOPED_TRACE (name);
        const auto in = input (name, source, 48000.0, 24);
        const auto size = std::filesystem::file_size (in);
        std::filesystem::resize_file (in, size - 6 * 4000 - 2); // 4000 frames and a part of one more
        const int present = 10000 - 4001;

        const auto run = render ({ "--quiet", in, file ("out.wav") });
        ASSERT_EQ (run.exitStatus, 0) << run.err;
        EXPECT_EQ (run.err, "orvalinth-render: warning: " + in + " is cut short: its header announces 10000 samples, "
                                + "the file holds " + std::to_string (present) + "; rendering those\n");

        const auto out = readAudio (file ("out.wav"));
        ASSERT_TRUE (out.ok);
        juce::AudioBuffer<float> head (2, present);
        const auto decoded = readAudio (in);
        for (int ch = 0; ch < 2; ++ch)
            head.copyFrom (ch, 0, decoded.samples, ch, 0, present);
        EXPECT_EQ (maxDifference (out.samples, referenceRender (head, 48000.0, {}, false)), 0.0f);
    }
}

// An input that exists but may not be read says so (as root, the command runs as the unprivileged user).
TEST_F (RenderMessages, UnreadableInputSaysWhy)
{
    const auto in = input ("locked.wav", noise (2, 1000, 15));
    std::filesystem::permissions (in, std::filesystem::perms::none);
    std::filesystem::permissions (scratch.path, std::filesystem::perms::all);

    std::vector<std::string> args { ORVALINTH_RENDER, in, file ("out.wav") };
    std::string program = ORVALINTH_RENDER;
    if (geteuid() == 0)
    {
        ASSERT_TRUE (std::filesystem::exists ("/usr/bin/setpriv"));
        program = "/usr/bin/setpriv";
        args.insert (args.begin(), { "--reuid=65534", "--regid=65534", "--clear-groups" });
    }
    else
        args.erase (args.begin());
    const auto run = runProgram (program, args, scratch.path);
    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_EQ (run.err, "orvalinth-render: cannot read " + in + ": Permission denied\n");
    EXPECT_FALSE (std::filesystem::exists (file ("out.wav")));
}

// Ctrl-C: status 130, and neither the output nor a temporary file is left.
TEST_F (RenderMessages, InterruptLeavesNothingBehind)
{
    const auto in = input ("long.wav", noise (2, 48000 * 20, 17));
    const auto before = listFolder (scratch.path);

    const pid_t pid = fork();
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        const std::string output = file ("out.wav");
        const int quiet = open ("/dev/null", O_WRONLY);
        dup2 (quiet, 1);
        dup2 (quiet, 2);
        execl (ORVALINTH_RENDER, ORVALINTH_RENDER, "--quiet", "--block", "1", in.c_str(), output.c_str(), (char*) nullptr);
        _exit (127);
    }
    // Interrupted while the output is being written.
    bool writing = false;
    for (int i = 0; i < 600 && ! writing; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        for (const auto& name : listFolder (scratch.path))
            writing = writing || name.find (".partial-") != std::string::npos;
    }
    EXPECT_TRUE (writing);
    kill (pid, SIGINT);
    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 130);
    EXPECT_EQ (listFolder (scratch.path), before);
}

// Without --quiet, one summary line on standard output; with it, nothing there (nor the SOFA report).
TEST_F (RenderMessages, SummaryAndQuiet)
{
    const auto a = input ("a.wav", noise (2, 48000, 19)), b = input ("b.wav", noise (1, 44100, 20), 44100.0);
    const auto run = render ({ a, b, "--out-dir", file ("out") });
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    EXPECT_TRUE (std::regex_match (run.out, std::regex ("Rendered 2 files, 0:02\\.0 of audio in [0-9]+\\.[0-9] s "
                                                         "\\([0-9]+x real time\\)\n")))
        << run.out;

    const auto quiet = render ({ "--quiet", "--sofa", std::string (ORVALINTH_TEST_DATA) + "/sofa/Pulse.sofa", a,
                                 file ("quiet.wav") });
    EXPECT_EQ (quiet.exitStatus, 0) << quiet.err;
    EXPECT_EQ (quiet.out, "");
    EXPECT_EQ (quiet.err, "");
}

// Other programs read every kind of output without a warning (sox's readers: a float WAV needs a format chunk
// with its extension size and a fact chunk), and see the format the name asked for.
TEST_F (RenderMessages, OutputsReadWithoutWarnings)
{
    ASSERT_TRUE (std::filesystem::exists ("/usr/bin/soxi")) << "sox is installed by tools/install-deps.sh";
    const auto in = input ("in.wav", noise (2, 3000, 21));
    const struct
    {
        const char* name;
        const char* bits;
        const char* type;
        const char* encoding;
    } outputs[] = {
        { "float.wav", "32", "wav", "32-bit Floating Point PCM" },
        { "int16.wav", "16", "wav", "16-bit Signed Integer PCM" },
        { "int24.aiff", "24", "aiff", "24-bit Signed Integer PCM" },
        { "int16.flac", "16", "flac", "16-bit FLAC" },
    };
    for (const auto& o : outputs)
    {
        SCOPED_TRACE (o.name);
        ASSERT_EQ (render ({ "--quiet", "--bits", o.bits, in, file (o.name) }).exitStatus, 0);
        const auto type = runProgram ("/usr/bin/soxi", { "-t", file (o.name) }, scratch.path);
        EXPECT_EQ (type.out, std::string (o.type) + "\n");
        const auto info = runProgram ("/usr/bin/soxi", { file (o.name) }, scratch.path);
        EXPECT_EQ (info.exitStatus, 0);
        EXPECT_EQ (info.err, "");
        EXPECT_NE (info.out.find (std::string ("Sample Encoding: ") + o.encoding), std::string::npos) << info.out;
        EXPECT_NE (info.out.find ("= 3000 samples"), std::string::npos) << info.out;

        const auto decoded = runProgram ("/usr/bin/sox", { file (o.name), "-t", "raw", "/dev/null" }, scratch.path);
        EXPECT_EQ (decoded.exitStatus, 0);
        EXPECT_EQ (decoded.err, "");
    }
}
// The progress line: shorter than the terminal is wide, and 100 % only once every file is finished.
TEST (ProgressLine, FitsTheTerminalAndCountsFinishedFiles)
{
    for (int columns : { 10, 30, 80, 200 })
    {
        SCOPED_TRACE (columns);
        EXPECT_LT (ProgressBar::format (500, 1000, 1, 3, columns).size(), (size_t) columns);
    }
    EXPECT_NE (ProgressBar::format (500, 1000, 1, 2, 80).find (" 50%  1/2 files done"), std::string::npos);
    EXPECT_NE (ProgressBar::format (1000, 1000, 0, 1, 80).find (" 99%  0/1 file done"), std::string::npos);
    EXPECT_NE (ProgressBar::format (1000, 1000, 1, 1, 80).find ("100%  1/1 file done"), std::string::npos);
    const auto wide = ProgressBar::format (1000, 1000, 1, 1, 200);
    EXPECT_EQ (wide.substr (0, 52), "[" + std::string (50, '#') + "]");
}
} // namespace
