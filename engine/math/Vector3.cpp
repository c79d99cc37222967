/*
 * Does the 3D vector work that needs square roots, arc cosines, exceptions or text formatting, on
 * top of the inline arithmetic of the class. Angle gives SignedAngle its size, while Project and
 * ProjectOnPlane split a vector into the parts along and across a direction. No mutable state is
 * shared between calls.
 */
#include "engine/math/Vector3.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

namespace eng {

namespace {
constexpr float kMinLength = 1e-5f;
// Lets the projections compare squared lengths directly, without a square root.
constexpr float kMinSqrLength = kMinLength * kMinLength;
}  // namespace

float& Vector3::operator[](int index) {
    switch (index) {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        default: throw std::out_of_range("Vector3 index " + std::to_string(index) + " is not 0, 1 or 2");
    }
}

float Vector3::operator[](int index) const { return const_cast<Vector3&>(*this)[index]; }

float Vector3::Magnitude() const { return std::sqrt(SqrMagnitude()); }

Vector3 Vector3::Normalized() const {
    float length = Magnitude();
    return length > kMinLength ? *this / length : Zero;
}

float Vector3::Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }

float Vector3::Angle(Vector3 from, Vector3 to) {
    // Double precision: the product of the squared lengths neither overflows nor underflows.
    double lengths = std::sqrt(double(from.SqrMagnitude()) * double(to.SqrMagnitude()));
    if (lengths < 1e-15) return 0.0f;
    double dot = double(from.x) * to.x + double(from.y) * to.y + double(from.z) * to.z;
    return float(std::acos(std::clamp(dot / lengths, -1.0, 1.0)) * (180.0 / 3.14159265358979323846));
}

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    float angle = Angle(from, to);
    // Only the side of the turn plane that axis points to matters, so axis need not have unit
    // length.
    return Dot(axis, Cross(from, to)) < 0.0f ? -angle : angle;
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 toTarget = target - current;
    float sqrDistance = toTarget.SqrMagnitude();
    // The equality test also covers a negative step at zero distance, which would otherwise divide
    // 0 by 0. A negative step elsewhere moves away from target.
    if (sqrDistance == 0.0f || (maxDistanceDelta >= 0.0f && sqrDistance <= maxDistanceDelta * maxDistanceDelta)) {
        return target;
    }
    return current + toTarget / std::sqrt(sqrDistance) * maxDistanceDelta;
}

Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
    float sqrLength = onNormal.SqrMagnitude();
    if (sqrLength <= kMinSqrLength) return Zero;
    // Dividing by the squared length makes a unit normal unnecessary: (2, 3, 0) onto (4, 0, 0) has
    // a factor of 8 / 16 and gives (2, 0, 0).
    return onNormal * (Dot(v, onNormal) / sqrLength);
}

Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 planeNormal) {
    float sqrLength = planeNormal.SqrMagnitude();
    if (sqrLength <= kMinSqrLength) return v;
    // The remainder of the split in Project: (2, 3, 0) with normal (4, 0, 0) leaves (0, 3, 0).
    return v - planeNormal * (Dot(v, planeNormal) / sqrLength);
}

// Unlike the projections, this does not divide by the normal's squared length, so the normal must
// already have unit length.
Vector3 Vector3::Reflect(Vector3 direction, Vector3 normal) { return direction - 2.0f * Dot(normal, direction) * normal; }

Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
    float sqrLength = v.SqrMagnitude();
    if (sqrLength <= maxLength * maxLength) return v;
    return v / std::sqrt(sqrLength) * maxLength;
}

std::string Vector3::ToString() const { return fmt::format("({:.2f}, {:.2f}, {:.2f})", x, y, z); }

std::ostream& operator<<(std::ostream& out, Vector3 v) { return out << fmt::format("({}, {}, {})", v.x, v.y, v.z); }

}  // namespace eng
