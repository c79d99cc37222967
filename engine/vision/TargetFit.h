#pragma once
// The geometry shared by detection and tracking of a flat target: from matches (a reference
// picture's points and where they are in an image) to a homography by RANSAC, a check that the
// outline is one a flat picture can show, and the pose from the printed width by a planar PnP.
//
// Points are continuous pixels (PlanarTargetDetector.h). The pose is the target's frame (+x toward
// the picture's right edge, +z toward its top edge, +y out of its face) in the camera's engine
// frame (+x right, +y up, +z forward): OpenCV's camera has y down, so its y is flipped.

#include <array>
#include <optional>
#include <vector>

#include "engine/math/Pose.h"
#include "engine/math/Vector2.h"
#include "engine/vision/PlanarTargetDetector.h"
#include "engine/xr/CameraIntrinsics.h"

namespace eng {

class TargetFit {
public:
    struct Settings {
        double ransacPixels = 3.0;  // reprojection threshold of an inlier
        int minInliers = 15;
        double minInlierShare = 0.0;  // of the matches given
    };

    // The fit of `target` to the matches, or nothing when too few agree or the outline is
    // implausible. `imageWidth` and `imageHeight` bound where the outline may lie.
    static std::optional<TargetDetection> Fit(const PlanarTarget& target, int targetIndex,
                                              const std::vector<Vector2>& referencePoints,
                                              const std::vector<Vector2>& imagePoints, int imageWidth,
                                              int imageHeight, const CameraIntrinsics* intrinsics,
                                              const Settings& settings);

    // Whether TL, TR, BR, BL corners can be a flat picture seen from its front: convex, turning
    // the way an unmirrored picture does, corners neither too sharp nor too flat, not tiny, and
    // not absurdly larger than the image.
    static bool PlausibleOutline(const std::array<Vector2, 4>& corners, int imageWidth, int imageHeight);

    // The pose of `target` (which has a width) from inlier matches; nothing when PnP fails or puts
    // the picture behind the camera.
    static std::optional<Pose> PoseFromMatches(const PlanarTarget& target, const std::vector<Vector2>& referencePoints,
                                               const std::vector<Vector2>& imagePoints,
                                               const CameraIntrinsics& intrinsics);
};

}  // namespace eng
