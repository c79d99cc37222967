#pragma once
// A point in image pixels (x right, y down) in double precision, as QR geometry is computed.

namespace eng {

struct QrPoint {
    double x = 0;
    double y = 0;

    friend constexpr QrPoint operator+(QrPoint a, QrPoint b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr QrPoint operator-(QrPoint a, QrPoint b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr QrPoint operator*(QrPoint a, double s) { return {a.x * s, a.y * s}; }
    friend constexpr bool operator==(QrPoint a, QrPoint b) { return a.x == b.x && a.y == b.y; }
};

// The z component of the 2D cross product.
constexpr double Cross(QrPoint a, QrPoint b) { return a.x * b.y - a.y * b.x; }
double Distance(QrPoint a, QrPoint b);
bool IsFinite(QrPoint p);

}  // namespace eng
