#include "tests/support/qr/QrPlacement.h"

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

}  // namespace test
