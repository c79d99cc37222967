#pragma once
// Follows found targets from one camera image to the next without detecting them again: the
// aligned points of each are carried by pyramidal optical flow (Lucas-Kanade) and the target is
// fitted again to where they went (TargetFit.h). Cheap enough for the main thread: one flow for
// all targets, a homography and a planar pose each.

#include <optional>
#include <vector>

#include "engine/image/Image.h"
#include "engine/vision/PlanarTargetDetector.h"
#include "engine/xr/CameraIntrinsics.h"

namespace eng {

class TargetFlow {
public:
    // Each of `tracks` (found in `from`: its imagePoints are pixels of `from`, its target an index
    // into `targets`) as seen in `to`, or nothing where it was lost. Both images are Grey8 of one
    // size. A followed target keeps the points that held.
    static std::vector<std::optional<TargetDetection>> Follow(const Image& from, const Image& to,
                                                              const std::vector<TargetDetection>& tracks,
                                                              const std::vector<PlanarTarget>& targets,
                                                              const CameraIntrinsics* intrinsics);

    // At most this many points a target are followed.
    static constexpr int kMaxPoints = 100;
};

}  // namespace eng
