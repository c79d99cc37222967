/*
 * Does the 2D vector work that needs square roots, arc cosines, exceptions or text formatting.
 * Lengths come from SqrMagnitude through Magnitude, and SignedAngle takes its size from Angle and
 * its sign from Cross. No mutable state is shared, so calls need no particular order.
 */
#include "engine/math/Vector2.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

namespace eng {

float& Vector2::operator[](int index) {
    switch (index) {
        case 0: return x;
        case 1: return y;
        default: throw std::out_of_range("Vector2 index " + std::to_string(index) + " is not 0 or 1");
    }
}

// The cast lets the const overload reuse the switch and its range check; the component is read and
// returned as a copy.
float Vector2::operator[](int index) const { return const_cast<Vector2&>(*this)[index]; }

float Vector2::Magnitude() const { return std::sqrt(SqrMagnitude()); }

Vector2 Vector2::Normalized() const {
    float length = Magnitude();
    return length > 1e-5f ? *this / length : Zero;
}

float Vector2::Distance(Vector2 a, Vector2 b) { return (a - b).Magnitude(); }

float Vector2::Angle(Vector2 from, Vector2 to) {
    double lengths = std::sqrt(double(from.SqrMagnitude()) * double(to.SqrMagnitude()));
    if (lengths < 1e-15) return 0.0f;
    double cosine = (double(from.x) * to.x + double(from.y) * to.y) / lengths;
    // Rounding can carry the cosine of parallel vectors just past 1, where acos gives NaN, hence
    // the clamp.
    return float(std::acos(std::clamp(cosine, -1.0, 1.0)) * (180.0 / 3.14159265358979323846));
}

float Vector2::SignedAngle(Vector2 from, Vector2 to) {
    float angle = Angle(from, to);
    // From (0, 1) to (1, 0) the cross product is -1, so the result is -90; a zero cross product
    // keeps the plus sign.
    return Cross(from, to) < 0.0f ? -angle : angle;
}

Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
    Vector2 toTarget = target - current;
    float sqrDistance = toTarget.SqrMagnitude();
    if (sqrDistance == 0.0f || (maxDistanceDelta >= 0.0f && sqrDistance <= maxDistanceDelta * maxDistanceDelta)) {
        return target;
    }
    return current + toTarget / std::sqrt(sqrDistance) * maxDistanceDelta;
}

// The normal must have unit length: (1, -1) against (0, 1) has a dot product of -1 and gives (1,
// 1).
Vector2 Vector2::Reflect(Vector2 direction, Vector2 normal) { return direction - 2.0f * Dot(normal, direction) * normal; }

Vector2 Vector2::ClampMagnitude(Vector2 v, float maxLength) {
    float sqrLength = v.SqrMagnitude();
    // A zero vector always returns here, so the division below has a nonzero length.
    if (sqrLength <= maxLength * maxLength) return v;
    return v / std::sqrt(sqrLength) * maxLength;
}

std::string Vector2::ToString() const { return fmt::format("({:.2f}, {:.2f})", x, y); }

std::ostream& operator<<(std::ostream& out, Vector2 v) { return out << fmt::format("({}, {})", v.x, v.y); }

}  // namespace eng
