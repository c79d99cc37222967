/*
 * Measures a code from its three finder pattern centres. Pixel walks through each centre give run
 * lengths, which ModuleSize averages into pixels per module; ComputeDimension divides the centre
 * distances by that size and snaps the result to a valid dimension. EstimateAlignmentPattern uses
 * the same size to predict where the fourth reference point lies. Unusable geometry ends in an
 * exception, not in a guessed result.
 */
#include "app/qr/Locator.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <utility>

#include "engine/qr/QrVersionTable.h"

namespace QRHarbor {

namespace {

void RequireFinite(Point p) {
    if (!eng::IsFinite(p)) throw CodeRejected("non-finite finder pattern position");
}

// The point where the line from `from` through `to` leaves the image, or `to` when it stays inside.
Point ClipToImage(const eng::BitImage& image, Point from, Point to) {
    const double maxX = image.Width() - 1, maxY = image.Height() - 1;
    double scale = 1;
    const double dx = to.x - from.x, dy = to.y - from.y;
    // Each test uses the scale left by the one before, so for a start inside the image it can only
    // shrink. With maxX = 99, from.x = 90 and to.x = 110, it becomes 9 / 20 = 0.45 and the line
    // ends at x = 99.
    if (from.x + dx * scale < 0) scale = -from.x / dx;
    if (from.x + dx * scale > maxX) scale = (maxX - from.x) / dx;
    if (from.y + dy * scale < 0) scale = -from.y / dy;
    if (from.y + dy * scale > maxY) scale = (maxY - from.y) / dy;
    return {from.x + dx * scale, from.y + dy * scale};
}

}  // namespace

// Walks from a finder centre outwards and measures the black, white and black runs in pixels along
// the line. Starting outside the image or with a non-finite point gives zeros; reaching the edge
// or the end point gives the runs collected so far.
std::array<double, 3> Locator::RunsAlong(const eng::BitImage& image, Point from, Point to) {
    std::array<double, 3> runs{};
    if (!eng::IsFinite(from)) return runs;
    const int x0 = static_cast<int>(from.x), y0 = static_cast<int>(from.y);
    if (!image.Contains(x0, y0) || !eng::IsFinite(to)) return runs;
    const int x1 = static_cast<int>(to.x), y1 = static_cast<int>(to.y);
    // Walk along the major axis, stepping the minor one when the error says so.
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    int a0 = steep ? y0 : x0, b0 = steep ? x0 : y0;
    const int a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;
    const int da = std::abs(a1 - a0), db = std::abs(b1 - b0);
    const int stepA = a0 < a1 ? 1 : -1, stepB = b0 < b1 ? 1 : -1;
    // Each major-axis step covers this much of the slanted line: for 4 across and 3 down, 5 / 4 =
    // 1.25 pixels.
    const double stepLength = da > 0 ? std::hypot(da, db) / da : 1.0;
    int error = -da / 2;
    int state = 0;  // 0 and 2: in black, 1: in white
    for (int a = a0, b = b0;; a += stepA) {
        const int px = steep ? b : a, py = steep ? a : b;
        if (!image.Contains(px, py)) break;
        // The colour no longer fits the current run, so the next one starts; the third change is
        // the pattern's outer edge and ends the walk.
        if (image.Black(px, py) != (state % 2 == 0)) {
            if (++state == 3) break;
        }
        runs[static_cast<std::size_t>(state)] += stepLength;
        if (a == a1) break;
        error += db;
        if (error > 0) {
            if (b == b1) break;
            b += stepB;
            error -= da;
        }
    }
    return runs;
}

std::array<double, 5> Locator::FinderRuns(const eng::BitImage& image, Point from, Point to) {
    if (!eng::IsFinite(from) || !eng::IsFinite(to) || !image.Contains(static_cast<int>(from.x), static_cast<int>(from.y)))
        return {};
    const Point ahead = ClipToImage(image, from, to);
    // The target mirrored through the centre, so the second walk covers the opposite half of the
    // same line.
    const Point behind = ClipToImage(image, from, from - (to - from));
    const auto forward = RunsAlong(image, from, ahead);
    const auto backward = RunsAlong(image, from, behind);
    // Both walks counted the centre pixel.
    const Point d = to - from;
    const double along = std::max(std::fabs(d.x), std::fabs(d.y));
    const double stepLength = along > 0 ? std::hypot(d.x, d.y) / along : 1.0;
    // One step is taken off for the shared pixel; the floor of zero covers a centre that is white,
    // where neither walk counted it.
    const double centre = std::max(forward[0] + backward[0] - stepLength, 0.0);
    return {backward[2], backward[1], centre, forward[1], forward[2]};
}

// A finder pattern is seven modules wide, so runs of 4, 4, 12, 4 and 4 pixels total 28 and give a
// size of 4. Averaging four lines, two through the top left centre and one through each other
// centre, evens out local errors.
double Locator::ModuleSize(const eng::BitImage& image, Point topLeft, Point topRight, Point bottomLeft) {
    RequireFinite(topLeft);
    RequireFinite(topRight);
    RequireFinite(bottomLeft);
    const std::pair<Point, Point> lines[] = {
        {topLeft, bottomLeft}, {topLeft, topRight}, {bottomLeft, topLeft}, {topRight, topLeft}};
    double sum = 0;
    for (const auto& [from, to] : lines) {
        double total = 0;
        for (double run : FinderRuns(image, from, to)) total += run;
        sum += total / 7.0;
    }
    const double moduleSize = sum / 4;
    // The negated test also catches NaN.
    if (!(moduleSize >= 1)) throw std::runtime_error("Invalid module size");
    return moduleSize;
}

Dimension Locator::ComputeDimension(const eng::BitImage& image, Point topLeft, Point topRight, Point bottomLeft) {
    const double moduleSize = ModuleSize(image, topLeft, topRight, bottomLeft);
    return {DimensionOf(eng::Distance(topLeft, topRight), eng::Distance(topLeft, bottomLeft), moduleSize),
            moduleSize};
}

// For distances of 72 and 74 at module size 4, the quotients 18 and 18.5 both round to 18; their
// mean plus 7 is 25. The 7 restores the 3.5 modules between each finder centre and the code's
// edge.
int Locator::DimensionOf(double across, double down, double moduleSize) {
    // nearbyint rounds halves to even in the default rounding mode.
    const double acrossModules = std::nearbyint(across / moduleSize);
    const double downModules = std::nearbyint(down / moduleSize);
    // Bounds the values before the casts to int, which are undefined for NaN or values out of
    // range.
    if (!(acrossModules >= 0 && downModules >= 0 && acrossModules < 1e6 && downModules < 1e6))
        throw CodeRejected("finder patterns too far apart");
    const int c = (static_cast<int>(acrossModules) + static_cast<int>(downModules)) / 2;
    int dimension = c + 7;
    // Valid dimensions leave remainder 1 modulo 4, so 24 and 26 both become 25. Remainder 3 is two
    // away from either neighbour and is left to the validity check.
    switch (dimension & 3) {
        case 0: ++dimension; break;
        case 2: --dimension; break;
        default: break;
    }
    if (!eng::QrVersionTable::IsValidDimension(dimension))
        throw CodeRejected("invalid dimension " + std::to_string(dimension));
    return dimension;
}

Point Locator::EstimateAlignmentPattern(Point topLeft, Point topRight, Point bottomLeft, double moduleSize) {
    const double modules =
        ((eng::Distance(topLeft, bottomLeft) + eng::Distance(topLeft, topRight)) / 2) / moduleSize;
    // The three centres span a parallelogram, and the alignment pattern lies 3 modules short of
    // its fourth corner on both axes. With 18 modules between centres the factor is 1 - 3 / 18, so
    // 15 modules are added to 3.5, giving 18.5.
    return topLeft + (topRight - topLeft + bottomLeft - topLeft) * (1 - 3 / modules);
}

}  // namespace QRHarbor
