#pragma once
// One pose from a ring of pose candidates, and the angle between two rotations, as both QR
// trackers compare them.
//
// SmoothedOptimized works over the slots with weight > 0: their corners are averaged slot-wise,
// each slot's deviation is the sum of the distances of its four corners from the mean corners, the
// spread is the root mean square of the deviations, and the pose is the weighted running blend
// (position lerp, rotation slerp by weight / running total) of the slots whose deviation is at
// most `confidence` times the spread, starting from slot 0's pose. With no filled slot the spread
// is not a number.

#include <vector>

#include "app/qr/Pose.h"
#include "app/qr/PoseResult.h"

namespace QRHarbor {

struct SmoothedPose {
    Pose pose;
    float spread = 0;
};

class PoseSmoothing {
public:
    static SmoothedPose SmoothedOptimized(const std::vector<PoseResult>& samples, float confidence = 1);
    // Degrees: 0 when min(|dot|, 1) > 0.999999, else 2 acos of it.
    static float AngleDegrees(const eng::Quaternion& a, const eng::Quaternion& b);
};

}  // namespace QRHarbor
