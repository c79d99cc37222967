/*
 * Converts between world space, screen pixels and viewport fractions with a pinhole model. The
 * lens comes from the override or from the vertical field of view. World points are projected
 * through a snapshot of pose and lens, and screen points are turned into rays by applying the same
 * lens backwards.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Platform.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace eng {

void Camera::VisitFields(FieldVisitor& v) {
    v.Field(fieldOfView, "fieldOfView");
    v.Field(nearClipPlane, "nearClipPlane");
    v.Field(farClipPlane, "farClipPlane");
    v.Field(depth, "depth");
    Behaviour::VisitFields(v);
}

// At least 1, so that WorldToViewportPoint does not divide by zero on an empty screen.
int Camera::PixelWidth() const { return std::max(1, Platform::ScreenWidth()); }
int Camera::PixelHeight() const { return std::max(1, Platform::ScreenHeight()); }

ScreenLens Camera::Lens() const {
    if (screenLens) return *screenLens;
    float w = static_cast<float>(PixelWidth());
    float h = static_cast<float>(PixelHeight());
    constexpr float kDegToRad = 3.14159265358979f / 180.0f;
    // At 60 degrees and 1080 pixels this is 540 / 0.577, about 935. The clamp keeps the tangent
    // positive and finite for angles such as 0 or 180.
    float f = 0.5f * h / std::tan(0.5f * std::clamp(fieldOfView, 1e-3f, 179.0f) * kDegToRad);
    return ScreenLens{f, f, 0.5f * w, 0.5f * h};
}

Camera::ScreenProjector Camera::Projector() const {
    const Transform& t = GetSceneObject().GetTransform();
    ScreenProjector projector;
    projector.inverseRotation = Quaternion::Inverse(t.Rotation());
    projector.position = t.Position();
    projector.lens = Lens();
    return projector;
}

Vector3 Camera::ScreenProjector::Project(Vector3 world) const {
    Vector3 local = inverseRotation * (world - position);
    // A point behind the camera still gets finite coordinates, with a negative z, so callers must
    // check z.
    if (local.z == 0) return Vector3(NAN, NAN, 0);
    return Vector3(lens.cx + lens.fx * local.x / local.z, lens.cy + lens.fy * local.y / local.z, local.z);
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return Projector().Project(world); }

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector3 s = WorldToScreenPoint(world);
    return Vector3(s.x / static_cast<float>(PixelWidth()), s.y / static_cast<float>(PixelHeight()), s.z);
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
    const Transform& t = GetSceneObject().GetTransform();
    ScreenLens lens = Lens();
    Vector3 local((screen.x - lens.cx) / lens.fx, (screen.y - lens.cy) / lens.fy, 1);
    return Ray(t.Position(), t.Rotation() * local);
}

}  // namespace eng
