/*
 * Turns a located code into a flat array of module bits by building one perspective mapping and
 * reading a single pixel per module through it. Any sample too far outside the image rejects the
 * whole code.
 */
#include "app/qr/Extractor.h"

#include <algorithm>
#include <cmath>

#include "app/qr/Locator.h"

namespace QRHarbor {

// Finder centres lie 3.5 modules in from the edges, and the fourth point 6.5 in from the far ones:
// for d = 25 it is (18.5, 18.5).
PerspectiveTransform Extractor::GridToImage(const QRLocation& location) {
    const double d = location.dimension;
    return PerspectiveTransform::QuadrilateralToQuadrilateral(
        {3.5, 3.5}, {d - 3.5, 3.5}, {d - 6.5, d - 6.5}, {3.5, d - 3.5}, location.topLeft, location.topRight,
        location.alignmentPattern, location.bottomLeft);
}

ExtractedGrid Extractor::Extract(const eng::BitImage& image, const QRLocation& location) {
    const int d = location.dimension;
    ExtractedGrid grid;
    grid.mapping = GridToImage(location);
    if (!grid.mapping.IsFinite()) throw CodeRejected("degenerate module grid");
    grid.bits.resize(static_cast<std::size_t>(d) * static_cast<std::size_t>(d));
    const double maxX = image.Width(), maxY = image.Height();
    for (int r = 0; r < d; ++r)
        for (int c = 0; c < d; ++c) {
            const Point p = grid.mapping.Map(c + 0.5, r + 0.5);
            // Written as a negated conjunction so that a NaN coordinate, which fails every
            // comparison, is rejected before the integer casts.
            if (!(p.x >= -1 && p.y >= -1 && p.x <= maxX && p.y <= maxY))
                throw CodeRejected("module grid leaves the image");
            // One pixel off an edge is read at the edge.
            const int x = std::clamp(static_cast<int>(p.x), 0, image.Width() - 1);
            const int y = std::clamp(static_cast<int>(p.y), 0, image.Height() - 1);
            grid.bits[static_cast<std::size_t>(r) * d + c] = image.Black(x, y) ? 1 : 0;
        }
    return grid;
}

}  // namespace QRHarbor
