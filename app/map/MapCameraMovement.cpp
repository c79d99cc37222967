/*
 * Turns touches, and calls from a lock holder, into moves of the camera object and changes of the
 * map view's centre and zoom. Touch does nothing until OnMapInitialized has run, called by the
 * view's event or by Start. After that each unlocked Update goes through TouchMovement: pan, zoom,
 * clamp. The pan limit is kept as two world points, so Zoom and ResetCamera recompute it after
 * changing the view. A lock holder reaches the same private steps through MayUseLocked, without
 * the clamp.
 */
#include "app/map/MapCameraMovement.h"

#include <algorithm>
#include <cmath>

#include "app/map/AbstractMap.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/geo/GeoServices.h"
#include "engine/geo/LatLon.h"
#include "engine/render/Camera.h"
#include "engine/ui/TouchInput.h"

namespace {

// The text form of a lock holder in the error lines: "Name (Type)" for a component.
std::string MapCameraHolderText(const eng::Object& holder) {
    if (auto* component = dynamic_cast<const eng::Component*>(&holder))
        return component->Name() + " (" + component->TypeName() + ")";
    return holder.TypeName();
}

}  // namespace

void MapCameraMovement::VisitFields(eng::FieldVisitor& v) {
    v.Field(abstractMap, "abstractMap");
    v.Field(Cam, "Cam");
    v.Field(cameraDistance, "cameraDistance");
    v.Field(moveSpeed, "moveSpeed");
    v.Field(zoomSpeed, "zoomSpeed");
    v.Field(touchZoomSpeed, "touchZoomSpeed");
    v.Field(minZoom, "minZoom");
    v.Field(maxZoom, "maxZoom");
    v.Field(centerLocation, "centerLocation");
    v.Field(latitudeWidth, "latitudeWidth");
    v.Field(longtitudeHeight, "longtitudeHeight");
    eng::Behaviour::VisitFields(v);
}

void MapCameraMovement::Awake() {
    if (abstractMap) {
        auto& view = abstractMap->View();
        view.Initialized.Add(*this, [this] { OnMapInitialized(); });
        view.Updated.Add(*this, [this] { OnMapUpdate.Invoke(); });
    } else {
        eng::Log::Error("MapCameraMovement: no map is set; the map camera does nothing");
    }
    // Placed before any Start: the map may initialize in another component's Start and move the
    // camera over the visitor, which a later placement would undo.
    if (Cam) Cam->GetSceneObject().GetTransform().SetPosition({0, cameraDistance, 0});
}

void MapCameraMovement::Start() {
    // Catches a view that was initialized before Awake subscribed; the flag keeps the set-up from
    // running twice.
    if (abstractMap && abstractMap->View().IsInitialized() && !isInitialized) OnMapInitialized();
}

void MapCameraMovement::OnMapInitialized() {
    RecomputeBounds();
    ClampCamera();
    isInitialized = true;
    auto here = eng::GeoServices::Get().Location().CurrentLocation();
    if (!here) return;  // no fix yet: the camera stays over the map's centre
    auto world = abstractMap->View().GeoToWorld(*here);
    if (!std::isfinite(world.x) || !std::isfinite(world.z)) return;
    UpdateMapPos(world);
}

eng::Vector3 MapCameraMovement::CameraPosition() const {
    return Cam ? Cam->GetSceneObject().GetTransform().Position() : eng::Vector3{};
}

void MapCameraMovement::Update() {
    // The locker pointer stays set after its object dies, so the life token decides. Without this
    // release touch would stay off. A lock made by SetMovementLocked alone has no locker and is
    // not released here.
    if (locker && !HoldsLock()) {
        eng::Log::Warning("MapCameraMovement: the holder of the lock, " + lockerName + ", is gone; the lock is released");
        ReleaseLock();
    }
    if (!isInitialized || locked || !Cam || !abstractMap) return;
    TouchMovement();
}

