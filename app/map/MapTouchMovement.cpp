/*
 * Turns touch and mouse input into a new centre and zoom for the map's view. Update does nothing
 * until the map is initialized and both references are set; it drops input that began on the UI,
 * then sends a single pointer to Pan and two fingers to the zoom. Pan compares the pointer's world
 * point with the one kept from its previous call, so shouldDrag has to be cleared whenever a drag
 * ends, or the next drag would begin with a jump.
 */
#include "app/map/MapTouchMovement.h"

#include <algorithm>
#include <cmath>

#include "app/map/AbstractMap.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/TouchInput.h"

namespace {

// The world point `depth` in front of the camera under a screen point.
eng::Vector3 MapTouchWorldAtDepth(const eng::Camera& camera, eng::Vector2 screen, float depth) {
    const eng::Ray ray = camera.ScreenPointToRay(screen);
    const eng::Vector3 forward = camera.GetSceneObject().GetTransform().Forward();
    const float along = eng::Vector3::Dot(ray.direction, forward);
    // The depth counts along the camera's forward axis, so a slanted ray has to run further: with
    // along = 0.5, a depth of 200 needs a distance of 400. A ray square to the axis or pointing
    // backwards takes the plain depth, which avoids a division by zero.
    return ray.GetPoint(along > 1e-6f ? depth / along : depth);
}

}  // namespace

void MapTouchMovement::VisitFields(eng::FieldVisitor& v) {
    v.Field(minZoom, "minZoom");
    v.Field(maxZoom, "maxZoom");
    v.Field(centerPosition, "centerPosition");
    v.Field(latitudeMaxDistance, "latitudeMaxDistance");
    v.Field(longitudeMaxDistance, "longitudeMaxDistance");
    v.Field(panSpeed, "panSpeed");
    v.Field(zoomSpeed, "zoomSpeed");
    v.Field(horizontalMultiplier, "horizontalMultiplier");
    v.Field(zoomMultiplier, "zoomMultiplier");
    v.Field(referenceCamera, "referenceCamera");
    v.Field(mapManager, "mapManager");
    eng::Behaviour::VisitFields(v);
}

void MapTouchMovement::Awake() {
    auto parsed = eng::LatLon::Parse(centerPosition);
    // Stays empty when the text cannot be parsed; Pan then skips the rectangle and applies only
    // its outer limits.
    centerPositionVector = parsed.value;
    if (!parsed.value)
        eng::Log::Warning("MapTouchMovement: the limit's centre cannot be read ({}); the map is not held in",
                          parsed.error);
    if (mapManager) mapManager->View().Initialized.Add(*this, [this] { isInitialized = true; });
    else eng::Log::Error("MapTouchMovement: no map is set");
}

void MapTouchMovement::Start() {
    // The map may have become initialized before Awake subscribed, so the state is asked for once
    // more here.
    if (mapManager && mapManager->View().IsInitialized()) isInitialized = true;
}

void MapTouchMovement::Update() {
    if (!isInitialized || !mapManager || !referenceCamera) return;
    auto& input = eng::TouchInput::Get();
    if (input.MouseButtonPressedThisFrame() && eng::TouchInput::IsOverUI(input.MousePosition())) dragStartedOnUI = true;
    if (input.MouseButtonReleasedThisFrame()) dragStartedOnUI = false;
    // A finger that comes down on the UI counts the same, until every finger is up.
    if (input.TouchCount() == 1 && input.GetTouch(0).phase == eng::TouchPhase::Began &&
        eng::TouchInput::IsOverUI(input.GetTouch(0).position))
        dragStartedOnUI = true;
    if (input.TouchSupported() && input.TouchCount() == 0 && !input.MouseButtonHeld()) dragStartedOnUI = false;
    if (dragStartedOnUI) {
        shouldDrag = false;
        return;
    }
    if (input.TouchSupported() && input.TouchCount() > 0) {
        HandleTouch();
    } else {
        ZoomMapUsingTouchOrMouse(2 * input.MouseScrollDelta());
        Pan();
    }
}

