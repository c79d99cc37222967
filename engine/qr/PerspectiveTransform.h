#pragma once
// A plane-to-plane projective map in the form the QR standard's grid sampling uses. A point
// (x, y) maps to ((a11 x + a21 y + a31) / den, (a12 x + a22 y + a32) / den) with
// den = a13 x + a23 y + a33. Unit-square maps send (0,0), (1,0), (1,1), (0,1) to the four given
// points in that order; Times(other) applies `other` first.

#include "engine/qr/QrPoint.h"

namespace eng {

struct PerspectiveTransform {
    double a11 = 1, a12 = 0, a13 = 0;
    double a21 = 0, a22 = 1, a23 = 0;
    double a31 = 0, a32 = 0, a33 = 1;

    static PerspectiveTransform SquareToQuadrilateral(QrPoint p0, QrPoint p1, QrPoint p2, QrPoint p3);
    static PerspectiveTransform QuadrilateralToSquare(QrPoint p0, QrPoint p1, QrPoint p2, QrPoint p3);
    // Sends from[i] to to[i].
    static PerspectiveTransform QuadrilateralToQuadrilateral(QrPoint from0, QrPoint from1, QrPoint from2,
                                                             QrPoint from3, QrPoint to0, QrPoint to1, QrPoint to2,
                                                             QrPoint to3);

    PerspectiveTransform BuildAdjoint() const;
    PerspectiveTransform Times(const PerspectiveTransform& other) const;

    // Non-finite coordinates when the point maps to infinity (or the transform is degenerate).
    QrPoint Map(QrPoint p) const;
    QrPoint Map(double x, double y) const { return Map(QrPoint{x, y}); }
    bool IsFinite() const;
};

}  // namespace eng
