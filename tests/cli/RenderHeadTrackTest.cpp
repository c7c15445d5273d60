#include "support/CliFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <fstream>

namespace
{
class RenderHeadTrack : public CliFixture
{
protected:
    const std::string listen = std::string (ORVALINTH_TEST_DATA) + "/sofa/LISTEN_1002_IRC_1002_C_HRIR.sofa";
    static constexpr double rate = 48000.0;

    std::string writeText (const std::string& name, const std::string& text)
    {
        const auto path = file (name);
        std::ofstream (path) << text;
        return path;
    }

    static juce::AudioBuffer<float> sine (double seconds, double frequency)
    {
        juce::AudioBuffer<float> b (1, (int) (seconds * rate));
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.5f * (float) std::sin (2.0 * M_PI * frequency * i / rate));
        return b;
    }

    // Largest sample-to-sample step and largest magnitude over [from, to), both ears.
    static std::pair<float, float> stepAndPeak (const juce::AudioBuffer<float>& b, int from, int to)
    {
        float step = 0.0f, peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = std::max (from, 1); i < std::min (to, b.getNumSamples()); ++i)
            {
                step = std::max (step, std::fabs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
                peak = std::max (peak, std::fabs (b.getSample (ch, i)));
            }
        return { step, peak };
    }
};