void MapTouchMovement::HandleTouch() {
    auto& input = eng::TouchInput::Get();
    if (input.TouchCount() == 1) {
        Pan();
        return;
    }
    // Ends the drag, so that a finger left on the screen after a pinch starts a new one from where
    // it is.
    shouldDrag = false;
    if (input.TouchCount() != 2) return;
    const auto& a = input.GetTouch(0);
    const auto& b = input.GetTouch(1);
    const float now = (a.position - b.position).Magnitude();
    // The spread one step earlier, from each position less its delta. Fingers going from 300 to
    // 400 pixels apart give a factor of 1, a quarter of a zoom level at the default zoomSpeed.
    const float before = ((a.position - a.deltaPosition) - (b.position - b.deltaPosition)).Magnitude();
    ZoomMapUsingTouchOrMouse((now - before) * 0.01f);
}

void MapTouchMovement::ZoomMapUsingTouchOrMouse(float zoomFactor) {
    if (!mapManager) return;
    auto& view = mapManager->View();
    const float z = std::clamp(view.Zoom() + zoomSpeed * zoomFactor, kLowestZoom, kHighestZoom);
    if (z == view.Zoom()) return;
    // The bounds are ordered first because std::clamp needs low <= high. At zoom 20 with a maxZoom
    // of 20, a step to 20.5 ends at 20 again.
    view.SetCenterZoom(view.Center(), std::clamp(z, std::min(minZoom, maxZoom), std::max(minZoom, maxZoom)));
}

bool MapTouchMovement::Pointer(eng::Vector2& screen) const {
    auto& input = eng::TouchInput::Get();
    if (input.TouchCount() > 0) {
        const auto& t = input.GetTouch(0);
        screen = t.position;
        return t.phase != eng::TouchPhase::Ended && t.phase != eng::TouchPhase::Canceled;
    }
    screen = input.MousePosition();
    return input.MouseButtonHeld();
}

void MapTouchMovement::Pan() {
    eng::Vector2 screen;
    if (!Pointer(screen)) {
        shouldDrag = false;
        return;
    }
    mousePos = MapTouchWorldAtDepth(*referenceCamera, screen, 200);
    if (!shouldDrag) {
        // The first call of a drag has nothing to compare with: both points are made equal, the
        // delta is zero and the map stays still.
        previousMousePos = mousePos;
        shouldDrag = true;
    }
    auto& view = mapManager->View();
    const float range = maxZoom - minZoom;
    const float t = range == 0 ? 0 : std::clamp((view.Zoom() - minZoom) / range, 0.0f, 1.0f);
    // With the defaults and a zoom of 15, t is 0.5 and the factor 9 * 0.5 + 1 = 5.5, so the map
    // pans 5.5 times slower than at minZoom.
    const float factor = (zoomMultiplier - 1) * std::clamp(zoomCurve.Evaluate(t), 0.0f, 1.0f) + 1;
    const eng::Vector3 delta = (previousMousePos - mousePos) * (panSpeed / factor);
    previousMousePos = mousePos;
    if (delta.x == 0 && delta.z == 0) return;
    const eng::Vector2 step = VectorDeltaToLatLong(delta);
    eng::LatLon center = view.Center();
    center.latitude += step.x;
    center.longitude += step.y;
    if (centerPositionVector) {
        // A maximum distance of 0 pins that coordinate to the limit's centre.
        center.latitude = ClampDouble(center.latitude, centerPositionVector->latitude - latitudeMaxDistance,
                                      centerPositionVector->latitude + latitudeMaxDistance);
        center.longitude = ClampDouble(center.longitude, centerPositionVector->longitude - longitudeMaxDistance,
                                       centerPositionVector->longitude + longitudeMaxDistance);
    }
    center.latitude = ClampDouble(center.latitude, -85.05112878, 85.05112878);
    center.longitude = ClampDouble(center.longitude, -180, 180);
    view.SetCenterZoom(center, view.Zoom());
}
