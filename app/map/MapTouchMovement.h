#pragma once
// The simpler map controller: pans by moving the map's centre instead of the camera, zooms with
// the mouse wheel or two fingers, and keeps the centre within a rectangle around centerPosition.
// A map scene uses it or MapCameraMovement; the rest of the app talks to MapCameraMovement only.

#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/geo/LatLon.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

class AbstractMap;
namespace eng {
class Camera;
}

class MapTouchMovement : public eng::Behaviour {
public:
    static constexpr float kLowestZoom = 0;
    static constexpr float kHighestZoom = 21;

    float minZoom = 10;
    float maxZoom = 20;
    std::string centerPosition;       // "lat, lon": centre of the limit
    float latitudeMaxDistance = 0;    // degrees either side
    float longitudeMaxDistance = 0;
    float panSpeed = 1;
    float zoomSpeed = 0.25f;
    float horizontalMultiplier = 2;
    float zoomMultiplier = 10;        // the pan is this much slower at the top of the zoom curve
    eng::AnimationCurve zoomCurve = eng::AnimationCurve::Linear(0, 0, 1, 1);
    eng::Ref<eng::Camera> referenceCamera;
    eng::Ref<AbstractMap> mapManager;

    // Zooms by zoomSpeed × factor: first within 0..21, then within minZoom..maxZoom.
    void ZoomMapUsingTouchOrMouse(float zoomFactor);
    void PanMapUsingTouchOrMouse() { Pan(); }
    // A pan step in world units as (latitude, longitude) degrees.
    eng::Vector2 VectorDeltaToLatLong(eng::Vector3 v) const { return {v.z, v.x * horizontalMultiplier}; }
    static double ClampDouble(double value, double min, double max) { return value < min ? min : value > max ? max : value; }

    bool IsInitialized() const { return isInitialized; }

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void HandleTouch();
    void Pan();
    // The pointer (the first touch, else the mouse) and whether it is down.
    bool Pointer(eng::Vector2& screen) const;

    bool isInitialized = false;
    bool dragStartedOnUI = false;
    std::optional<eng::LatLon> centerPositionVector;
    bool shouldDrag = false;
    eng::Vector3 previousMousePos;
    eng::Vector3 mousePos;
};