// A fixed orientation is a setting and is saved in the state, which renders it again; a track is a movement and
// leaves the saved state as the settings made it.
TEST_F (RenderHeadTrack, SavedStateKeepsTheFixedOrientationNotTheTrack)
{
    const auto in = input ("in.wav", noise (1, 6000, 9));
    const auto fixedState = file ("fixed.state"), trackedState = file ("tracked.state");
    const auto fixed = renderToFile ({ "--sofa", listen, "--yaw", "30", "--save-state", fixedState, in }, file ("fixed.wav"));
    const auto tracked = renderToFile ({ "--sofa", listen, "--yaw", "30", "--head-track",
                                         writeText ("turn.csv", "0,0,0,0\n0.1,90,10,0\n"), "--save-state", trackedState, in },
                                       file ("tracked.wav"));
    const auto restored = renderToFile ({ "--state", fixedState, in }, file ("restored.wav"));
    ASSERT_TRUE (fixed.ok && tracked.ok && restored.ok);

    juce::MemoryBlock fixedBytes, trackedBytes;
    ASSERT_TRUE (juce::File (fixedState).loadFileAsData (fixedBytes) && juce::File (trackedState).loadFileAsData (trackedBytes));
    EXPECT_EQ (fixedBytes, trackedBytes);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (fixedBytes.getData(), (int) fixedBytes.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_NEAR (xml->getChildElementAllSubText ("Yaw", {}).getFloatValue(), 210.0f / 360.0f, 1.0e-6f);
    EXPECT_EQ (maxDifference (restored.samples, fixed.samples), 0.0f);
    EXPECT_GT (maxDifference (tracked.samples, fixed.samples), 1.0e-3f);
}

// A fixed orientation turns the image, with the built-in set (its dense set) and a SOFA set; zero is exactly the
// untracked render; bad values and tracks are refused.
TEST_F (RenderHeadTrack, FixedOrientationAndErrors)
{
    const auto in = input ("in.wav", noise (1, 24000, 5));
    for (const auto& set : { std::vector<std::string>(), std::vector<std::string> { "--sofa", listen } })
    {
        SCOPED_TRACE (set.empty() ? "built-in" : listen);
        auto with = [&] (std::vector<std::string> args) {
            args.insert (args.begin(), set.begin(), set.end());
            args.push_back (in);
            return args;
        };
        const auto plain = renderToFile (with ({}), file ("plain.wav"));
        const auto zero = renderToFile (with ({ "--yaw", "0", "--pitch", "0", "--roll", "0" }), file ("zero.wav"));
        const auto right = renderToFile (with ({ "--yaw", "90" }), file ("right.wav"));
        const auto left = renderToFile (with ({ "--yaw=-90" }), file ("left.wav"));
        ASSERT_TRUE (plain.ok && zero.ok && right.ok && left.ok);
        EXPECT_EQ (maxDifference (plain.samples, zero.samples), 0.0f);
        // Turned right: the centre moves to the left ear's side; turned left, to the right ear's.
        auto balance = [] (const juce::AudioBuffer<float>& b) {
            return b.getRMSLevel (0, 0, b.getNumSamples()) / b.getRMSLevel (1, 0, b.getNumSamples());
        };
        const float rest = balance (plain.samples);
        std::printf ("left/right level: rest %.3f, yaw 90 %.3f, yaw -90 %.3f\n", rest, balance (right.samples),
                     balance (left.samples));
        EXPECT_GT (balance (right.samples), 2.0f * rest);
        EXPECT_LT (balance (left.samples), 0.5f * rest);
    }

    struct Bad
    {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Bad bad[] = {
        { { "--yaw", "200" }, 2, "degrees from -180 to 180" },
        { { "--pitch", "nan" }, 2, "degrees from -90 to 90" },
        { { "--head-track", writeText ("late.csv", "time,yaw,pitch,roll\n0,0,0,0\n0,10,0,0\n") }, 1, "line 3: times must increase" },
        { { "--head-track", writeText ("short.csv", "0,0,0,0\n1,2,3\n") }, 1, "line 2: expected time,yaw,pitch,roll" },
        { { "--head-track", file ("missing.csv") }, 1, "cannot read head track" },
    };
    for (const auto& b : bad)
    {
        SCOPED_TRACE (b.message);
        auto args = b.args;
        args.push_back (in);
        args.push_back (file ("bad.wav"));
        const auto run = render (args);
        EXPECT_EQ (run.exitStatus, b.status);
        EXPECT_NE (run.err.find (b.message), std::string::npos) << run.err;
    }
}

// A full turn in 2 s: every pair change is crossfaded and keeps the history, so no step is larger than the
// bound from the steady renders of the same set (each yaw held still): the largest steady step plus what a
// one-frame fade between two steady outputs and their overlap can add; and no window falls silent. Built-in set
// and a SOFA set.
TEST_F (RenderHeadTrack, SweepHasNoClickAndNoGap)
{
    constexpr double frequency = 200.0;
    for (const auto& set : { std::vector<std::string>(), std::vector<std::string> { "--sofa", listen } })
    {
        SCOPED_TRACE (set.empty() ? "built-in" : listen);
        auto with = [&] (std::vector<std::string> args) {
            args.insert (args.begin(), set.begin(), set.end());
            return args;
        };
        std::string steps = "time,yaw,pitch,roll\n";
        for (int k = 0; k < 24; ++k)   // every 15 degrees, each held 0.25 s
        {
            steps += std::to_string (0.25 * k) + "," + std::to_string (15 * k) + ",0,0\n";
            steps += std::to_string (0.25 * k + 0.2499) + "," + std::to_string (15 * k) + ",0,0\n";
        }
        const auto held = renderToFile (with ({ "--head-track", writeText ("held.csv", steps),
                                                input ("long.wav", sine (6.0, frequency)) }),
                                        file ("held.wav"));
        ASSERT_TRUE (held.ok);
        float steadyStep = 0.0f, steadyPeak = 0.0f;
        for (int k = 0; k < 24; ++k)
        {
            const int start = (int) (0.25 * k * rate) + 2048;   // past the change and its fade
            const auto [step, peak] = stepAndPeak (held.samples, start, start + 8000);
            steadyStep = std::max (steadyStep, step);
            steadyPeak = std::max (steadyPeak, peak);
        }
        ASSERT_GT (steadyPeak, 0.01f);

        const auto in = input ("sweep.wav", sine (2.5, frequency));
        const auto swept = renderToFile (with ({ "--head-track", writeText ("sweep.csv", "0,0,0,0\n2,360,0,0\n"), in }),
                                         file ("swept.wav"));
        ASSERT_TRUE (swept.ok);
        const auto [step, peak] = stepAndPeak (swept.samples, 0, swept.samples.getNumSamples());
        const float bound = 3.0f * steadyStep + 4.0f * steadyPeak / 512.0f;
        std::printf ("sweep: largest step %.5f, bound %.5f (steady step %.5f, peak %.5f)\n", step, bound, steadyStep,
                     steadyPeak);
        EXPECT_LE (step, bound);
        EXPECT_LE (peak, 1.5f * steadyPeak);

        // No gap: every 512-sample window after the start holds at least a tenth of the steady level.
        for (int w = 2048; w + 512 <= (int) (2.4 * rate); w += 512)
        {
            const float level = std::max (swept.samples.getRMSLevel (0, w, 512), swept.samples.getRMSLevel (1, w, 512));
            ASSERT_GT (level, 0.1f * steadyPeak / std::sqrt (2.0f)) << "window at " << w;
        }
    }
}
} // namespace
