/*
 * Does the 4D vector work that needs square roots, exceptions or text formatting. All four
 * components count alike: w takes part in lengths, distances and projections just as x, y and z
 * do.
 */
#include "engine/math/Vector4.h"

#include <fmt/format.h>

#include <cmath>
#include <ostream>
#include <stdexcept>

namespace eng {

float& Vector4::operator[](int index) {
    switch (index) {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        case 3: return w;
        default: throw std::out_of_range("Vector4 index " + std::to_string(index) + " is not 0 to 3");
    }
}

float Vector4::operator[](int index) const { return const_cast<Vector4&>(*this)[index]; }

float Vector4::Magnitude() const { return std::sqrt(SqrMagnitude()); }

Vector4 Vector4::Normalized() const {
    float length = Magnitude();
    return length > 1e-5f ? *this / length : Zero;
}

float Vector4::Distance(Vector4 a, Vector4 b) { return (a - b).Magnitude(); }

Vector4 Vector4::MoveTowards(Vector4 current, Vector4 target, float maxDistanceDelta) {
    Vector4 toTarget = target - current;
    float sqrDistance = toTarget.SqrMagnitude();
    // Arriving within the step returns target itself, so repeated calls end exactly on it instead
    // of hovering around it through rounding.
    if (sqrDistance == 0.0f || (maxDistanceDelta >= 0.0f && sqrDistance <= maxDistanceDelta * maxDistanceDelta)) {
        return target;
    }
    return current + toTarget / std::sqrt(sqrDistance) * maxDistanceDelta;
}

Vector4 Vector4::Project(Vector4 a, Vector4 b) {
    float sqrLength = b.SqrMagnitude();
    // The limit is the square of 1e-5, because it is compared with a squared length; it also keeps
    // a zero b out of the division.
    if (sqrLength <= 1e-10f) return Zero;
    // b may have any length above the limit, since its squared length is divided out.
    return b * (Dot(a, b) / sqrLength);
}

std::string Vector4::ToString() const { return fmt::format("({:.2f}, {:.2f}, {:.2f}, {:.2f})", x, y, z, w); }

std::ostream& operator<<(std::ostream& out, Vector4 v) {
    return out << fmt::format("({}, {}, {}, {})", v.x, v.y, v.z, v.w);
}

}  // namespace eng
