#pragma once
// One candidate pose of a located code: the pose of its centre (forward toward the printed top
// edge, up out of the printed face, right toward the printed right edge), its corners in the world
// in the order printed top left, bottom left, bottom right, top right, and the weight of the
// samples it was built from (twice their quadrilateral's area in square metres; 0 marks an empty
// slot).

#include <array>

#include "app/qr/Pose.h"

namespace QRHarbor {

struct PoseResult {
    Pose pose;
    std::array<eng::Vector3, 4> corners{};
    float weight = 0;

    // The dot product of the two forward directions: 1 for the same heading.
    static float Difference(const PoseResult& a, const PoseResult& b);
};

// The assumed depth order of a three-point configuration (which of centre, left and right lie
// nearer the camera).
enum class ZOrder { XXC = 0, LCR = 1, RCL = 2, CXX = 3 };

}  // namespace QRHarbor
