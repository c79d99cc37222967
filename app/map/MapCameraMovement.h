#pragma once
// The map camera's controller: one-finger pan, two-finger pinch zoom anchored under the fingers,
// a rectangular geographic pan limit, and a lock that lets one animation at a time (a flight of
// the place manager) take the camera over.
//
// The camera hangs `cameraDistance` above the map plane and looks straight down: screen x moves
// world x, screen y world z. Zooming redraws the map about the world origin, so the point under
// the fingers is first moved there (ResetCamera) and stays in place while the zoom runs.

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

class AbstractMap;
namespace eng {
class Camera;
class Transform;
}  // namespace eng

class MapCameraMovement : public eng::Behaviour {
public:
    eng::Ref<AbstractMap> abstractMap;
    eng::Ref<eng::Camera> Cam;  // the map camera; its transform is the one moved
    float cameraDistance = 200;
    float moveSpeed = 0.1f;       // world units per screen pixel of drag
    float zoomSpeed = 10;         // not used by the controller
    float touchZoomSpeed = 0.1f;  // zoom levels per pixel of finger-distance change
    float minZoom = 10;
    float maxZoom = 20;
    std::string centerLocation;   // "lat, lon": centre of the pan limit
    float latitudeWidth = 0;      // degrees; east-west extent (applied to longitude)
    float longtitudeHeight = 0;   // degrees; north-south extent (applied to latitude)
    eng::Vector3 minBorder;       // world position of the limit's south-west corner
    eng::Vector3 maxBorder;       // ... and north-east corner

    eng::Event<> OnMapUpdate;   // after a camera or map change
    eng::Event<> OnMoveCamera;  // after a pan step of the visitor

    bool movementLocked() const { return locked; }
    void SetMovementLocked(bool value) { locked = value; }
    bool IsInitialized() const { return isInitialized; }
    const eng::Object* Locker() const { return locker; }

    // Takes and gives back the camera. A holder other than `sender` makes both an error line
    // ("Can't lock movement, movement locked by <holder>") and no change.
    void LockMovement(const eng::Object& sender);
    void UnlockMovement(const eng::Object& sender);

    // The locked forms: only the holder of the lock moves the camera to world point `pos`, zooms
    // to `zoom` anchored at screen point `pos`, or re-anchors the map at screen point `pos`.
    void UpdateMapPos(eng::Vector3 pos, const eng::Object& sender);
    void UpdateZoom(float zoom, eng::Vector2 pos, const eng::Object& sender);
    void ResetCamera(eng::Vector2 pos, const eng::Object& sender);

    // The camera's position.
    eng::Vector3 CameraPosition() const;

    static eng::Vector3 Vector2ToTopDown3D(eng::Vector2 v) { return {v.x, 0, v.y}; }

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void OnMapInitialized();
    void TouchMovement();
    void Pan(bool began);
    void Zoom(float zoom, eng::Vector2 pos);
    float GetTouchZoomDelta();
    void ResetCamera(eng::Vector2 mousePos);
    void RecomputeBounds();
    void ClampCamera();
    void UpdateMapPos(eng::Vector3 pos);
    // Logs why `sender` may not use a locked operation and returns false.
    bool MayUseLocked(const eng::Object& sender) const;
    // A holder that has been destroyed no longer holds the lock.
    bool HoldsLock() const;
    void ReleaseLock();

    bool isInitialized = false;
    bool dragStartedOnUI = false;
    bool canPan = true;
    bool startedTouchZooming = false;
    eng::Vector2 touchZoomPosition;
    float lastDistance = 0;
    eng::Vector2 previousMousePos;
    bool startedZooming = false;
    bool locked = false;
    const eng::Object* locker = nullptr;  // identity only; never called through
    std::string lockerName;               // the holder's text form, for the error lines
    std::weak_ptr<eng::detail::LifeToken> lockerLife;  // a destroyed holder no longer holds it
    bool boundsValid = false;  // centerLocation could be read
    bool boundsWarned = false;
};
