/*
 * Converts between screen pixels and world space: one direction casts a ray through a pixel, the
 * other projects a point through the inverse pose.
 */
#include "app/qr/PinholeCamera.h"

#include <cmath>
#include <numbers>

namespace QRHarbor {

PinholeCamera PinholeCamera::FromVerticalFov(float fovDegrees, int width, int height, Pose pose) {
    PinholeCamera camera;
    camera.pose = pose;
    camera.width = width;
    camera.height = height;
    const double halfAngle = fovDegrees * std::numbers::pi / 360.0;
    // Half the height over the tangent of half the angle: 60 degrees and 1920 pixels give 960 /
    // 0.577, about 1663.
    camera.fy = static_cast<float>(height / 2.0 / std::tan(halfAngle));
    camera.fx = camera.fy;
    camera.cx = width / 2.0f;
    camera.cy = height / 2.0f;
    return camera;
}

eng::Ray PinholeCamera::ScreenPointToRay(eng::Vector2 screen) const {
    const eng::Vector3 local{(screen.x - cx) / fx, (screen.y - cy) / fy, 1.0f};
    return eng::Ray(pose.position, pose.rotation * local);
}

std::optional<eng::Vector2> PinholeCamera::WorldToScreenPoint(eng::Vector3 world) const {
    const eng::Vector3 local = eng::Quaternion::Inverse(pose.rotation) * (world - pose.position);
    // The negated test also turns a NaN depth into nothing.
    if (!(local.z > 1e-6f)) return std::nullopt;
    return eng::Vector2{cx + fx * local.x / local.z, cy + fy * local.y / local.z};
}

}  // namespace QRHarbor
