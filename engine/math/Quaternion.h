#pragma once
// A rotation as a unit quaternion, components in the order (x, y, z, w): the constructor takes w
// last, and Identity is (0, 0, 0, 1).
//
// Conventions (left-handed world, +X right, +Y up, +Z forward, angles in degrees):
// - AngleAxis(angle, axis) turns clockwise when seen from the tip of axis looking back at the
//   origin: AngleAxis(90, Up) * Forward = Right (a +90 degree yaw turns to the right),
//   AngleAxis(90, Right) * Forward = Down (a +90 degree pitch looks down).
// - a * b is the rotation that applies b first, then a: (a * b) * v == a * (b * v).
// - Euler(x, y, z) = AngleAxis(y, Up) * AngleAxis(x, Right) * AngleAxis(z, Forward): roll about
//   z first, then pitch about x, then yaw about y.
// - EulerAngles() gives each angle in [0, 360) such that Euler(EulerAngles()) is the same
//   rotation. x comes from asin, so it lies in [0, 90] or [270, 360). At x = 90 or 270 (gimbal
//   lock, for example an image lying on a wall) only y - z (at 90) or y + z (at 270) is defined:
//   z is then set to 0 and y carries the whole turn.
// - Angle(a, b) = 2 * acos(min(|Dot(a, b)|, 1)) in degrees, and exactly 0 when that minimum is
//   above 0.999999. `==` means the same rotation in that sense (Angle(a, b) == 0), so q == -q.
//   ExactlyEqual compares the components.
// - Lerp is the normalised interpolation: t clamped to [0, 1], b negated when Dot(a, b) < 0 (so
//   the turn takes the short way), a component-wise lerp, then Normalized(). Slerp also takes
//   the short way with t clamped; the ...Unclamped forms extrapolate.
// - LookRotation(forward, up): z = forward normalised, x = normalize(Cross(up, z)), y = Cross(z, x).
//   A forward of at most 1e-5 gives Identity; a forward parallel to up (or a zero up) gives the
//   shortest arc FromToRotation(Forward, forward).
// - Normalized() of a quaternion at most 1e-5 long is Identity.

#include <iosfwd>
#include <string>

#include "engine/math/Vector3.h"

namespace eng {

class Quaternion {
public:
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float xIn, float yIn, float zIn, float wIn) : x(xIn), y(yIn), z(zIn), w(wIn) {}

    static const Quaternion Identity;

    float& operator[](int index);
    float operator[](int index) const;

    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(Vector3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
    Vector3 EulerAngles() const;

    // A zero axis gives Identity.
    static Quaternion AngleAxis(float angleDegrees, Vector3 axis);
    // angle in [0, 360] and a unit axis; Right for a rotation of (about) 0 degrees.
    void ToAngleAxis(float& angleDegrees, Vector3& axis) const;

    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up);
    // The shortest arc that turns the direction `from` onto `to`. Opposite directions turn by 180
    // degrees about an axis as close to Up as possible (a turn-around is a yaw), or about Right
    // when they lie along Up. A zero direction gives Identity.
    static Quaternion FromToRotation(Vector3 from, Vector3 to);

    static constexpr float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static float Angle(Quaternion a, Quaternion b);
    // The conjugate divided by the squared length (the conjugate for unit quaternions); Identity
    // for a zero quaternion.
    static Quaternion Inverse(Quaternion q);
    Quaternion Normalized() const;
    void Normalize() { *this = Normalized(); }

    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    // Turns from toward to by at most maxDegreesDelta, never past to.
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);

    static constexpr bool ExactlyEqual(Quaternion a, Quaternion b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }

    // Composition: the result applies b first, then a.
    friend constexpr Quaternion operator*(Quaternion a, Quaternion b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    Quaternion& operator*=(Quaternion b) { return *this = *this * b; }
    // Rotates v (q is taken to be of unit length).
    friend Vector3 operator*(Quaternion q, Vector3 v);
    friend bool operator==(Quaternion a, Quaternion b);

    // "(x, y, z, w)" with five decimals, for log lines.
    std::string ToString() const;
};

// Every digit needed to read the value back (test failures, diagnostics).
std::ostream& operator<<(std::ostream& out, Quaternion q);

inline constexpr Quaternion Quaternion::Identity{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace eng
