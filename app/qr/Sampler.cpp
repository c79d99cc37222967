#include "app/qr/Sampler.h"

#include "app/qr/Locator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace QRHarbor {

namespace {

Point MapChecked(const PerspectiveTransform& mapping, double x, double y) {
    const Point p = mapping.Map(x, y);
    if (!eng::IsFinite(p)) throw CodeRejected("the module grid maps to infinity");
    return p;
}

// Truncation toward zero as an int, for values already known to be finite; far values saturate
// instead of overflowing.
int TruncateToInt(double v) {
    constexpr double limit = std::numeric_limits<int>::max() / 2;
    if (v > limit) return static_cast<int>(limit);
    if (v < -limit) return static_cast<int>(-limit);
    return static_cast<int>(v);
}

}  // namespace

std::vector<Sample> Sampler::GetSamples(int max) const {
    const int d = qrWidth;
    const std::size_t perList = max > 0 ? static_cast<std::size_t>(max / 4) : 0;
    std::vector<Sample> q1, q2, q3, q4;
    for (auto* list : {&q1, &q2, &q3, &q4}) list->reserve(perList);

    // The pattern centres first: their 3x3 cores are the largest patches.
    TrySample(3, 3, 2, q1, perList);
    TrySample(d - 4, 3, 2, q4, perList);
    TrySample(3, d - 4, 2, q2, perList);
    TrySample(d - 7, d - 7, 2, q3, perList);
    for (int i = 0; i < d / 2; ++i)
        for (int j = 0; j < d / 2; ++j) {
            TrySample(i, j, 1, q1, perList);
            TrySample(d - 1 - i, j, 1, q4, perList);
            TrySample(i, d - 1 - j, 1, q2, perList);
            TrySample(d - 1 - i, d - 1 - j, 1, q3, perList);
        }

    std::vector<Sample> all;
    all.reserve(q1.size() + q2.size() + q3.size() + q4.size());
    for (auto* list : {&q1, &q2, &q3, &q4}) all.insert(all.end(), list->begin(), list->end());
    return all;
}

bool Sampler::TrySample(int x, int y, int step, std::vector<Sample>& list, std::size_t capacity) const {
    if (list.size() >= capacity) return false;
    if (!InsideGrid(x, y)) return false;

    // The neighbour one step back along the second axis, or the first of the others that lies in
    // the grid.
    int nx = x, ny = y - step;
    if (!InsideGrid(nx, ny)) {
        if (InsideGrid(x + step, y)) nx = x + step, ny = y;
        else if (InsideGrid(x, y + step)) nx = x, ny = y + step;
        else if (InsideGrid(x - step, y)) nx = x - step, ny = y;
        else nx = -1;
    }
    if (nx >= 0 && ModuleBlack(nx, ny)) return false;
    // The centring walks find the middle of the module's patch of colour, which is the module only
    // when its four neighbours have the other colour; beyond the grid lies the light quiet zone.
    const bool black = ModuleBlack(x, y);
    const int around[4][2] = {{x - step, y}, {x + step, y}, {x, y - step}, {x, y + step}};
    for (const auto& [ax, ay] : around)
        if ((InsideGrid(ax, ay) && ModuleBlack(ax, ay)) == black) return false;

    const Point centre = MapChecked(mapping, x + 0.5, y + 0.5);
    const Point further = MapChecked(mapping, x + step + 0.5, y + step + 0.5);
    const int n = TruncateToInt(eng::Distance(centre, further));
    const int cx = TruncateToInt(centre.x), cy = TruncateToInt(centre.y);
    if (!image->Contains(cx, cy)) return false;  // a module off the image cannot be measured
    const bool reference = image->At(cx, cy);

    const int w = image->Width(), h = image->Height();
    int px = cx, py = cy;
    int left = px, right = px, top = py, bottom = py;
    for (int iteration = 0; iteration < iterations; ++iteration) {
        // Each walk ends on the first pixel of the other colour, after n steps, or at the edge.
        left = right = px;
        top = bottom = py;
        for (int k = 1; k <= n; ++k) {
            left = px - k;
            if (left <= 0) { left = 0; break; }
            if (image->At(left, cy) != reference) break;
        }
        for (int k = 1; k <= n; ++k) {
            right = px + k;
            if (right >= w - 1) { right = w - 1; break; }
            if (image->At(right, cy) != reference) break;
        }
        for (int k = 1; k <= n; ++k) {
            top = py - k;
            if (top <= 0) { top = 0; break; }
            if (image->At(cx, top) != reference) break;
        }
        for (int k = 1; k <= n; ++k) {
            bottom = py + k;
            if (bottom >= h - 1) { bottom = h - 1; break; }
            if (image->At(cx, bottom) != reference) break;
        }
        px = (left + right) / 2;
        py = (top + bottom) / 2;
    }
    // A walk that went beyond the module's own extent in the image ran into a neighbour of the
    // same colour (across a corner): its centre would be off.
    // The patch is the module for step 1 and the 3 x 3 core of a pattern for step 2.
    const double half = step - 0.5;
    double minX = centre.x, maxX = centre.x, minY = centre.y, maxY = centre.y;
    for (const double gx : {x + 0.5 - half, x + 0.5 + half})
        for (const double gy : {y + 0.5 - half, y + 0.5 + half}) {
            const Point corner = MapChecked(mapping, gx, gy);
            minX = std::min(minX, corner.x), maxX = std::max(maxX, corner.x);
            minY = std::min(minY, corner.y), maxY = std::max(maxY, corner.y);
        }
    if (right - left > maxX - minX + 2 || bottom - top > maxY - minY + 2) return false;
    list.push_back({{double(px), double(py)}, {x + 0.5, y + 0.5}});
    return true;
}

}  // namespace QRHarbor
