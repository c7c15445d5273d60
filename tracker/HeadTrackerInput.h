#pragma once

#include "renderer/HeadOrientation.h"

#include <cstddef>
#include <cstdint>

/**
    Turns a head tracker's OSC packets into the listener's head orientation (renderer/HeadOrientation.h convention:
    yaw positive to the right, pitch positive nose up, roll positive right ear down, degrees, applied yaw, pitch,
    roll).

    Addresses: "/ypr yaw pitch roll", "/yaw v", "/pitch v", "/roll v" (degrees) and "/quaternion w x y z", the
    head's rotation in a right-handed frame with x forward, y left and z up (normalised here; a positive turn about
    z is a turn to the left). Numbers may be float32, float64, int32 or int64; bundles are read (OscPacket).
    A message is taken whole or not at all: it is ignored and counted when it is malformed, has other types or
    another number of arguments, or holds a value that is NaN, infinite or out of range (yaw and roll beyond
    +-360, which are wrapped into -180..180 otherwise; pitch beyond +-90; a quaternion of length below 1e-6).
    Other addresses are ignored and counted too.

    Per-axis inverts flip the sign of the tracker's yaw, pitch or roll before use. recentre() makes the current
    orientation the new front: later orientations are composed with the inverse of that rotation, so with yaw alone
    the yaw is subtracted, and a turn made after a recentre in a tilted position still turns about the head's axes.

    Not thread-safe: one thread (the receiver's) calls everything. Never allocates.
*/
class HeadTrackerInput
{
public:
    struct Inverts
    {
        bool yaw = false, pitch = false, roll = false;
    };

    /** Reads one packet; true when it changed the orientation. */
    bool receive (const uint8_t* data, size_t size) noexcept;

    /** Takes effect for the current orientation too. */
    void setInverts (Inverts) noexcept;
    Inverts inverts() const noexcept { return invert; }

    /** The current orientation becomes the front (orientation() is 0, 0, 0 until the tracker moves). */
    void recentre() noexcept;
    /** Forgets the recentre: the tracker's own front is the front again. */
    void clearRecentre() noexcept;

    /** The orientation to render: the tracker's, inverted as chosen and relative to the recentred front. */
    HeadOrientation orientation() const noexcept { return output; }

    /** Messages that set the orientation, and messages or elements that were ignored, since construction. */
    uint64_t acceptedMessages() const noexcept { return accepted; }
    uint64_t ignoredMessages() const noexcept { return ignored; }

    /** A quaternion (w, x, y, z) of the frame above as yaw, pitch and roll; it need not be normalised, but must not
        be zero. */
    static HeadOrientation fromQuaternion (double w, double x, double y, double z) noexcept;

private:
    struct Quaternion
    {
        double w = 1.0, x = 0.0, y = 0.0, z = 0.0;
    };
    static Quaternion toQuaternion (const HeadOrientation&) noexcept;
    static Quaternion multiply (const Quaternion& a, const Quaternion& b) noexcept;

    class Reader;

    void update() noexcept;

    HeadOrientation raw;        // as the tracker sent it
    Quaternion frontInverse;    // inverse of the inverted orientation at the last recentre
    HeadOrientation output;
    Inverts invert;
    uint64_t accepted = 0, ignored = 0;
};
