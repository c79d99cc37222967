#pragma once
// An axis-aligned rectangle: x, y is its minimum corner (the bottom left, as screen and UI
// coordinates run from the bottom left up and to the right), width and height its size.
//
// Contains is half-open: a point on the minimum edges is inside, one on the maximum edges is not,
// so adjacent rectangles never both contain a point; Overlaps needs a common area (touching edges
// do not overlap). A rectangle with a negative width or height contains nothing; pass
// allowInverse to treat it as the area it spans. `==` is exact.

#include <iosfwd>
#include <string>

#include "engine/math/Vector2.h"

namespace eng {

class Rect {
public:
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    constexpr Rect() = default;
    constexpr Rect(float xIn, float yIn, float widthIn, float heightIn)
        : x(xIn), y(yIn), width(widthIn), height(heightIn) {}
    constexpr Rect(Vector2 position, Vector2 size) : x(position.x), y(position.y), width(size.x), height(size.y) {}

    static const Rect Zero;
    static constexpr Rect MinMaxRect(float xMin, float yMin, float xMax, float yMax) {
        return {xMin, yMin, xMax - xMin, yMax - yMin};
    }

    constexpr float XMin() const { return x; }
    constexpr float YMin() const { return y; }
    constexpr float XMax() const { return x + width; }
    constexpr float YMax() const { return y + height; }
    constexpr Vector2 Min() const { return {XMin(), YMin()}; }
    constexpr Vector2 Max() const { return {XMax(), YMax()}; }
    constexpr Vector2 Position() const { return {x, y}; }
    constexpr Vector2 Size() const { return {width, height}; }
    constexpr Vector2 Center() const { return {x + width / 2.0f, y + height / 2.0f}; }

    // The edge setters keep the opposite edge where it is.
    constexpr void SetXMin(float value) { width = XMax() - value; x = value; }
    constexpr void SetYMin(float value) { height = YMax() - value; y = value; }
    constexpr void SetXMax(float value) { width = value - x; }
    constexpr void SetYMax(float value) { height = value - y; }
    constexpr void SetMin(Vector2 value) { SetXMin(value.x); SetYMin(value.y); }
    constexpr void SetMax(Vector2 value) { SetXMax(value.x); SetYMax(value.y); }
    // These keep the size.
    constexpr void SetPosition(Vector2 value) { x = value.x; y = value.y; }
    constexpr void SetCenter(Vector2 value) { x = value.x - width / 2.0f; y = value.y - height / 2.0f; }
    // This keeps the minimum corner.
    constexpr void SetSize(Vector2 value) { width = value.x; height = value.y; }

    bool Contains(Vector2 point, bool allowInverse = false) const;
    bool Overlaps(const Rect& other, bool allowInverse = false) const;

    // (0, 0) at the minimum corner, (1, 1) at the maximum one; not clamped.
    Vector2 PointToNormalized(Vector2 point) const;
    Vector2 NormalizedToPoint(Vector2 normalized) const;

    friend constexpr bool operator==(const Rect& a, const Rect& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }

    // "(x:0.00, y:0.00, width:0.00, height:0.00)", for log lines.
    std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const Rect& rect);

inline constexpr Rect Rect::Zero{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace eng
