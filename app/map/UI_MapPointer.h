#pragma once
// The arrow that keeps one chosen place (the museum) reachable: on the place's screen point
// while that lies inside the safe area, else at the nearest point of the safe area's edge,
// turned towards the place. Its marker (`poiPanel`) always sits on the place itself. Tapping the
// arrow flies the camera there.
//
// The arrow is drawn pointing down (a pin's tip) when unrotated; at the edge it turns about the
// view axis by the signed angle from straight up to the vector from the place to the arrow, so
// its tip points at the place.

#include "app/map/PlaceOfInterest.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/math/Quaternion.h"

class MapCameraMovement;
class POIManager;
class UI_PlaceOfInterest;
class UI_POIVisualizer;
namespace eng {
class RectTransform;
}

class UI_MapPointer : public eng::Behaviour {
public:
    PlaceOfInterest place;
    eng::Ref<eng::RectTransform> safeArea;
    float smoothing = 0.4f;  // the part of the way to the target rotation turned per update
    eng::Ref<UI_PlaceOfInterest> poiPanel;
    eng::Ref<UI_POIVisualizer> poiVisualizer;
    eng::Ref<::POIManager> POIManager;              // promise
    eng::Ref<MapCameraMovement> mapCameraMovement;  // promise

    void UpdatePlace();
    // Bound to the arrow.
    void FocusOnPOI();
    // Whether `pos` (a screen point) lies inside the safe area.
    bool IsInBounds(eng::Vector2 pos) const;
    // `position` clamped into the safe area's rectangle (bottom-left to top-right corner).
    eng::Vector2 ClampPosition(eng::Vector2 position) const;

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void OnMapOpened();
    void Bind();
    void Unbind();

    eng::Ref<MapCameraMovement> boundCamera;
    eng::EventHandlerId mapUpdateHandler = 0;
    bool warnedNoPosition = false;
};
