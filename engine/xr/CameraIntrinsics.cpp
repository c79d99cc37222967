/*
 * Turns pinhole numbers in pixels into the engine's projection matrix, and camera-space points
 * into pixels and back. Image v grows downward and engine y upward, so the vertical terms change
 * sign.
 */
#include "engine/xr/CameraIntrinsics.h"

#include <cmath>
#include <numbers>

namespace eng {

CameraIntrinsics CameraIntrinsics::FromVerticalFov(int widthIn, int heightIn, float fovYDegrees) {
    CameraIntrinsics k;
    k.width = widthIn;
    k.height = heightIn;
    // Half the height over the tangent of half the angle: height 1000 at 90 degrees gives f = 500.
    float f = 0.5f * static_cast<float>(heightIn) / std::tan(fovYDegrees * std::numbers::pi_v<float> / 360.0f);
    k.fx = f;
    k.fy = f;
    k.cx = 0.5f * static_cast<float>(widthIn);
    k.cy = 0.5f * static_cast<float>(heightIn);
    return k;
}

bool CameraIntrinsics::Valid() const {
    return width > 0 && height > 0 && std::isfinite(fx) && std::isfinite(fy) && std::isfinite(cx) &&
           std::isfinite(cy) && fx > 0 && fy > 0;
}

float CameraIntrinsics::VerticalFovDegrees() const {
    return 2.0f * std::atan(0.5f * static_cast<float>(height) / fy) * 180.0f / std::numbers::pi_v<float>;
}

Matrix4x4 CameraIntrinsics::ProjectionMatrix(float zNear, float zFar) const {
    // The view window on the near plane, from the pixel rectangle [0, width] x [0, height].
    float left = -cx / fx * zNear;
    float right = (static_cast<float>(width) - cx) / fx * zNear;
    float top = cy / fy * zNear;  // v grows downward; engine y upward
    float bottom = -(static_cast<float>(height) - cy) / fy * zNear;
    return Matrix4x4::PerspectiveOffCenter(left, right, bottom, top, zNear, zFar);
}

bool CameraIntrinsics::Project(Vector3 p, Vector2& pixel) const {
    // Written as a negation so that a NaN depth is refused too; `pixel` is then left untouched.
    if (!(p.z > 1e-6f)) return false;
    pixel = {cx + fx * p.x / p.z, cy - fy * p.y / p.z};
    return true;
}

Vector3 CameraIntrinsics::Unproject(Vector2 pixel) const {
    // Undoes Project at depth 1; multiply the result by a depth to get the point there.
    return {(pixel.x - cx) / fx, -(pixel.y - cy) / fy, 1.0f};
}

}  // namespace eng