void MapCameraMovement::TouchMovement() {
    auto& input = eng::TouchInput::Get();
    const int n = input.TouchCount();
    // Panning comes back once every finger is up, on every platform: a host without a phone's
    // touch screen would otherwise never pan again after the first flight has unlocked.
    if (n == 0) canPan = true;
    else if (n == 2) canPan = false;

    const eng::Touch* first = n == 1 ? &input.GetTouch(0) : nullptr;
    const bool began = first && first->phase == eng::TouchPhase::Began;
    const bool active =
        first && first->phase != eng::TouchPhase::Ended && first->phase != eng::TouchPhase::Canceled;
    if (began) {
        // Tested only on the frame the finger goes down. The flag then covers the whole drag, so
        // one that starts on a button and slides onto the map does not pan.
        bool overUI = eng::TouchInput::IsOverUI(first->position);
        // Without touch the pointer is the mouse.
        if (!overUI && !input.TouchSupported()) overUI = eng::TouchInput::IsOverUI(input.MousePosition());
        if (overUI) dragStartedOnUI = true;
    }

    const float delta = GetTouchZoomDelta();
    const eng::Vector2 anchor = touchZoomPosition;

    if (!active) dragStartedOnUI = false;
    else if (dragStartedOnUI) return;

    // After a pinch canPan stays false until all fingers are up, so the finger left on the glass
    // does not pan from an old previousMousePos.
    if (n == 1 && canPan && active) Pan(began);
    // Called even with a delta of 0: an unchanged zoom is what clears startedZooming, so that the
    // next pinch sets its own anchor.
    Zoom(abstractMap->View().Zoom() + delta, anchor);
    ClampCamera();
}

// Gives this frame's zoom change from the change in finger distance. The first frame of a pinch
// stores midpoint and distance and so yields 0. With touchZoomSpeed 0.1, fingers going from 200 to
// 230 pixels apart add 3 levels.
float MapCameraMovement::GetTouchZoomDelta() {
    auto& input = eng::TouchInput::Get();
    if (input.TouchCount() != 2) {
        startedTouchZooming = false;
        return 0;
    }
    const eng::Vector2 a = input.GetTouch(0).position;
    const eng::Vector2 b = input.GetTouch(1).position;
    const float d = (a - b).Magnitude();
    if (!startedTouchZooming) {
        startedTouchZooming = true;
        touchZoomPosition = {(a.x + b.x) / 2, (a.y + b.y) / 2};
        lastDistance = d;
    }
    const float delta = (d - lastDistance) * touchZoomSpeed;
    lastDistance = d;
    return delta;
}

// Moves the camera against the finger, so the map seems to follow it: with moveSpeed 0.1, a finger
// going from x 300 to 250 moves the camera by +5 in x. On the first frame the step is zero, which
// avoids a jump from the last drag's end.
void MapCameraMovement::Pan(bool began) {
    const eng::Vector2 current = eng::TouchInput::Get().GetTouch(0).position;
    if (began) previousMousePos = current;
    const eng::Vector2 step = (previousMousePos - current) * moveSpeed;
    auto& transform = Cam->GetSceneObject().GetTransform();
    transform.SetPosition(transform.Position() + Vector2ToTopDown3D(step));
    OnMoveCamera.Invoke();
    previousMousePos = current;
}

// Only the first step of a run anchors the map at pos; later steps keep that anchor. The request
// is compared before clamping, so 20.5 with maxZoom 20 still counts as a step and is set as 20.
void MapCameraMovement::Zoom(float zoom, eng::Vector2 pos) {
    auto& view = abstractMap->View();
    if (zoom == view.Zoom()) {
        startedZooming = false;
        return;
    }
    if (!startedZooming) {
        ResetCamera(pos);
        startedZooming = true;
    }
    view.SetCenterZoom(view.Center(), std::clamp(zoom, minZoom, maxZoom));
    RecomputeBounds();
    OnMapUpdate.Invoke();
}

// Makes the map point under mousePos the new centre and shifts the camera by the same amount, so
// the picture stays put. A camera at (30, 200, 10) with a hit at x 50, z 25 ends at (-20, 200,
// -15).
void MapCameraMovement::ResetCamera(eng::Vector2 mousePos) {
    auto& view = abstractMap->View();
    auto& transform = Cam->GetSceneObject().GetTransform();
    const eng::Ray ray = Cam->ScreenPointToRay(mousePos);
    float cosTheta = 1;
    if (ray.direction.SqrMagnitude() >= 1e-15f) cosTheta = eng::Vector3::Dot(ray.direction, eng::Vector3::Down);
    if (cosTheta <= 1e-6f) return;  // a ray that never meets the map
    // Length along a tilted ray: at 60 degrees from straight down the cosine is 0.5, so 200
    // becomes 400. This relies on a unit direction and a start at height cameraDistance.
    const eng::Vector3 hit = ray.GetPoint(cameraDistance / cosTheta);
    const eng::Vector3 before = transform.Position();
    transform.SetPosition({0, cameraDistance, 0});
    view.SetCenterZoom(view.MapToGeo({hit.x, hit.z}), view.Zoom());
    transform.SetPosition({before.x - hit.x, cameraDistance, before.z - hit.z});
    // The limit is in world units about the map's centre, which just moved.
    RecomputeBounds();
}

