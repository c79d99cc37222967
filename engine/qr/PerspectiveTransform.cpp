/*
 * Builds and combines 3 x 3 projective maps. The unit square serves as the common middle step: one
 * quadrilateral is taken to the square by an adjoint, then the square to the other quadrilateral,
 * and Times joins the two into one map. Degenerate corners are not rejected here; they show up as
 * non-finite values that IsFinite or the mapped point reveals.
 */
#include "engine/qr/PerspectiveTransform.h"

#include <cmath>
#include <initializer_list>

namespace eng {

namespace {

// Arguments come in threes: the x, y and constant coefficients of the new x, then of the new y,
// then of the denominator. Swapping to row order would transpose the map.
PerspectiveTransform Make(double a11, double a21, double a31, double a12, double a22, double a32, double a13,
                          double a23, double a33) {
    PerspectiveTransform t;
    t.a11 = a11, t.a21 = a21, t.a31 = a31;
    t.a12 = a12, t.a22 = a22, t.a32 = a32;
    t.a13 = a13, t.a23 = a23, t.a33 = a33;
    return t;
}

}  // namespace

PerspectiveTransform PerspectiveTransform::SquareToQuadrilateral(QrPoint p0, QrPoint p1, QrPoint p2, QrPoint p3) {
    const double dx3 = p0.x - p1.x + p2.x - p3.x;
    const double dy3 = p0.y - p1.y + p2.y - p3.y;
    // Both sums are zero exactly when p0 + p2 equals p1 + p3, so the diagonals share a midpoint.
    if (dx3 == 0 && dy3 == 0) {
        // A parallelogram: the map is affine.
        return Make(p1.x - p0.x, p2.x - p1.x, p0.x, p1.y - p0.y, p2.y - p1.y, p0.y, 0, 0, 1);
    }
    const double dx1 = p1.x - p2.x, dx2 = p3.x - p2.x;
    const double dy1 = p1.y - p2.y, dy2 = p3.y - p2.y;
    // Zero when p2 lies in line with p1 and p3; the divisions then give infinities or NaN.
    const double den = dx1 * dy2 - dx2 * dy1;
    const double a13 = (dx3 * dy2 - dx2 * dy3) / den;
    const double a23 = (dx1 * dy3 - dx3 * dy1) / den;
    // For (0,0), (4,0), (3,2), (1,2), a13 is 0 and a23 is 1, so (1,1) has denominator 2 and maps
    // to (6/2, 4/2) = (3,2), which is p2.
    return Make(p1.x - p0.x + a13 * p1.x, p3.x - p0.x + a23 * p3.x, p0.x, p1.y - p0.y + a13 * p1.y,
                p3.y - p0.y + a23 * p3.y, p0.y, a13, a23, 1);
}

PerspectiveTransform PerspectiveTransform::QuadrilateralToSquare(QrPoint p0, QrPoint p1, QrPoint p2, QrPoint p3) {
    // The adjoint is the inverse up to a scale, which a projective map ignores.
    return SquareToQuadrilateral(p0, p1, p2, p3).BuildAdjoint();
}

PerspectiveTransform PerspectiveTransform::QuadrilateralToQuadrilateral(QrPoint from0, QrPoint from1, QrPoint from2,
                                                                        QrPoint from3, QrPoint to0, QrPoint to1,
                                                                        QrPoint to2, QrPoint to3) {
    const auto toSquare = QuadrilateralToSquare(from0, from1, from2, from3);
    const auto fromSquare = SquareToQuadrilateral(to0, to1, to2, to3);
    return fromSquare.Times(toSquare);
}

// Cofactors only, without dividing by the determinant, so a singular map gives no division by zero
// here.
PerspectiveTransform PerspectiveTransform::BuildAdjoint() const {
    return Make(a22 * a33 - a23 * a32, a23 * a31 - a21 * a33, a21 * a32 - a22 * a31, a13 * a32 - a12 * a33,
                a11 * a33 - a13 * a31, a12 * a31 - a11 * a32, a12 * a23 - a13 * a22, a13 * a21 - a11 * a23,
                a11 * a22 - a12 * a21);
}

PerspectiveTransform PerspectiveTransform::Times(const PerspectiveTransform& o) const {
    // Row vectors: p * o * this.
    return Make(a11 * o.a11 + a21 * o.a12 + a31 * o.a13, a11 * o.a21 + a21 * o.a22 + a31 * o.a23,
                a11 * o.a31 + a21 * o.a32 + a31 * o.a33, a12 * o.a11 + a22 * o.a12 + a32 * o.a13,
                a12 * o.a21 + a22 * o.a22 + a32 * o.a23, a12 * o.a31 + a22 * o.a32 + a32 * o.a33,
                a13 * o.a11 + a23 * o.a12 + a33 * o.a13, a13 * o.a21 + a23 * o.a22 + a33 * o.a23,
                a13 * o.a31 + a23 * o.a32 + a33 * o.a33);
}

// Dividing by den cancels any common scale of the nine coefficients, which is why an adjoint can
// stand in for an inverse.
QrPoint PerspectiveTransform::Map(QrPoint p) const {
    const double den = a13 * p.x + a23 * p.y + a33;
    return {(a11 * p.x + a21 * p.y + a31) / den, (a12 * p.x + a22 * p.y + a32) / den};
}

bool PerspectiveTransform::IsFinite() const {
    for (double v : {a11, a12, a13, a21, a22, a23, a31, a32, a33})
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace eng
