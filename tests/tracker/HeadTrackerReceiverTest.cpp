// The UDP receiver on 127.0.0.1 with real sockets: packets arrive as orientations, a port held by another socket
// is reported (and taken once free), the status line, recentre, garbage, switching off. Every wait is bounded.

#include "support/UdpSocket.h"
#include "tracker/HeadTrackerReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
    struct Recorder final : HeadTrackerReceiver::Output
    {
        void headTrackerOrientation (bool isActive, const HeadOrientation& o) noexcept override
        {
            yaw = o.yaw;
            pitch = o.pitch;
            roll = o.roll;
            active = isActive;
            ++calls;
        }
        std::atomic<float> yaw { -999 }, pitch { -999 }, roll { -999 };
        std::atomic<bool> active { false };
        std::atomic<int> calls { 0 };
    };

    HeadTrackerSettings onAt (int port, bool network = false)
    {
        HeadTrackerSettings s;
        s.on = true;
        s.port = port;
        s.acceptFromNetwork = network;
        return s;
    }
}

TEST (HeadTrackerReceiver, PacketsOn127001BecomeOrientations)
{
    Recorder recorder;
    HeadTrackerReceiver receiver (recorder);
    EXPECT_EQ (receiver.statusText(), "Off");

    receiver.apply (onAt (0));
    ASSERT_TRUE (eventually ([&] { return receiver.status().state == HeadTrackerReceiver::Status::listening; }));
    const auto status = receiver.status();
    EXPECT_EQ (status.address, "127.0.0.1");
    ASSERT_GT (status.port, 0);
    EXPECT_TRUE (eventually ([&] { return recorder.active.load(); }));

    UdpSocket sender;
    sender.send (OscBytes::message ("/ypr", { 30.0f, -10.0f, 5.0f }), status.port);
    ASSERT_TRUE (eventually ([&] { return recorder.yaw.load() == 30.0f; }));
    EXPECT_EQ (recorder.pitch.load(), -10.0f);
    EXPECT_EQ (recorder.roll.load(), 5.0f);

    // Garbage and an out-of-range value change nothing; the good packet after them still arrives.
    sender.send ({ 1, 2, 3 }, status.port);
    sender.send (OscBytes::message ("/pitch", { 120.0f }), status.port);
    sender.send (OscBytes::message ("/yaw", { -45 }), status.port);
    ASSERT_TRUE (eventually ([&] { return recorder.yaw.load() == -45.0f; }));
    EXPECT_EQ (recorder.pitch.load(), -10.0f);
    EXPECT_TRUE (eventually ([&] { return receiver.status().ignored == 2; })) << receiver.status().ignored;

    // Inverts and recentre apply to the orientation at once, without a new packet.
    auto inverted = onAt (0);
    inverted.inverts.yaw = true;
    receiver.apply (inverted);
    EXPECT_TRUE (eventually ([&] { return recorder.yaw.load() == 45.0f; }));
    EXPECT_TRUE (eventually ([&] { return receiver.status().state == HeadTrackerReceiver::Status::listening; }));
    const int port = receiver.status().port;   // port 0 again: rebound only if the socket choice changed
    EXPECT_EQ (port, status.port);
    receiver.recentre();
    EXPECT_TRUE (eventually ([&] { return recorder.yaw.load() == 0.0f && recorder.pitch.load() == 0.0f; }));

    // The message rate over a second, in the status line.
    for (int i = 0; i < 20; ++i)
        sender.send (OscBytes::message ("/yaw", { float (i) }), port);
    EXPECT_TRUE (eventually ([&] {
        const auto s = receiver.status();
        return s.messagesPerSecond > 0
               && receiver.statusText() == "Listening on 127.0.0.1:" + std::to_string (port) + ", " + std::to_string (s.messagesPerSecond) + " msg/s";
    }));

    receiver.apply (HeadTrackerSettings {});
    EXPECT_TRUE (eventually ([&] { return ! recorder.active.load(); }));
    EXPECT_EQ (receiver.statusText(), "Off");
    // The port is free again once off.
    EXPECT_TRUE (eventually ([&] { return UdpSocket (port).bound; }));
}

TEST (HeadTrackerReceiver, APortInUseIsReportedAndTakenOnceFree)
{
    Recorder recorder;
    HeadTrackerReceiver receiver (recorder);
    auto blocker = std::make_unique<UdpSocket>();
    ASSERT_TRUE (blocker->bound);
    const int port = blocker->boundPort;

    receiver.apply (onAt (port));
    ASSERT_TRUE (eventually ([&] { return receiver.status().state == HeadTrackerReceiver::Status::portInUse; }));
    EXPECT_EQ (receiver.statusText(), "Port " + std::to_string (port) + " is in use");
    EXPECT_FALSE (recorder.active.load()) << "the parameters keep driving while nothing listens";

    blocker.reset();
    ASSERT_TRUE (eventually ([&] { return receiver.status().state == HeadTrackerReceiver::Status::listening; }));
    EXPECT_EQ (receiver.status().port, port);
    EXPECT_TRUE (eventually ([&] { return recorder.active.load(); }));
}

TEST (HeadTrackerReceiver, NetworkTickListensOnEveryInterface)
{
    Recorder recorder;
    HeadTrackerReceiver receiver (recorder);
    receiver.apply (onAt (0, true));
    ASSERT_TRUE (eventually ([&] { return receiver.status().state == HeadTrackerReceiver::Status::listening; }));
    EXPECT_EQ (receiver.status().address, "0.0.0.0");

    // Unticked again: rebound to 127.0.0.1.
    receiver.apply (onAt (0, false));
    EXPECT_TRUE (eventually ([&] { return receiver.status().address == "127.0.0.1"; }));
}