void MapCameraMovement::RecomputeBounds() {
    if (!abstractMap) return;
    auto center = eng::LatLon::Parse(centerLocation);
    if (!center.value) {
        if (boundsValid || !boundsWarned)
            eng::Log::Warning("MapCameraMovement: the pan limit's centre cannot be read ({}); the camera is not held in",
                              center.error);
        boundsWarned = true;
        boundsValid = false;
        return;
    }
    auto& view = abstractMap->View();
    const double lat = center.value->latitude, lon = center.value->longitude;
    // The extents are full widths: a centre latitude of 50 with longtitudeHeight 2 gives 49 to 51.
    const double halfLat = longtitudeHeight / 2.0, halfLon = latitudeWidth / 2.0;
    minBorder = view.GeoToWorld({std::max(-90.0, lat - halfLat), std::max(-180.0, lon - halfLon)});
    maxBorder = view.GeoToWorld({std::min(90.0, lat + halfLat), std::min(180.0, lon + halfLon)});
    boundsValid = std::isfinite(minBorder.x) && std::isfinite(minBorder.z) && std::isfinite(maxBorder.x) &&
                  std::isfinite(maxBorder.z);
}

void MapCameraMovement::ClampCamera() {
    if (!boundsValid || !Cam) return;
    auto& transform = Cam->GetSceneObject().GetTransform();
    const eng::Vector3 position = transform.Position();
    eng::Vector3 clamped = position;
    // std::clamp needs the lower bound first, whichever way the corners lie on the world axes.
    clamped.x = std::clamp(position.x, std::min(minBorder.x, maxBorder.x), std::max(minBorder.x, maxBorder.x));
    clamped.z = std::clamp(position.z, std::min(minBorder.z, maxBorder.z), std::max(minBorder.z, maxBorder.z));
    // Shifts shorter than 1e-5 units are dropped, so rounding does not rewrite the transform.
    if ((clamped - position).SqrMagnitude() >= 1e-10f) transform.SetPosition(clamped);
}

void MapCameraMovement::UpdateMapPos(eng::Vector3 pos) {
    Cam->GetSceneObject().GetTransform().SetPosition({pos.x, cameraDistance, pos.z});
    OnMapUpdate.Invoke();
}

bool MapCameraMovement::HoldsLock() const {
    auto life = lockerLife.lock();
    return locker && life && life->alive;
}

// The same holder may lock again, and a dead one is replaced. The name is copied now because error
// lines may need it after the holder is gone.
void MapCameraMovement::LockMovement(const eng::Object& sender) {
    if (HoldsLock() && locker != &sender) {
        eng::Log::Error("Can't lock movement, movement locked by " + lockerName);
        return;
    }
    locker = &sender;
    lockerName = MapCameraHolderText(sender);
    lockerLife = sender.LifeToken();
    locked = true;
}

// With no living holder any sender may release, which also ends a lock set through
// SetMovementLocked.
void MapCameraMovement::UnlockMovement(const eng::Object& sender) {
    if (HoldsLock() && locker != &sender) {
        eng::Log::Error("Can't unlock movement, movement locked by " + lockerName);
        return;
    }
    ReleaseLock();
}

// Also drops half-finished gestures, so nothing from before the lock is resumed. With canPan
// false, a finger already down cannot pan until TouchMovement has seen a frame without touches.
void MapCameraMovement::ReleaseLock() {
    locker = nullptr;
    lockerName.clear();
    lockerLife.reset();
    dragStartedOnUI = false;
    canPan = false;
    startedTouchZooming = false;
    startedZooming = false;
    locked = false;
}

// Guards the three public locked forms. Its last test is what lets the private ones use Cam and
// abstractMap unchecked. A lock without a holder does not count here.
bool MapCameraMovement::MayUseLocked(const eng::Object& sender) const {
    if (!HoldsLock()) {
        eng::Log::Error("Please lock the movement first");
        return false;
    }
    if (locker != &sender) {
        eng::Log::Error("Movement locked by " + lockerName);
        return false;
    }
    if (!Cam || !abstractMap) {
        eng::Log::Error("MapCameraMovement: no camera or map to move");
        return false;
    }
    return true;
}

void MapCameraMovement::UpdateMapPos(eng::Vector3 pos, const eng::Object& sender) {
    if (MayUseLocked(sender)) UpdateMapPos(pos);
}

void MapCameraMovement::UpdateZoom(float zoom, eng::Vector2 pos, const eng::Object& sender) {
    if (MayUseLocked(sender)) Zoom(zoom, pos);
}

void MapCameraMovement::ResetCamera(eng::Vector2 pos, const eng::Object& sender) {
    if (MayUseLocked(sender)) ResetCamera(pos);
}
