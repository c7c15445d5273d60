/*
 * Turns OSC messages into the orientation to render, in two stages. `receive` hands each packet to
 * a `Reader`, which checks every message and either writes the raw yaw, pitch and roll and counts
 * it as accepted, or counts it as ignored. Once a packet has changed anything, `update` rebuilds
 * `output`: it flips the chosen axes, then composes the result with the inverse of the recentred
 * front as quaternions. `setInverts`, `recentre` and `clearRecentre` also end in `update`, so
 * `output` always reflects the latest raw values, inverts and front.
 */
#include "tracker/HeadTrackerInput.h"

#include "tracker/OscPacket.h"

#include <cmath>
#include <string_view>

namespace
{
    constexpr double degreesToRadians = 3.14159265358979323846 / 180.0;

    // Yaw and roll within ±360 are accepted and wrapped later, so 350 ends up as -10. Pitch beyond
    // ±90 is rejected rather than clamped.
    bool isYawOrRoll (double v) noexcept { return std::isfinite (v) && std::abs (v) <= 360.0; }
    bool isPitch (double v) noexcept { return std::isfinite (v) && std::abs (v) <= 90.0; }

    // Reads exactly count numeric arguments.
    bool numbers (const OscPacket::Message& m, double* values, int count) noexcept
    {
        // The count must match exactly, so "/yaw 1 2" is ignored rather than half-used.
        if (m.argumentCount() != count)
            return false;
        for (int i = 0; i < count; ++i)
            if (! m.number (i, values[i]))
                return false;
        return true;
    }
}

class HeadTrackerInput::Reader final : public OscPacket::Handler
{
public:
    explicit Reader (HeadTrackerInput& inputToUse) : input (inputToUse) {}

    void message (const OscPacket::Message& m) noexcept override
    {
        if (apply (m))
        {
            ++input.accepted;
            changed = true;
        }
        else
        {
            ++input.ignored;
        }
    }

