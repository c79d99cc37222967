/*
 * Builds rotations from angles, axes and directions, takes them apart again, and blends and
 * applies them. The builders compute with the double-precision Quat and Dir helpers and round to
 * float at the end through ToFloat. LookRotation normally goes through FromBasis and falls back to
 * FromTo when up gives no usable side axis. Angle and operator== each hold the same cutoff for
 * "same rotation", and RotateTowards relies on it through Angle, so the two copies must change
 * together.
 */
#include "engine/math/Quaternion.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <stdexcept>

namespace eng {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
// Below this cos(pitch) the pitch is taken as exactly +-90 degrees (gimbal lock). A float
// quaternion built for a 90 degree pitch lands within about 3e-7 of it.
constexpr double kGimbalCosine = 1e-5;

// The construction and decomposition work in double precision so that results round once to
// float. Multiples of 90 degrees give exact sines and cosines (a 180 degree yaw is exactly
// (0, 1, 0, 0)).
struct Quat {
    double x, y, z, w;
};

// Same product as the float operator*, so b is applied first, then a.
Quat Multiply(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quaternion ToFloat(const Quat& q) { return {float(q.x), float(q.y), float(q.z), float(q.w)}; }

// Splits the angle into a whole number of quarter turns and a rest, and takes the sine and cosine
// of the rest alone. 120 degrees gives quadrant 1 and rest 30, so sine = cos 30 = 0.866 and cosine
// = -sin 30 = -0.5. At multiples of 90 the rest is 0, which is what makes those results exact.
void SinCosDegrees(double degrees, double& sine, double& cosine) {
    double reduced = std::remainder(degrees, 360.0);  // [-180, 180]
    double quadrant = std::nearbyint(reduced / 90.0);  // -2 .. 2
    double rest = (reduced - quadrant * 90.0) * kDegToRad;  // [-45, 45] degrees
    double s = std::sin(rest);
    double c = std::cos(rest);
    // The + 4 is needed because % keeps the sign of a negative operand: quadrant -1 must select
    // case 3, and -2 shares case 2 with +2.
    switch ((int(quadrant) + 4) % 4) {
        case 0: sine = s; cosine = c; break;
        case 1: sine = c; cosine = -s; break;
        case 2: sine = -s; cosine = -c; break;
        default: sine = -c; cosine = s; break;
    }
}

// Degrees of `radians` wrapped into [0, 360), rounded to float.
float WrapDegrees(double radians) {
    double degrees = std::fmod(radians * kRadToDeg, 360.0);
    if (degrees < 0.0) degrees += 360.0;
    float result = float(degrees);
    if (result >= 360.0f || result == 0.0f) result = 0.0f;  // rounding up to 360, and -0
    return result;
}

struct Dir {
    double x, y, z;
};

Dir Cross(const Dir& a, const Dir& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const Dir& a, const Dir& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const Dir& a) { return std::sqrt(Dot(a, a)); }
Dir Scaled(const Dir& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Dir ToDir(Vector3 v) { return {v.x, v.y, v.z}; }

// The quaternion of the rotation whose matrix has the columns right, up, forward (an
// orthonormal, left-handed basis in the world's axes).
Quat FromBasis(const Dir& right, const Dir& up, const Dir& forward) {
    double m00 = right.x, m01 = up.x, m02 = forward.x;
    double m10 = right.y, m11 = up.y, m12 = forward.y;
    double m20 = right.z, m21 = up.z, m22 = forward.z;
    double trace = m00 + m11 + m22;
    Quat q;
    // Each branch takes the square root for a component that is not small, w here and the one with
    // the largest diagonal entry below, because the other three are divided by s, four times that
    // component.
    if (trace > 0.0) {
        double s = std::sqrt(trace + 1.0) * 2.0;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25 * s};
    } else if (m00 > m11 && m00 > m22) {
        double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
        q = {0.25 * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        // A half turn about y has diagonal (-1, 1, -1) and trace -1, so it lands here: s = 4 and
        // the result is (0, 1, 0, 0).
        double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
        q = {(m01 + m10) / s, 0.25 * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25 * s, (m10 - m01) / s};
    }
    double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

Quat FromTo(const Dir& from, const Dir& to) {
    double fromLength = Length(from);
    double toLength = Length(to);
    if (fromLength <= 1e-5 || toLength <= 1e-5) return {0, 0, 0, 1};
    Dir a = Scaled(from, 1.0 / fromLength);
    Dir b = Scaled(to, 1.0 / toLength);
    Dir axis = Cross(a, b);
    double dot = Dot(a, b);
    // For opposite directions both the cross product and 1 + dot vanish, so the general formula
    // below would have nothing to normalise.
    if (dot < 0.0 && Length(axis) < 1e-12) {
        // Opposite: any perpendicular axis serves; prefer the one nearest Up.
        Dir pick = Dir{0, 1, 0};
        Dir perpendicular = {pick.x - a.x * a.y, pick.y - a.y * a.y, pick.z - a.z * a.y};
        // Subtracting the part of Up along a leaves nothing when a itself lies along Up, so the x
        // axis takes over.
        if (Length(perpendicular) < 1e-6) {
            pick = Dir{1, 0, 0};
            perpendicular = {pick.x - a.x * a.x, pick.y - a.y * a.x, pick.z - a.z * a.x};
        }
        Dir unit = Scaled(perpendicular, 1.0 / Length(perpendicular));
        // w is the cosine of half the angle, hence 0 for a 180 degree turn.
        return {unit.x, unit.y, unit.z, 0.0};
    }
    Quat q{axis.x, axis.y, axis.z, 1.0 + dot};
    // The cross product has length sin(angle) and w is 1 + cos(angle), which is in the ratio of
    // the half-angle sine and cosine, so normalising is enough. Forward to Right gives (0, 1, 0,
    // 1), then (0, 0.7071, 0, 0.7071), a 90 degree yaw.
    double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

}  // namespace

float& Quaternion::operator[](int index) {
    switch (index) {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        case 3: return w;
        default: throw std::out_of_range("Quaternion index " + std::to_string(index) + " is not 0 to 3");
    }
}

// Shares the switch and its range check with the non-const overload; the cast is only used to
// read, and the value is returned as a copy.
float Quaternion::operator[](int index) const { return const_cast<Quaternion&>(*this)[index]; }

Quaternion Quaternion::Euler(float x, float y, float z) {
    double sx, cx, sy, cy, sz, cz;
    // A quaternion stores the sine and cosine of half the angle, so each angle is halved first.
    SinCosDegrees(double(x) * 0.5, sx, cx);
    SinCosDegrees(double(y) * 0.5, sy, cy);
    SinCosDegrees(double(z) * 0.5, sz, cz);
    Quat yaw{0, sy, 0, cy};
    Quat pitch{sx, 0, 0, cx};
    Quat roll{0, 0, sz, cz};
    return ToFloat(Multiply(Multiply(yaw, pitch), roll));
}

Vector3 Quaternion::EulerAngles() const {
    double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
    if (length == 0.0 || !std::isfinite(length)) return Vector3::Zero;
    // Dividing by the length lets a quaternion that has drifted from unit length still give a
    // proper rotation matrix.
    double qx = x / length, qy = y / length, qz = z / length, qw = w / length;
    // The rotation matrix R = Ry * Rx * Rz (rows r, columns c).
    double m00 = 1.0 - 2.0 * (qy * qy + qz * qz);
    double m01 = 2.0 * (qx * qy - qw * qz);
    double m02 = 2.0 * (qx * qz + qw * qy);
    double m10 = 2.0 * (qx * qy + qw * qz);
    double m11 = 1.0 - 2.0 * (qx * qx + qz * qz);
    double m12 = 2.0 * (qy * qz - qw * qx);
    double m22 = 1.0 - 2.0 * (qx * qx + qy * qy);
    // Column 2 is the forward axis (cos p sin y, -sin p, cos p cos y); row 1 is
    // (cos p sin r, cos p cos r, -sin p).
    double sinPitch = std::clamp(-m12, -1.0, 1.0);
    // This is |cos p|, so atan2 below yields a pitch in [-90, 90] and stays accurate near the
    // ends, where an arcsine would not. The same positive factor cancels in the yaw and roll
    // arctangents, which is why it must not be near zero.
    double cosPitch = std::hypot(m02, m22);
    if (cosPitch > kGimbalCosine) {
        return {WrapDegrees(std::atan2(sinPitch, cosPitch)), WrapDegrees(std::atan2(m02, m22)),
                WrapDegrees(std::atan2(m10, m11))};
    }
    // Pitch +-90: row 0 is (cos(y -+ z), sin(y -+ z) * +-1, 0); with z = 0 it gives y alone.
    double pitch = sinPitch > 0.0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    // At pitch 90, yaw 30 with roll 10 comes back as yaw 20 and roll 0; at pitch -90 it comes back
    // as yaw 40.
    double yaw = sinPitch > 0.0 ? std::atan2(m01, m00) : std::atan2(-m01, m00);
    return {WrapDegrees(pitch), WrapDegrees(yaw), 0.0f};
}

Quaternion Quaternion::AngleAxis(float angleDegrees, Vector3 axis) {
    Dir direction = ToDir(axis);
    double length = Length(direction);
    if (length <= 1e-5) return Identity;
    double s, c;
    SinCosDegrees(double(angleDegrees) * 0.5, s, c);
    // Dividing by the length here normalises the axis and applies the sine in one step, so the
    // axis may have any length above the limit.
    Dir part = Scaled(direction, s / length);
    return ToFloat({part.x, part.y, part.z, c});
}

void Quaternion::ToAngleAxis(float& angleDegrees, Vector3& axis) const {
    double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
    double vectorLength = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    // With almost no vector part there is no axis to recover. The test is relative to the length,
    // so scaling the quaternion does not change the outcome.
    if (length == 0.0 || vectorLength <= 1e-12 * length) {
        angleDegrees = w < 0.0f ? 360.0f : 0.0f;
        axis = Vector3::Right;
        return;
    }
    // atan2 needs only the ratio, so no normalising is required. A negative w gives more than 180
    // degrees: vector length 0.7071 with w = -0.7071 gives 270.
    angleDegrees = float(2.0 * std::atan2(vectorLength, double(w)) * kRadToDeg);
    axis = {float(x / vectorLength), float(y / vectorLength), float(z / vectorLength)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Dir f = ToDir(forward);
    double forwardLength = Length(f);
    if (forwardLength <= 1e-5) return Identity;
    Dir zAxis = Scaled(f, 1.0 / forwardLength);
    Dir u = ToDir(up);
    double upLength = Length(u);
    Dir xAxis = upLength > 1e-5 ? Cross(Scaled(u, 1.0 / upLength), zAxis) : Dir{0, 0, 0};
    double xLength = Length(xAxis);
    // Both inputs are unit length, so xLength is the sine of the angle between them; near zero
    // they are parallel. An up that is too short arrives here as a zero vector and takes the same
    // path.
    if (xLength <= 1e-5) return ToFloat(FromTo(Dir{0, 0, 1}, zAxis));
    xAxis = Scaled(xAxis, 1.0 / xLength);
    // zAxis and xAxis are perpendicular unit vectors, so their cross product needs no normalising.
    Dir yAxis = Cross(zAxis, xAxis);
    return ToFloat(FromBasis(xAxis, yAxis, zAxis));
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) { return ToFloat(FromTo(ToDir(from), ToDir(to))); }

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // The absolute value treats q and -q as one rotation, and the minimum keeps rounding from
    // pushing the argument of acos above 1.
    float dot = std::fmin(std::fabs(Dot(a, b)), 1.0f);
    // The cutoff corresponds to about 0.16 degrees; smaller turns are reported as 0.
    return dot > 0.999999f ? 0.0f : float(2.0 * std::acos(double(dot)) * kRadToDeg);
}

Quaternion Quaternion::Inverse(Quaternion q) {
    float sqrLength = Dot(q, q);
    // Written as a negated comparison so that NaN also gives Identity.
    if (!(sqrLength > 0.0f)) return Identity;
    return {-q.x / sqrLength, -q.y / sqrLength, -q.z / sqrLength, q.w / sqrLength};
}

Quaternion Quaternion::Normalized() const {
    double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
    if (!(length > 1e-5)) return Identity;
    return ToFloat({x / length, y / length, z / length, w / length});
}

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
    // Without the flip, a and -a, the same rotation, would cancel halfway and Normalized() would
    // return Identity.
    if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .Normalized();
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    return LerpUnclamped(a, b, std::clamp(t, 0.0f, 1.0f));
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    Quat p{a.x, a.y, a.z, a.w};
    Quat q{b.x, b.y, b.z, b.w};
    double cosine = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    if (cosine < 0.0) {
        q = {-q.x, -q.y, -q.z, -q.w};
        cosine = -cosine;
    }
    double weightA, weightB;
    if (cosine > 0.9995) {
        // Nearly the same rotation: the sine ratio loses precision, and a lerp is as good.
        weightA = 1.0 - t;
        weightB = t;
    } else {
        // theta is half the turn between the two rotations. For 90 degrees apart theta is 45, and
        // at t = 0.5 both weights are sin 22.5 / sin 45 = 0.541.
        double theta = std::acos(std::min(cosine, 1.0));
        double sine = std::sin(theta);
        weightA = std::sin((1.0 - t) * theta) / sine;
        weightB = std::sin(t * theta) / sine;
    }
    Quat r{weightA * p.x + weightB * q.x, weightA * p.y + weightB * q.y, weightA * p.z + weightB * q.z,
           weightA * p.w + weightB * q.w};
    // Normalising matters most for the linear weights, whose blend is slightly shorter than unit
    // length between the ends.
    return ToFloat(r).Normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    return SlerpUnclamped(a, b, std::clamp(t, 0.0f, 1.0f));
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    // Returns the target itself within the cutoff, which also keeps the division below from
    // dividing by zero.
    if (angle == 0.0f) return to;
    // With 90 degrees to go and a limit of 30, t is 1/3. A negative limit gives a negative t and
    // turns away from the target.
    return SlerpUnclamped(from, to, std::fmin(1.0f, maxDegreesDelta / angle));
}

Vector3 operator*(Quaternion q, Vector3 v) {
    // v + 2w (u x v) + 2 u x (u x v), with u the vector part.
    Vector3 u{q.x, q.y, q.z};
    // A 90 degree yaw on Forward gives t = (1.414, 0, 0); the w term adds (1, 0, 0) and the last
    // cross product (0, 0, -1), leaving Right.
    Vector3 t = 2.0f * Vector3::Cross(u, v);
    return v + q.w * t + Vector3::Cross(u, t);
}

// Being a tolerance, this is not transitive: a == b and b == c do not guarantee a == c.
bool operator==(Quaternion a, Quaternion b) { return std::fmin(std::fabs(Quaternion::Dot(a, b)), 1.0f) > 0.999999f; }

std::string Quaternion::ToString() const { return fmt::format("({:.5f}, {:.5f}, {:.5f}, {:.5f})", x, y, z, w); }

std::ostream& operator<<(std::ostream& out, Quaternion q) {
    return out << fmt::format("({}, {}, {}, {})", q.x, q.y, q.z, q.w);
}

}  // namespace eng
