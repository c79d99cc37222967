/*
 * Tests rectangles against points and each other, converts points to and from fractions of a
 * rectangle, and prints them.
 */
#include "engine/math/Rect.h"

#include <fmt/format.h>

#include <ostream>

namespace eng {

namespace {

// The same area with non-negative width and height.
Rect Upright(const Rect& r) {
    // With x = 10 and width = -4 the result is x = 6 and width = 4, the same span from 6 to 10.
    Rect result = r;
    if (result.width < 0.0f) {
        result.x += result.width;
        result.width = -result.width;
    }
    if (result.height < 0.0f) {
        result.y += result.height;
        result.height = -result.height;
    }
    return result;
}

}  // namespace

bool Rect::Contains(Vector2 point, bool allowInverse) const {
    const Rect r = allowInverse ? Upright(*this) : *this;
    // Without allowInverse a negative width puts XMax below XMin, so no point can pass both tests.
    return point.x >= r.XMin() && point.x < r.XMax() && point.y >= r.YMin() && point.y < r.YMax();
}

bool Rect::Overlaps(const Rect& other, bool allowInverse) const {
    const Rect a = allowInverse ? Upright(*this) : *this;
    const Rect b = allowInverse ? Upright(other) : other;
    return b.XMax() > a.XMin() && b.XMin() < a.XMax() && b.YMax() > a.YMin() && b.YMin() < a.YMax();
}

Vector2 Rect::PointToNormalized(Vector2 point) const {
    // An axis of zero size yields 0 instead of a division by zero, so on that axis
    // NormalizedToPoint returns the minimum edge, whatever the point was.
    return {width != 0.0f ? (point.x - x) / width : 0.0f, height != 0.0f ? (point.y - y) / height : 0.0f};
}

Vector2 Rect::NormalizedToPoint(Vector2 normalized) const {
    return {x + width * normalized.x, y + height * normalized.y};
}

std::string Rect::ToString() const {
    return fmt::format("(x:{:.2f}, y:{:.2f}, width:{:.2f}, height:{:.2f})", x, y, width, height);
}

std::ostream& operator<<(std::ostream& out, const Rect& rect) {
    // Prints full precision, unlike the two decimals of ToString.
    return out << fmt::format("(x:{}, y:{}, width:{}, height:{})", rect.x, rect.y, rect.width, rect.height);
}

}  // namespace eng
