#pragma once
// The camera model of a scan: a pinhole without distortion, its world pose, and the screen in
// pixels with the origin at the bottom left. The camera looks along its local +z, with +x to the
// right of the screen and +y up.
//
//     auto camera = PinholeCamera::FromVerticalFov(60, 1080, 1920, Pose::Identity());
//     eng::Ray ray = camera.ScreenPointToRay({540, 960});   // straight ahead

#include <optional>

#include "app/qr/Pose.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector2.h"

namespace QRHarbor {

struct PinholeCamera {
    Pose pose;
    int width = 0;
    int height = 0;
    float fx = 1, fy = 1;  // focal lengths in pixels
    float cx = 0, cy = 0;  // principal point in pixels from the bottom left

    // Square pixels, the principal point at the screen's centre.
    static PinholeCamera FromVerticalFov(float fovDegrees, int width, int height, Pose pose);

    eng::Ray ScreenPointToRay(eng::Vector2 screen) const;
    // Nothing for a point at or behind the camera's plane.
    std::optional<eng::Vector2> WorldToScreenPoint(eng::Vector3 world) const;
};

}  // namespace QRHarbor
