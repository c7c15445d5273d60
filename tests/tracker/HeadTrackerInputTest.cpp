// OSC packets to head orientation: the addresses and number types, bundles, inverts, recentre (also with
// quaternions and tilted heads), and everything a tracker or a stranger might send that must be ignored.

#include "support/OscBytes.h"
#include "tracker/HeadTrackerInput.h"
#include "tracker/OscPacket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using OscBytes::Bytes;

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
    constexpr float infF = std::numeric_limits<float>::infinity();

    // A quaternion with w as the real part, used to build expected orientations independently of
    // the code under test.
    struct Q
    {
        double w, x, y, z;
    };

    Q multiply (Q a, Q b)
    {
        // Hamilton product a·b. In head(), this makes each later turn act about the axes already
        // turned by the earlier ones.
        return { a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w };
    }

    // Rotation by angle (degrees) about a unit axis of the frame x forward, y left, z up.
    Q about (double x, double y, double z, double degrees)
    {
        // Half the angle in radians, since a rotation quaternion carries cos and sin of half the
        // turn: 90 degrees gives h = pi / 4, so w is about 0.7071.
        const double h = degrees * pi / 360.0;
        return { std::cos (h), x * std::sin (h), y * std::sin (h), z * std::sin (h) };
    }

    // The head's rotation for yaw right, pitch up, roll right ear down, written from the convention's words:
    // turning right is a negative turn about up, lifting the nose a negative turn about left, lowering the right
    // ear a positive turn about forward.
    Q head (double yaw, double pitch, double roll)
    {
        // Yaw, then pitch, then roll, each about the turned axes. head(90, 0, 0) is about(0, 0, 1,
        // -90): w ≈ 0.707, z ≈ -0.707.
        return multiply (multiply (about (0, 0, 1, -yaw), about (0, 1, 0, -pitch)), about (1, 0, 0, roll));
    }

    Bytes quaternionMessage (Q q, double scale = 1.0)
    {
        // Scaling all four parts by any non-zero factor, including -1, keeps the same rotation;
        // rows use this to check that unnormalised and negated quaternions read the same.
        return OscBytes::message ("/quaternion", { float (q.w * scale), float (q.x * scale), float (q.y * scale), float (q.z * scale) });
    }

    void expectOrientation (const HeadOrientation& o, double yaw, double pitch, double roll, double tolerance = 1.0e-3)
    {
        EXPECT_NEAR (o.yaw, yaw, tolerance);
        EXPECT_NEAR (o.pitch, pitch, tolerance);
        EXPECT_NEAR (o.roll, roll, tolerance);
    }
}

