/*
 * Maps between module and image coordinates in both directions. The flat placement holds two
 * projective transforms built from the same four corner pairs, one for each direction. The mapped
 * placement has only the forward map, so it searches for the module, starting from the answer of
 * another placement.
 */
#include "tests/support/qr/QrPlacement.h"

#include <cmath>

namespace test {

QrFlatPlacement::QrFlatPlacement(int dimension, eng::QrPoint topLeft, eng::QrPoint topRight,
                                 eng::QrPoint bottomRight, eng::QrPoint bottomLeft) {
    const double d = dimension;
    toImage = eng::PerspectiveTransform::QuadrilateralToQuadrilateral({0, 0}, {d, 0}, {d, d}, {0, d}, topLeft,
                                                                      topRight, bottomRight, bottomLeft);
    toModule = eng::PerspectiveTransform::QuadrilateralToQuadrilateral(topLeft, topRight, bottomRight, bottomLeft,
                                                                       {0, 0}, {d, 0}, {d, d}, {0, d});
}

QrFlatPlacement QrFlatPlacement::Upright(int dimension, eng::QrPoint origin, double modulePixels) {
    const double side = dimension * modulePixels;
    return {dimension, origin, {origin.x + side, origin.y}, {origin.x + side, origin.y + side}, {origin.x, origin.y + side}};
}

std::optional<eng::QrPoint> QrFlatPlacement::ToModule(eng::QrPoint image) const {
    const auto p = toModule.Map(image);
    if (!eng::IsFinite(p)) return std::nullopt;
    return p;
}

eng::QrPoint QrFlatPlacement::ToImage(eng::QrPoint module) const { return toImage.Map(module); }

QrMappedPlacement::QrMappedPlacement(std::function<eng::QrPoint(eng::QrPoint)> toImageIn,
                                     std::shared_ptr<const QrPlacement> startIn)
    : toImage(std::move(toImageIn)), start(std::move(startIn)) {}

// Newton's method in two dimensions, with at most eight corrections; without a start from the flat
// map there is no answer.
std::optional<eng::QrPoint> QrMappedPlacement::ToModule(eng::QrPoint image) const {
    auto m = start->ToModule(image);
    if (!m) return std::nullopt;
    constexpr double kStep = 1e-3;
    for (int iteration = 0; iteration < 8; ++iteration) {
        const eng::QrPoint at = toImage(*m);
        const double ex = at.x - image.x, ey = at.y - image.y;
        if (!std::isfinite(ex) || !std::isfinite(ey)) return std::nullopt;
        // The squared error is compared, so the search stops within a thousandth of a pixel.
        if (ex * ex + ey * ey < 1e-6) return m;
        const eng::QrPoint dx = toImage({m->x + kStep, m->y}), dy = toImage({m->x, m->y + kStep});
        // The Jacobian by forward differences: a and b are the change of image x per module column
        // and row, c and d that of image y.
        const double a = (dx.x - at.x) / kStep, b = (dy.x - at.x) / kStep;
        const double c = (dx.y - at.y) / kStep, d = (dy.y - at.y) / kStep;
        const double det = a * d - b * c;
        // Written as a negated comparison so that a NaN determinant also ends the search, before
        // the division.
        if (!(std::fabs(det) > 1e-12)) return std::nullopt;
        // Subtracts the inverse Jacobian times the error. With a = d = 4, b = c = 0 and an error
        // of 2 pixels in x, the column moves back by 0.5.
        m = eng::QrPoint{m->x - (d * ex - b * ey) / det, m->y - (-c * ex + a * ey) / det};
    }
    return m;
}

}  // namespace test
