#pragma once

/**
    The listener's head orientation and the rotation of a loudspeaker direction into head coordinates.

    Convention: azimuths in the user's terms run clockwise seen from above, 90 = right (as Angle). Yaw positive turns
    the head to the right (a loudspeaker at 0 is then heard at 330), pitch positive lifts the nose, roll positive
    lowers the right ear; applied yaw, then pitch, then roll (intrinsic). A loudspeaker's direction is rotated by the
    inverse into head coordinates.

    Internally directions are in the measurement files' terms: azimuth counter-clockwise, 90 = left, elevation up,
    degrees. Plain functions; no allocation, safe on any thread.
*/
struct HeadOrientation
{
    float yaw = 0.0f;     // -180..180
    float pitch = 0.0f;   // -90..90
    float roll = 0.0f;    // -180..180

    bool isZero() const noexcept { return yaw == 0.0f && pitch == 0.0f && roll == 0.0f; }

    /** Wraps yaw and roll into -180..180 and clamps pitch to -90..90. */
    static float wrapAngle (float degrees) noexcept;
    static float clampPitch (float degrees) noexcept;
};

struct Direction
{
    float azimuth = 0.0f;     // counter-clockwise, 0..360
    float elevation = 0.0f;   // -90..90
};

/** The world direction d as seen from a head with orientation o. */
Direction rotateIntoHead (Direction d, const HeadOrientation& o) noexcept;

/** Unit vector of d: x forward, y left, z up. */
void toUnitVector (Direction d, float* xyz) noexcept;

/** Index of the direction nearest d on the sphere (great circle) among count unit vectors [direction][xyz]; the
    first of equals wins; -1 when count <= 0. */
int nearestDirection (Direction d, const float* unitVectors, int count) noexcept;
