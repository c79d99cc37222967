#pragma once
// The marker layer over the map: one marker per place, each kept on its place's screen point as
// the map moves, and three filters (category, then distance from the visitor, then favourites)
// that show or hide markers and fly the camera to frame what is left, or to the visitor when
// nothing is. Binds to the place manager and the map camera each time the map scene opens.
//
// A place without a usable position has no screen point: its marker is left inactive rather than
// drawn at some default spot.

#include <functional>
#include <string>
#include <vector>

#include "app/map/PlaceOfInterest.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"

class MapCameraMovement;
class POIManager;
class UI_ExplanationText;
class UI_PlaceOfInterest;
class UI_POIDetailsPanel;
namespace eng {
class RectTransform;
class SceneObject;
}  // namespace eng

class UI_POIVisualizer : public eng::Behaviour {
public:
    // Makes one marker under `parent` (the template of the layer's markers).
    using MarkerTemplate = std::function<UI_PlaceOfInterest&(eng::SceneObject& parent)>;

    eng::Ref<::POIManager> POIManager;               // promise
    eng::Ref<MapCameraMovement> mapCameraMovement;   // promise
    MarkerTemplate POIPrefab;
    eng::Ref<eng::SceneObject> museumPOI;
    eng::Ref<UI_POIDetailsPanel> detailsPanel;
    eng::Ref<UI_ExplanationText> explanationText;
    std::string categoryFilter;   // "" = none
    float distanceFilter = 0;     // kilometres; 0 or less = none
    bool favoritesFilter = false;

    std::vector<eng::Ref<UI_PlaceOfInterest>> AllPOIs() const { return allPOIs; }

    void SpawnPOIs();
    // Moves every marker to its place's screen point.
    void UpdatePOIs();
    void UpdatePOIFilters();
    void FilterByDistance(float distance);
    void FilterByPOICategory(const std::string& categoryID);
    void SetFavoritesFilter(bool enable);
    void SetMuseumVisibility(bool value);
    void ShowDetailsPanel(const PlaceOfInterest& poi);

    // Screen points into the anchored positions of children of one rectangle (taken once, then
    // used for many children).
    class ScreenPlacer {
    public:
        explicit ScreenPlacer(const eng::RectTransform& parent);
        // Puts the pivot of `child` (a child of the parent) on `screenPoint`.
        void Place(eng::RectTransform& child, eng::Vector2 screenPoint) const;

    private:
        eng::Matrix4x4 screenToParent;
        eng::Rect parentRect;
    };
    // Puts the pivot of `rect` on `screenPoint`, through its parent's rectangle.
    static void PlaceAtScreenPoint(eng::RectTransform& rect, eng::Vector2 screenPoint);

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OnMapOpened();
    void OnMapClosed();
    void Bind();
    void OnPOIDataFetched();
    void Unbind();

    std::vector<eng::Ref<UI_PlaceOfInterest>> allPOIs;
    eng::EventHandlerId fetchedHandler = 0;
    eng::EventHandlerId mapUpdateHandler = 0;
    eng::Ref<::POIManager> boundManager;
    eng::Ref<MapCameraMovement> boundCamera;
};
