/*
 * Intersects a ray with the tracked planes of the active plane managers. The screen overload only
 * builds a world ray from the current frame's intrinsics and camera pose; the ray overload does
 * the intersecting, classifying and sorting.
 */
#include "engine/xr/ARRaycastManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/xr/ARPlaneManager.h"
#include "engine/xr/XrSystem.h"

namespace eng {

bool ARRaycastManager::Raycast(Vector2 screenPoint, std::vector<ARRaycastHit>& hits, TrackableType mask) const {
    hits.clear();
    const auto& frame = XrSystem::Get().CurrentFrame();
    if (!frame || !frame->intrinsics.Valid()) return false;
    // Screen points start at the bottom left, image pixels at the top left.
    Vector2 pixel{screenPoint.x, static_cast<float>(frame->intrinsics.height) - screenPoint.y};
    // With an image 480 pixels high, a screen y of 100 has become pixel y 380 here. The direction
    // is only rotated; the camera position serves as the origin.
    Vector3 direction = frame->pose.rotation * frame->intrinsics.Unproject(pixel);
    return Raycast(Ray(frame->pose.position, direction), hits, mask);
}

bool ARRaycastManager::Raycast(const Ray& worldRay, std::vector<ARRaycastHit>& hits, TrackableType mask) const {
    hits.clear();
    if (!HasAny(mask, TrackableType::Planes) || worldRay.direction.SqrMagnitude() == 0) return false;
    for (auto& manager : XrSystem::Get().PlaneManagers()) {
        if (!manager || !manager->IsActiveAndEnabled()) continue;
        for (auto& ref : manager->trackables()) {
            ARPlane* plane = ref.Get();
            if (!plane || plane->trackingState != TrackingState::Tracking) continue;
            const Transform& t = plane->GetSceneObject().GetTransform();
            Quaternion rotation = t.Rotation();
            Vector3 normal = rotation * Vector3::Up;
            float facing = Vector3::Dot(normal, worldRay.direction);
            if (std::fabs(facing) < 1e-6f) continue;  // along the plane
            // For a ray from 2 m above a floor straight down, the dot product is -2 and `facing`
            // is -1, so the distance is 2.
            float distance = Vector3::Dot(t.Position() - worldRay.origin, normal) / facing;
            // The negated comparison also rejects NaN.
            if (!(distance > 0) || !std::isfinite(distance)) continue;  // behind the origin
            Vector3 point = worldRay.GetPoint(distance);

            // The boundary is the rectangle of the extents; bounds are that rectangle too.
            bool inside = plane->ContainsOnPlane(point);
            // The first matching type wins, so a plane gives at most one hit. A point outside the
            // rectangle counts only if the mask has PlaneWithinInfinity.
            TrackableType type = TrackableType::None;
            if (inside && HasAny(mask, TrackableType::PlaneWithinPolygon)) type = TrackableType::PlaneWithinPolygon;
            else if (inside && HasAny(mask, TrackableType::PlaneWithinBounds)) type = TrackableType::PlaneWithinBounds;
            else if (HasAny(mask, TrackableType::PlaneWithinInfinity)) type = TrackableType::PlaneWithinInfinity;
            if (type == TrackableType::None) continue;
            hits.push_back({Pose{point, rotation}, distance, plane->trackableId, type});
        }
    }
    // Stable, so hits at equal distance keep the order of managers and planes.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const ARRaycastHit& a, const ARRaycastHit& b) { return a.distance < b.distance; });
    return !hits.empty();
}

}  // namespace eng
