#pragma once
// Where a printed code lies in a test frame: a two-way map between the code's module coordinates
// (column right and row down the printed code, (0, 0) the outer top-left corner of the grid, so
// module (c, r) covers [c, c+1) x [r, r+1)) and image pixels (x right, y down, top row first;
// pixel (i, j) covers [i, i+1) x [j, j+1)).

#include <functional>
#include <memory>
#include <optional>

#include "engine/qr/PerspectiveTransform.h"
#include "engine/qr/QrPoint.h"

namespace test {

class QrPlacement {
public:
    virtual ~QrPlacement() = default;
    // Nothing when the pixel does not see the code's plane (a ray past its horizon).
    virtual std::optional<eng::QrPoint> ToModule(eng::QrPoint image) const = 0;
    virtual eng::QrPoint ToImage(eng::QrPoint module) const = 0;
};

// A flat map: the code's grid corners (0,0), (d,0), (d,d), (0,d) go to four image points.
class QrFlatPlacement final : public QrPlacement {
public:
    QrFlatPlacement(int dimension, eng::QrPoint topLeft, eng::QrPoint topRight, eng::QrPoint bottomRight,
                    eng::QrPoint bottomLeft);
    // An upright square code with its grid's top-left corner at `origin`.
    static QrFlatPlacement Upright(int dimension, eng::QrPoint origin, double modulePixels);

    std::optional<eng::QrPoint> ToModule(eng::QrPoint image) const override;
    eng::QrPoint ToImage(eng::QrPoint module) const override;

private:
    eng::PerspectiveTransform toImage;
    eng::PerspectiveTransform toModule;
};

// Any smooth map from module to image coordinates (a lens, a bent sheet), inverted by Newton's
// method from the flat map's answer.
class QrMappedPlacement final : public QrPlacement {
public:
    QrMappedPlacement(std::function<eng::QrPoint(eng::QrPoint)> toImage, std::shared_ptr<const QrPlacement> start);

    std::optional<eng::QrPoint> ToModule(eng::QrPoint image) const override;
    eng::QrPoint ToImage(eng::QrPoint module) const override { return toImage(module); }

private:
    std::function<eng::QrPoint(eng::QrPoint)> toImage;
    std::shared_ptr<const QrPlacement> start;
};

}  // namespace test
