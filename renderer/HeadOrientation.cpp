/*
 * Converts directions given as azimuth and elevation in degrees into unit vectors. It rotates a
 * world direction into head coordinates by undoing yaw, then pitch, then roll, and picks the
 * stored direction with the largest dot product as the nearest.
 */
#include "renderer/HeadOrientation.h"

#include <cmath>

namespace
{
    constexpr double degreesToRadians = 3.14159265358979323846 / 180.0;

    struct Vector
    {
        double x, y, z;   // x forward, y left, z up
    };

    Vector toVector (double azimuth, double elevation) noexcept
    {
        const double a = azimuth * degreesToRadians;
        const double e = elevation * degreesToRadians;
        return { std::cos (e) * std::cos (a), std::cos (e) * std::sin (a), std::sin (e) };
    }
}

float HeadOrientation::wrapAngle (float degrees) noexcept
{
    if (! std::isfinite (degrees))
        return 0.0f;
    // Maps any finite angle into -180 up to but excluding 180. Example: 190 gives fmod(370, 360) =
    // 10, so -170; -190 gives -10, raised to 350, so 170.
    float wrapped = std::fmod (degrees + 180.0f, 360.0f);
    if (wrapped < 0.0f)
        wrapped += 360.0f;
    return wrapped - 180.0f;
}

float HeadOrientation::clampPitch (float degrees) noexcept
{
    if (! std::isfinite (degrees))
        return 0.0f;
    return degrees < -90.0f ? -90.0f : (degrees > 90.0f ? 90.0f : degrees);
}

Direction rotateIntoHead (Direction d, const HeadOrientation& o) noexcept
{
    Vector v = toVector (d.azimuth, d.elevation);

    // Undo the yaw (a turn to the right moves the world to the left), then the pitch, then the roll.
    const double cy = std::cos (o.yaw * degreesToRadians), sy = std::sin (o.yaw * degreesToRadians);
    // Example: a source straight ahead with yaw 90 becomes (0, 1, 0), which is azimuth 90, to the
    // left.
    v = { v.x * cy - v.y * sy, v.x * sy + v.y * cy, v.z };
    const double cp = std::cos (o.pitch * degreesToRadians), sp = std::sin (o.pitch * degreesToRadians);
    v = { v.x * cp + v.z * sp, v.y, -v.x * sp + v.z * cp };
    const double cr = std::cos (o.roll * degreesToRadians), sr = std::sin (o.roll * degreesToRadians);
    v = { v.x, v.y * cr + v.z * sr, -v.y * sr + v.z * cr };

    double azimuth = std::atan2 (v.y, v.x) / degreesToRadians;
    if (azimuth < 0.0)
        azimuth += 360.0;
    // Rounding can push z just past ±1, where asin would return NaN.
    const double z = v.z > 1.0 ? 1.0 : (v.z < -1.0 ? -1.0 : v.z);
    return { (float) azimuth, (float) (std::asin (z) / degreesToRadians) };
}

void toUnitVector (Direction d, float* xyz) noexcept
{
    const Vector v = toVector (d.azimuth, d.elevation);
    xyz[0] = (float) v.x;
    xyz[1] = (float) v.y;
    xyz[2] = (float) v.z;
}

int nearestDirection (Direction d, const float* unitVectors, int count) noexcept
{
    float t[3];
    toUnitVector (d, t);
    int best = -1;
    // This starts below any finite dot product of unit vectors, so the first direction wins the
    // first comparison. With count 0 the result is -1, and ties keep the earlier index.
    float bestDot = -2.0f;
    for (int i = 0; i < count; ++i)
    {
        const float* v = unitVectors + 3 * i;
        const float dot = v[0] * t[0] + v[1] * t[1] + v[2] * t[2];
        if (dot > bestDot)
        {
            best = i;
            bestDot = dot;
        }
    }
    return best;
}