TEST (HeadTrackerInput, MessagesSetTheOrientation)
{
    struct Row
    {
        const char* what;
        std::vector<Bytes> packets;
        double yaw, pitch, roll;
        HeadTrackerInput::Inverts inverts {};
    };
    // The generic lambda lets each row choose the OSC number type through its literals: float,
    // int32, double or int64.
    const auto ypr = [] (auto y, auto p, auto r) { return OscBytes::message ("/ypr", { y, p, r }); };
    // Expected values are what the input must report. Yaw 270 wraps to 270 - 360 = -90, and roll
    // -350 wraps to -350 + 360 = 10. A single-axis message leaves the other axes as they were.
    const std::vector<Row> rows {
        { "/ypr floats", { ypr (30.0f, 10.0f, -5.0f) }, 30, 10, -5 },
        { "/ypr int32", { ypr (30, 10, -5) }, 30, 10, -5 },
        { "/ypr float64", { ypr (30.5, 10.25, -5.0) }, 30.5, 10.25, -5 },
        { "/ypr int64", { ypr (int64_t (-30), int64_t (0), int64_t (90)) }, -30, 0, 90 },
        { "single axes, one after another", { OscBytes::message ("/yaw", { 45.0f }), OscBytes::message ("/pitch", { -20 }),
                                              OscBytes::message ("/roll", { 10.0 }) }, 45, -20, 10 },
        { "a single axis keeps the others", { ypr (10.0f, 20.0f, 30.0f), OscBytes::message ("/pitch", { 5.0f }) }, 10, 5, 30 },
        { "yaw and roll wrapped", { ypr (270.0f, 0.0f, -350.0f) }, -90, 0, 10 },
        { "the last message wins", { ypr (1.0f, 2.0f, 3.0f), ypr (4.0f, 5.0f, 6.0f) }, 4, 5, 6 },
        { "bundle", { OscBytes::bundle ({ OscBytes::message ("/yaw", { 60.0f }), OscBytes::message ("/roll", { -15.0f }) }) }, 60, 0, -15 },
        { "nested bundles", { OscBytes::bundle ({ OscBytes::bundle ({ OscBytes::bundle ({ ypr (-120.0f, 45.0f, 0.0f) }) }) }) }, -120, 45, 0 },
        { "quaternion: turned right", { quaternionMessage (head (90, 0, 0)) }, 90, 0, 0 },
        { "quaternion: nose up", { quaternionMessage (head (0, 30, 0)) }, 0, 30, 0 },
        { "quaternion: right ear down", { quaternionMessage (head (0, 0, 20)) }, 0, 0, 20 },
        { "quaternion: all three, not normalised", { quaternionMessage (head (-135, -40, 25), 3.5) }, -135, -40, 25 },
        { "quaternion: negated (the same rotation)", { quaternionMessage (head (70, 10, -30), -1.0) }, 70, 10, -30 },
        { "inverted yaw and roll", { ypr (30.0f, 10.0f, 5.0f) }, -30, 10, -5, { true, false, true } },
        { "inverted pitch, quaternion", { quaternionMessage (head (20, 30, 0)) }, 20, -30, 0, { false, true, false } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        HeadTrackerInput input;
        input.setInverts (row.inverts);
        for (const auto& packet : row.packets)
            EXPECT_TRUE (input.receive (packet.data(), packet.size()));
        expectOrientation (input.orientation(), row.yaw, row.pitch, row.roll);
        // No part of any row may be ignored.
        EXPECT_EQ (input.ignoredMessages(), 0u);
    }
}

TEST (HeadTrackerInput, BadInputIsIgnoredAndCounted)
{
    const auto good = OscBytes::message ("/ypr", { 30.0f, 10.0f, -5.0f });
    const auto yaw = [] (OscBytes::Arg a) { return OscBytes::message ("/yaw", { a }); };
    Bytes badElementSize = OscBytes::bundle ({ OscBytes::message ("/yaw", { 90.0f }) });
    // Byte 19 is the low byte of the first element's big-endian size, which follows the 16 bytes
    // of "#bundle" and its time tag. Setting it to 200 claims more bytes than the bundle holds.
    badElementSize[19] = 200;   // the element's size now points past the bundle
    Bytes unalignedElement = OscBytes::bundle ({ OscBytes::message ("/yaw", { 90.0f }) });
    // The message is 16 bytes: "/yaw" padded to 8, ",f" padded to 4, and the float. Adding one
    // makes 17, and the pushed zero byte keeps the size within the packet, so only the alignment
    // is wrong.
    unalignedElement[19] += 1;   // 17 bytes: sizes are multiples of 4
    unalignedElement.push_back (0);
    Bytes tooDeep = OscBytes::message ("/yaw", { 90.0f });
    // Wraps the message in maxBundleDepth + 1 bundles.
    for (int depth = 0; depth <= OscPacket::maxBundleDepth; ++depth)
        tooDeep = OscBytes::bundle ({ tooDeep });
    // Sixteen bytes with no zero byte, so the address string never ends inside the packet.
    Bytes unterminatedAddress (16, 'a');
    unterminatedAddress[0] = '/';

    struct Row
    {
        const char* what;
        Bytes packet;
        int ignored;        // messages or elements counted as ignored
        int accepted = 0;   // good messages in the same packet, applied all the same
        // The orientation expected after the bad packet. By default it is the one the good packet
        // set, which a wholly ignored packet must leave unchanged.
        double yaw = 30, pitch = 10, roll = -5;
    };
    // Cut at 8 leaves only the padded address "/ypr", so there are no type tags; cut at 9 keeps
    // the comma of ",fff" but not its end. m[9] is the 'f' right after the comma. The empty bundle
    // is 16 bytes, and a cut at 12 splits its time tag.
    const std::vector<Row> rows {
        { "NaN", OscBytes::message ("/ypr", { nanF, 0.0f, 0.0f }), 1 },
        { "infinite yaw", yaw (infF), 1 },
        { "infinite float64 roll", OscBytes::message ("/roll", { -inf }), 1 },
        { "pitch beyond 90", OscBytes::message ("/pitch", { 90.5f }), 1 },
        { "yaw beyond 360", yaw (361.0f), 1 },
        { "huge int64", OscBytes::message ("/ypr", { int64_t (1) << 62, int64_t (0), int64_t (0) }), 1 },
        { "zero quaternion", OscBytes::message ("/quaternion", { 0.0f, 0.0f, 0.0f, 0.0f }), 1 },
        { "quaternion with an infinite part", OscBytes::message ("/quaternion", { 1.0f, infF, 0.0f, 0.0f }), 1 },
        { "too few arguments", OscBytes::message ("/ypr", { 1.0f, 2.0f }), 1 },
        { "too many arguments", OscBytes::message ("/yaw", { 1.0f, 2.0f }), 1 },
        { "a string where a number belongs", OscBytes::message ("/ypr", { 1.0f, "up", 3.0f }), 1 },
        { "unknown address", OscBytes::message ("/head/ypr", { 1.0f, 2.0f, 3.0f }), 1 },
        { "truncated in the arguments", OscBytes::cut (good, good.size() - 2), 1 },
        { "truncated in the type tags", OscBytes::cut (good, 9), 1 },
        { "address not terminated", unterminatedAddress, 1 },
        { "no type-tag string", OscBytes::cut (good, 8), 1 },
        { "not OSC at all", Bytes { 'G', 'E', 'T', ' ', '/', ' ', 'H', 'T' }, 1 },
        { "empty datagram", Bytes {}, 1 },
        { "unknown type tag", [] { auto m = OscBytes::message ("/yaw", { 1.0f }); m[9] = 'Q'; return m; }(), 1 },
        { "bundle: element size past the end", badElementSize, 1 },
        { "bundle: element size not a multiple of 4", unalignedElement, 1 },
        { "bundle: nested too deep", tooDeep, 1 },
        { "bundle: header only, cut", OscBytes::cut (OscBytes::bundle ({}), 12), 1 },
        { "bundle: a bad message between good ones keeps the good ones",
          OscBytes::bundle ({ yaw (20.0f), yaw (nanF), OscBytes::message ("/pitch", { 5.0f }) }), 1, 2, 20, 5, -5 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        HeadTrackerInput input;
        // Each row starts from 30, 10, -5, so any effect of the bad packet shows as a change from
        // those values.
        ASSERT_TRUE (input.receive (good.data(), good.size()));
        const auto acceptedBefore = input.acceptedMessages();
        // receive returns whether anything was applied, so it is true only for rows with accepted
        // messages.
        const bool changed = input.receive (row.packet.data(), row.packet.size());
        EXPECT_EQ (input.ignoredMessages(), (uint64_t) row.ignored);
        EXPECT_EQ (changed, row.accepted > 0);
        EXPECT_EQ (input.acceptedMessages(), acceptedBefore + (uint64_t) row.accepted);
        // Zero tolerance: ignored messages must leave the orientation exactly as it was, and the
        // good messages of a mixed bundle must apply exactly.
        expectOrientation (input.orientation(), row.yaw, row.pitch, row.roll, 0.0);
    }
}

TEST (HeadTrackerInput, RecentreComposesRotations)
{
    struct Row
    {
        const char* what;
        Q front, later;              // the tracker's orientation at the recentre, and afterwards
        double yaw, pitch, roll;     // expected afterwards
        HeadTrackerInput::Inverts inverts {};
    };
    // Worked cases: front yaw 170 and later -170 are 20 degrees apart, turning right across 180. A
    // front pitched 20 up that later levels out leaves the head 20 down from the new front. With
    // yaw inverted, -40 and -60 read as 40 and 60, again 20 apart.
    const std::vector<Row> rows {
        { "yaw only: a subtraction", head (30, 0, 0), head (50, 0, 0), 20, 0, 0 },
        { "yaw only, across +-180", head (170, 0, 0), head (-170, 0, 0), 20, 0, 0 },
        { "tilted front, then a turn about the head's own vertical", head (30, 20, 0),
          multiply (head (30, 20, 0), about (0, 0, 1, -10)), 10, 0, 0 },
        { "tilted front, then levelled: the head is now 20 down", head (30, 20, 0), head (30, 0, 0), 0, -20, 0 },
        { "rolled front, then back to the tracker's zero", head (0, 0, 15), head (0, 0, 0), 0, 0, -15 },
        { "recentre with an inverted yaw", head (-40, 0, 0), head (-60, 0, 0), 20, 0, 0, { true, false, false } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        HeadTrackerInput input;
        input.setInverts (row.inverts);
        const auto front = quaternionMessage (row.front);
        input.receive (front.data(), front.size());
        // Takes the orientation just received as the new front.
        input.recentre();
        EXPECT_TRUE (input.orientation().isZero()) << "the current orientation is the new front, exactly";

        const auto later = quaternionMessage (row.later);
        input.receive (later.data(), later.size());
        expectOrientation (input.orientation(), row.yaw, row.pitch, row.roll);

        // Without the recentre, the tracker's own front again.
        input.clearRecentre();
        // An input that never recentred gives the reference, with zero tolerance. No message is
        // received after clearRecentre, so input must already report the last message without the
        // recentre.
        HeadTrackerInput plain;
        plain.setInverts (row.inverts);
        plain.receive (later.data(), later.size());
        expectOrientation (input.orientation(), plain.orientation().yaw, plain.orientation().pitch, plain.orientation().roll, 0.0);
    }
}

// The quaternion's orientation must turn loudspeakers into the head the same way the quaternion itself does:
// checked against q* v q for directions all around, with the renderer's rotation.
TEST (HeadTrackerInput, QuaternionAgreesWithTheRenderersRotation)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<double> part (-1.0, 1.0);

    for (int trial = 0; trial < 200; ++trial)
    {
        // Uniform parts in [-1, 1), normalised to unit length. Near-zero draws are skipped because
        // dividing by a tiny norm would magnify rounding.
        Q q { part (random), part (random), part (random), part (random) };
        const double n = std::sqrt (q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
        if (n < 0.1)
            continue;
        q = { q.w / n, q.x / n, q.y / n, q.z / n };
        // Called directly, with no OSC involved, so only the conversion to angles is under check.
        const HeadOrientation o = HeadTrackerInput::fromQuaternion (q.w, q.x, q.y, q.z);

        for (const Direction d : { Direction { 0, 0 }, Direction { 90, 0 }, Direction { 210, 30 }, Direction { 330, -40 } })
        {
            float world[3];
            toUnitVector (d, world);
            // The direction as a pure quaternion with zero real part, so that the sandwich product
            // can rotate it.
            const Q v { 0, world[0], world[1], world[2] };
            // Conjugate times v times q expresses the world direction in the head's frame.
            // rotateIntoHead must reproduce this from the angles alone.
            const Q inHead = multiply (multiply ({ q.w, -q.x, -q.y, -q.z }, v), q);

            float rotated[3];
            toUnitVector (rotateIntoHead (d, o), rotated);
            SCOPED_TRACE (testing::Message() << "trial " << trial << " azimuth " << d.azimuth);
            // A tolerance of 1e-4 on unit-vector components allows for the float vectors and the
            // trip through angles.
            EXPECT_NEAR (rotated[0], inHead.x, 1.0e-4);
            EXPECT_NEAR (rotated[1], inHead.y, 1.0e-4);
            EXPECT_NEAR (rotated[2], inHead.z, 1.0e-4);
        }
    }
}

// Arguments of other types before a number are stepped over by their sizes.
TEST (OscPacket, ReadsNumbersAfterStringsBlobsAndFlags)
{
    // This message reads its float right after a string. The hand-built one below must reach the
    // same float past a blob and a flag.
    Bytes m = OscBytes::message ("/x", { "abcd", 1.5f });
    // Insert a blob of 5 bytes and a T flag between the string and the float: tags ",sbTf".
    Bytes tagged;
    OscBytes::appendString (tagged, "/x");
    OscBytes::appendString (tagged, ",sbTf");
    OscBytes::appendString (tagged, "abcd");
    // Blob: a 4-byte big-endian size of 5, then the 5 bytes padded with zeros to 8. The T flag
    // carries no bytes.
    OscBytes::appendBigEndian (tagged, 5, 4);
    for (uint8_t b : { 1, 2, 3, 4, 5, 0, 0, 0 })
        tagged.push_back (b);
    // Sign 0, exponent 127 and fraction 0.5 give 0x3fc00000, which is 1.5 in single precision.
    OscBytes::appendBigEndian (tagged, 0x3fc00000, 4);   // 1.5f

    struct Collect final : OscPacket::Handler
    {
        void message (const OscPacket::Message& m) noexcept override
        {
            ++count;
            // The last argument is the float in both packets. Argument 0 is the string, which
            // number must refuse.
            lastIsNumber = m.number (m.argumentCount() - 1, last);
            firstIsNumber = m.number (0, first);
        }
        int count = 0;
        double last = 0, first = 0;
        // firstIsNumber starts true, so a false result can only come from the call.
        bool lastIsNumber = false, firstIsNumber = true;
    };

    for (const Bytes& packet : { m, tagged })
    {
        Collect collect;
        EXPECT_EQ (OscPacket::read (packet.data(), packet.size(), collect), 0);
        EXPECT_EQ (collect.count, 1);
        EXPECT_TRUE (collect.lastIsNumber);
        EXPECT_EQ (collect.last, 1.5);
        EXPECT_FALSE (collect.firstIsNumber) << "a string is no number";
    }

    Collect collect;
    // Cutting the last 4 bytes drops the float, so the whole message is refused: read reports 1
    // and the handler is never called.
    EXPECT_EQ (OscPacket::read (tagged.data(), tagged.size() - 4, collect), 1) << "the float is missing";
    EXPECT_EQ (collect.count, 0);
}