    // Set when any message in the packet applied, even if it wrote the same values as before.
    bool changed = false;

private:
    bool apply (const OscPacket::Message& m) noexcept
    {
        double v[4];
        HeadOrientation& raw = input.raw;

        if (m.address == "/ypr")
        {
            // Every value is checked before any field is written, so a bad roll leaves yaw and
            // pitch untouched.
            if (! numbers (m, v, 3) || ! isYawOrRoll (v[0]) || ! isPitch (v[1]) || ! isYawOrRoll (v[2]))
                return false;
            raw.yaw = HeadOrientation::wrapAngle (static_cast<float> (v[0]));
            raw.pitch = static_cast<float> (v[1]);
            raw.roll = HeadOrientation::wrapAngle (static_cast<float> (v[2]));
            return true;
        }
        if (m.address == "/yaw" || m.address == "/roll")
        {
            // The ternary picks which field the single wrapped value goes into.
            if (! numbers (m, v, 1) || ! isYawOrRoll (v[0]))
                return false;
            (m.address == "/yaw" ? raw.yaw : raw.roll) = HeadOrientation::wrapAngle (static_cast<float> (v[0]));
            return true;
        }
        if (m.address == "/pitch")
        {
            if (! numbers (m, v, 1) || ! isPitch (v[0]))
                return false;
            raw.pitch = static_cast<float> (v[0]);
            return true;
        }
        if (m.address == "/quaternion")
        {
            if (! numbers (m, v, 4))
                return false;
            const double norm = std::sqrt (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
            // Rejecting near-zero and non-finite lengths here is what lets `fromQuaternion` divide
            // by the norm. NaN or infinite components fail `isfinite`.
            if (! std::isfinite (norm) || norm < 1.0e-6)
                return false;
            raw = fromQuaternion (v[0], v[1], v[2], v[3]);
            return true;
        }
        return false;
    }

    HeadTrackerInput& input;
};

bool HeadTrackerInput::receive (const uint8_t* data, size_t size) noexcept
{
    Reader reader (*this);
    // Whatever `OscPacket::read` reports as ignored joins the same counter the `Reader`
    // increments.
    ignored += static_cast<uint64_t> (OscPacket::read (data, size, reader));
    if (reader.changed)
        update();
    return reader.changed;
}

void HeadTrackerInput::setInverts (Inverts newInverts) noexcept
{
    invert = newInverts;
    update();
}

void HeadTrackerInput::recentre() noexcept
{
    // The front is cleared first, so the first `update` leaves `output` as just the inverted raw
    // orientation. Its conjugate is the inverse because `toQuaternion` yields unit quaternions.
    // The second `update` then gives identity, and the snap turns that into 0, 0, 0. With yaw
    // alone, recentring at 30 and then turning to 50 gives 20.
    frontInverse = {};
    update();
    const Quaternion front = toQuaternion (output);
    frontInverse = { front.w, -front.x, -front.y, -front.z };
    update();
}

void HeadTrackerInput::clearRecentre() noexcept
{
    frontInverse = {};
    update();
}

void HeadTrackerInput::update() noexcept
{
    // Inverts apply before the front, so `frontInverse` is stored in inverted terms. Changing
    // inverts after a recentre therefore shifts the result.
    const HeadOrientation inverted { invert.yaw ? -raw.yaw : raw.yaw, invert.pitch ? -raw.pitch : raw.pitch,
                                     invert.roll ? -raw.roll : raw.roll };
    const Quaternion relative = multiply (frontInverse, toQuaternion (inverted));
    // Without a recentre the tracker's numbers pass through unchanged (no round trip through the quaternion).
    const bool noFront = frontInverse.w == 1.0 && frontInverse.x == 0.0 && frontInverse.y == 0.0 && frontInverse.z == 0.0;
    output = noFront ? inverted : fromQuaternion (relative.w, relative.x, relative.y, relative.z);

    // Rounding leaves millionths of a degree right after a recentre; the renderer's exact untracked path is for 0.
    for (float* angle : { &output.yaw, &output.pitch, &output.roll })
        if (std::abs (*angle) < 1.0e-4f)
            *angle = 0.0f;
}

// The head's rotation is Rz(-yaw) Ry(-pitch) Rx(roll) in the frame x forward, y left, z up.
HeadTrackerInput::Quaternion HeadTrackerInput::toQuaternion (const HeadOrientation& o) noexcept
{
    // Yaw and pitch are negated because, in the x forward, y left, z up frame, a positive turn
    // about z goes left and a positive turn about y tips the nose down. All three are halved for
    // quaternion half-angles.
    const double a = -o.yaw * degreesToRadians / 2, b = -o.pitch * degreesToRadians / 2, c = o.roll * degreesToRadians / 2;
    const Quaternion qz { std::cos (a), 0, 0, std::sin (a) };
    const Quaternion qy { std::cos (b), 0, std::sin (b), 0 };
    const Quaternion qx { std::cos (c), std::sin (c), 0, 0 };
    return multiply (multiply (qz, qy), qx);
}

// Hamilton product; when rotating vectors, b acts first and a second.
HeadTrackerInput::Quaternion HeadTrackerInput::multiply (const Quaternion& a, const Quaternion& b) noexcept
{
    return { a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
             a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
             a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
             a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w };
}

HeadOrientation HeadTrackerInput::fromQuaternion (double w, double x, double y, double z) noexcept
{
    // The zero case is excluded by callers: `receive` checks the norm, and `update` passes
    // products of unit quaternions.
    const double norm = std::sqrt (w * w + x * x + y * y + z * z);
    w /= norm;
    x /= norm;
    y /= norm;
    z /= norm;
    const double zAngle = std::atan2 (2 * (w * z + x * y), 1 - 2 * (y * y + z * z));
    const double sinY = 2 * (w * y - z * x);
    // Rounding can push `sinY` slightly past ±1, where `asin` would return NaN.
    const double yAngle = std::asin (sinY > 1 ? 1 : (sinY < -1 ? -1 : sinY));
    const double xAngle = std::atan2 (2 * (w * x + y * z), 1 - 2 * (x * x + y * y));
    // Undoes the sign changes of `toQuaternion`. For example, (cos 15°, 0, 0, sin 15°) gives
    // `zAngle` 30° and yaw -30, a turn to the left.
    return { HeadOrientation::wrapAngle (static_cast<float> (-zAngle / degreesToRadians)),
             HeadOrientation::clampPitch (static_cast<float> (-yAngle / degreesToRadians)),
             HeadOrientation::wrapAngle (static_cast<float> (xAngle / degreesToRadians)) };
}
