/*
 * Computes the size, scaled copies and text form of an integer pixel box, passing each computed
 * number through Truncated so that it stays in the 32-bit range.
 */
#include "app/qr/AABB.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace QRHarbor {

namespace {

std::int32_t Truncated(double value) {
    // NaN compares false with both bounds and would reach the cast, whose result is undefined for
    // it.
    if (std::isnan(value)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    if (value <= lo) return std::numeric_limits<std::int32_t>::min();
    if (value >= hi) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);  // toward zero
}

// In float, as the box's own arithmetic is: x * f rounds to a float before it is cut.
AABB Scaled(const AABB& box, float f, bool divide) {
    auto one = [&](std::int32_t v) {
        // For example 41 / 2.0f = 20.5 becomes 20, and -41 / 2.0f becomes -20.
        const float value = divide ? static_cast<float>(v) / f : static_cast<float>(v) * f;
        return Truncated(value);
    };
    return AABB{one(box.x), one(box.y), one(box.x2), one(box.y2)};
}

}  // namespace

// Subtracting in double cannot overflow: x = -1 and x2 = 2147483647 give 2147483648, which is
// clamped to 2147483647.
std::int32_t AABB::w() const { return Truncated(static_cast<double>(x2) - x); }
std::int32_t AABB::h() const { return Truncated(static_cast<double>(y2) - y); }

AABB AABB::operator*(float factor) const { return Scaled(*this, factor, false); }
AABB AABB::operator/(float divisor) const { return Scaled(*this, divisor, true); }

std::string AABB::ToString() const { return fmt::format("x: {}, y: {}, w: {}, h: {}", x, y, w(), h()); }

}  // namespace QRHarbor
