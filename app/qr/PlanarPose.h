#pragma once
// A code's pose from all of its samples at once, for views the three-point candidates cannot
// explain (lens distortion, a code that is not quite flat, noisy module centres): the homography
// from the code's plane to the camera's normalised image, split with the camera's intrinsics into
// a rotation and a translation, then refined by Levenberg-Marquardt on the reprojection error in
// pixels with a Huber loss, and once more without the samples that stay far off.
//
//     std::string why;
//     if (auto fit = PlanarPose::Fit(samples, 0.1f, camera, Pose::Identity(), why)) use(fit->result);
//
// Samples as PNP takes them: `image` a screen point (origin bottom left), `param` the point on the
// code's plane in metres about its centre. Work is in double precision.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/qr/PinholeCamera.h"
#include "app/qr/PoseResult.h"
#include "app/qr/Sample.h"

namespace QRHarbor {

struct PlanarFit {
    // The code's pose, corners and weight as PNP gives a candidate's, the offset applied; the
    // weight is twice the area of the convex hull of the samples kept.
    PoseResult result;
    double rmsPixels = 0;     // reprojection error of the samples kept
    std::size_t kept = 0;     // samples kept after the outlier pass
    std::size_t samples = 0;  // samples given
};

class PlanarPose {
public:
    static constexpr std::size_t kMinSamples = 4;
    // Huber's threshold on a sample's reprojection error, pixels.
    static constexpr double kHuberPixels = 1.5;
    // A sample is dropped when its error exceeds this many robust deviations (and 3 pixels).
    static constexpr double kOutlierDeviations = 3;
    static constexpr int kIterations = 30;

    // Nothing, with `why`, for fewer than kMinSamples samples, samples whose plane points lie on a
    // line, or no solution with the code in front of the camera.
    static std::optional<PlanarFit> Fit(const std::vector<Sample>& samples, float width, const PinholeCamera& camera,
                                        const Pose& offset, std::string& why);

    // The homography (row-major, h[8] = 1) from plane points to normalised image points
    // ((x - cx) / fx, (y - cy) / fy), by the normalised direct linear transform; nothing when the
    // points do not span a plane.
    using Homography = std::array<double, 9>;
    static std::optional<Homography> PlaneToImage(const std::vector<Point>& plane,
                                                  const std::vector<Point>& normalised);
};

}  // namespace QRHarbor
