/*
 * Applies a camera frame to the scene in a fixed order: the object's pose, then the Camera's field
 * of view and lens, then the stored frame and the event.
 */
#include "engine/xr/ARCameraManager.h"

#include "engine/core/Platform.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/xr/CameraImageMapping.h"
#include "engine/xr/XrSystem.h"

namespace eng {

bool ARCameraManager::TryGetIntrinsics(CameraIntrinsics& out) const {
    if (!latest) return false;
    out = latest->intrinsics;
    return true;
}

void ARCameraManager::Apply(const CameraFrame& frame) {
    GetSceneObject().GetTransform().SetPositionAndRotation(frame.pose.position, frame.pose.rotation);
    // Without a Camera, or with invalid intrinsics, the projection is left as it was, while the
    // pose and the event still go through.
    if (auto* camera = GetComponent<Camera>(); camera && frame.intrinsics.Valid()) {
        camera->fieldOfView = frame.intrinsics.VerticalFovDegrees();
        // The screen shows the frame aspect-filled: projections through the camera match it.
        const auto mapping = CameraImageMapping::AspectFill(Platform::ScreenWidth(), Platform::ScreenHeight(),
                                                            frame.intrinsics.width, frame.intrinsics.height);
        camera->screenLens = mapping.Lens(frame.intrinsics);
    }
    // Stored before the event, so a handler that asks for LatestFrame or the intrinsics gets this
    // frame.
    latest = frame;
    frameReceived.Invoke(*latest);
}

void ARCameraManager::OnEnable() { XrSystem::Get().Add(*this); }

void ARCameraManager::OnDisable() {
    if (auto* xr = Engine::Current().FindSystem<XrSystem>()) xr->Remove(*this);
}

}  // namespace eng
