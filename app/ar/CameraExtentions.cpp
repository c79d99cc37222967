/*
 * Projects world positions and bounds through the AR camera. Each calculation prefers the
 * intrinsics of the latest camera frame and falls back to the camera's own projection with the
 * screen's aspect when there are none. ARContentManager uses the results to place anchors and to
 * judge whether lost content is still in view.
 */
#include "app/ar/CameraExtentions.h"

#include "engine/core/Platform.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Frustum.h"
#include "engine/xr/ARCameraManager.h"

namespace CameraExtentions {

namespace {

const eng::CameraIntrinsics* FrameIntrinsics(const eng::Camera& camera) {
    auto* manager = camera.GetComponent<eng::ARCameraManager>();
    if (!manager || !manager->LatestFrame()) return nullptr;
    const auto& intrinsics = manager->LatestFrame()->intrinsics;
    return intrinsics.Valid() ? &intrinsics : nullptr;
}

// The pose is built with scale One, so scaling on the camera object does not distort distances;
// its inverse takes world space to camera space.
eng::Matrix4x4 View(const eng::Camera& camera) {
    const auto& t = camera.GetSceneObject().GetTransform();
    return eng::Matrix4x4::TRS(t.Position(), t.Rotation(), eng::Vector3::One).Inverse();
}

}  // namespace

float Aspect(const eng::Camera& camera) {
    if (const auto* k = FrameIntrinsics(camera)) return static_cast<float>(k->width) / static_cast<float>(k->height);
    const int w = eng::Platform::ScreenWidth();
    const int h = eng::Platform::ScreenHeight();
    // Without a usable screen size the ratio is 1, which avoids a division by zero.
    return w > 0 && h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
}

eng::Matrix4x4 ViewProjection(const eng::Camera& camera) {
    const auto* k = FrameIntrinsics(camera);
    eng::Matrix4x4 projection = k ? k->ProjectionMatrix(camera.nearClipPlane, camera.farClipPlane)
                                  : camera.ProjectionMatrix(Aspect(camera));
    return projection * View(camera);
}

bool IsObjectVisible(const eng::Camera& camera, const eng::BoxCollider& collider) {
    return IsObjectVisible(camera, collider.WorldBounds());
}

bool IsObjectVisible(const eng::Camera& camera, const eng::Bounds& worldBounds) {
    // Tests only the box against the view volume: content hidden behind a real wall still counts
    // as visible.
    return eng::Frustum::FromMatrix(ViewProjection(camera)).TestAABB(worldBounds);
}

bool WorldToScreenPoint(const eng::Camera& camera, eng::Vector3 world, eng::Vector2& screen) {
    const eng::Vector3 local = View(camera).MultiplyPoint3x4(world);
    if (const auto* k = FrameIntrinsics(camera)) {
        eng::Vector2 pixel;
        if (!k->Project(local, pixel)) return false;
        // Flips the vertical axis: at a height of 1440, a pixel y of 200 becomes 1240.
        screen = {pixel.x, static_cast<float>(k->height) - pixel.y};
        return true;
    }
    if (local.z <= 0) return false;
    const eng::Vector4 clip = camera.ProjectionMatrix(Aspect(camera)) * eng::Vector4{local.x, local.y, local.z, 1};
    // Maps -1..1 to pixels: at a width of 1080, a ratio of 0.5 gives 1.5 * 0.5 * 1080 = 810.
    screen = {(clip.x / clip.w + 1) * 0.5f * static_cast<float>(eng::Platform::ScreenWidth()),
              (clip.y / clip.w + 1) * 0.5f * static_cast<float>(eng::Platform::ScreenHeight())};
    return true;
}

}  // namespace CameraExtentions
