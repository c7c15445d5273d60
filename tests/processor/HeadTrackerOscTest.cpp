// The OSC head tracker end to end: real UDP packets on 127.0.0.1 reach a processor whose receiver is enabled (as
// the plug-in's entry point does), and its output turns exactly as with the same orientation on the Yaw, Pitch and
// Roll parameters, which are ignored while the tracker listens and drive again once it is off. Bounded waits and
// packet counts.

#include "support/OscTraffic.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ProcessorHarness;

namespace
{
    using P = VellicorAudioProcessor;

    // A measured set with directions all around (the built-in set renders untracked).
    const juce::String sofaSet = juce::String (ORVALINTH_TEST_DATA) + "/sofa/LISTEN_1002_IRC_1002_C_HRIR.sofa";

    std::unique_ptr<P> makeWithSofaSet()
    {
        auto processor = make (2, 2);
        EXPECT_TRUE (processor->chooseSofa (sofaSet));
        return processor;
    }

    void setOrientationParameters (P& processor, float yaw, float pitch, float roll)
    {
        processor.setParameter (P::yawParameter, Parameters::fromDisplay (Parameters::yaw, yaw));
        processor.setParameter (P::pitchParameter, Parameters::fromDisplay (Parameters::pitch, pitch));
        processor.setParameter (P::rollParameter, Parameters::fromDisplay (Parameters::roll, roll));
    }

    // Sends the packet (again every 20 ms, at most 50 times) until the processor's orientation is the expected one.
    bool sendUntilHeard (P& processor, const UdpSocket& sender, int port, const OscBytes::Bytes& packet, HeadOrientation expected)
    {
        for (int i = 0; i < 50; ++i)
        {
            sender.send (packet, port);
            if (eventually ([&] {
                    const auto o = processor.headOrientation();
                    return std::abs (o.yaw - expected.yaw) < 1.0e-3f && std::abs (o.pitch - expected.pitch) < 1.0e-3f
                           && std::abs (o.roll - expected.roll) < 1.0e-3f;
                }, 0.02))
                return true;
        }
        return false;
    }
}

TEST (ProcessorHeadTracker, UdpPacketsTurnTheRendererAndTheParametersWaitTheirTurn)
{
    struct Row
    {
        const char* what;
        OscBytes::Bytes packet;
        HeadOrientation heard;
    };
    const double half = 0.5 * 60.0 * 3.14159265358979323846 / 180.0;
    const std::vector<Row> rows {
        { "/ypr", OscBytes::message ("/ypr", { 90.0f, 0.0f, 0.0f }), { 90, 0, 0 } },
        { "a bundle of single axes, int32, float64 and float32",
          OscBytes::bundle ({ OscBytes::message ("/yaw", { -30 }), OscBytes::message ("/pitch", { 20.0 }),
                              OscBytes::message ("/roll", { 10.0f }) }),
          { -30, 20, 10 } },
        { "a quaternion turned 60 degrees right",
          OscBytes::message ("/quaternion", { float (std::cos (half)), 0.0f, 0.0f, float (-std::sin (half)) }), { 60, 0, 0 } },
    };

    const auto input = noise (2, 8192, 23);
    const auto straight = [&] {
        auto reference = makeWithSofaSet();
        return process (*reference, input, 512);
    }();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The reference: the same orientation through the parameters.
        auto reference = makeWithSofaSet();
        setOrientationParameters (*reference, row.heard.yaw, row.heard.pitch, row.heard.roll);
        const auto expected = process (*reference, input, 512);
        ASSERT_GT (maxDifference (expected, straight, 2), 0.01f) << "the turn is heard";

        auto tracked = makeWithSofaSet();
        setOrientationParameters (*tracked, -45.0f, 0.0f, 0.0f);   // ignored while the tracker listens
        tracked->enableHeadTrackerReceiver();
        const int port = listenOnAFreePort (*tracked);
        ASSERT_GT (port, 0) << tracked->headTrackerStatus();
        EXPECT_TRUE (tracked->headTrackerStatus().startsWith ("Listening on 127.0.0.1:" + juce::String (port) + ", "));

        UdpSocket sender;
        ASSERT_TRUE (sendUntilHeard (*tracked, sender, port, row.packet, row.heard));
        EXPECT_EQ (maxDifference (process (*tracked, input, 512), expected, 2), 0.0f);

        // Off: the parameters drive again.
        tracked->setHeadTrackerSettings (HeadTrackerSettings {});
        ASSERT_TRUE (eventually ([&] { return ! tracked->headTrackerFeed.active.load(); }));
        EXPECT_EQ (tracked->headTrackerStatus(), "Off");
        EXPECT_EQ (tracked->headOrientation().yaw, -45.0f);
    }
}
