#include "app/map/UI_POIVisualizer.h"

#include <cmath>
#include <utility>

#include "app/foundation/DI.h"
#include "app/map/MapCameraMovement.h"
#include "app/map/MapSceneHook.h"
#include "app/map/POIManager.h"
#include "app/map/UI_POIDetailsPanel.h"
#include "app/map/UI_PlaceOfInterest.h"
#include "app/map/UserLocationTarget.h"
#include "app/screens/UI_ExplanationText.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/geo/MapView.h"
#include "engine/geo/WebMercator.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

void UI_POIVisualizer::VisitFields(eng::FieldVisitor& v) {
    v.Promise(POIManager, "POIManager");
    v.Promise(mapCameraMovement, "mapCameraMovement");
    v.Field(museumPOI, "museumPOI");
    v.Field(explanationText, "explanationText");
    v.Field(categoryFilter, "categoryFilter");
    v.Field(distanceFilter, "distanceFilter");
    v.Field(favoritesFilter, "favoritesFilter");
    eng::Behaviour::VisitFields(v);
}

void UI_POIVisualizer::Awake() {
    MapSceneHook::EveryOpening(*this, "UI_POIVisualizer", [this] { OnMapOpened(); }, [this] { OnMapClosed(); });
}

void UI_POIVisualizer::OnDestroy() { Unbind(); }

void UI_POIVisualizer::OnMapOpened() {
    eng::Ref<UI_POIVisualizer> self(this);
    // A promise filled later (the map's services registered after this opening) binds then.
    DI::Resolve(*this, [self](const eng::TypeKey&) {
        if (auto* layer = self.Get()) layer->Bind();
    });
    Bind();
}

void UI_POIVisualizer::Bind() {
    auto* places = POIManager.Get();
    if (places && boundManager.Get() != places) {
        if (auto* old = boundManager.Get()) old->OnPOIDataFetched.Remove(fetchedHandler);
        boundManager = places;
        fetchedHandler = places->OnPOIDataFetched.Add(*this, [this] { OnPOIDataFetched(); });
        // The places may have come before this layer was bound.
        if (!places->POIs.empty()) OnPOIDataFetched();
    }
}

void UI_POIVisualizer::OnMapClosed() { Unbind(); }

void UI_POIVisualizer::Unbind() {
    if (auto* places = boundManager.Get()) places->OnPOIDataFetched.Remove(fetchedHandler);
    if (auto* camera = boundCamera.Get()) camera->OnMapUpdate.Remove(mapUpdateHandler);
    boundManager.Reset();
    boundCamera.Reset();
    fetchedHandler = mapUpdateHandler = 0;
}

void UI_POIVisualizer::OnPOIDataFetched() {
    SpawnPOIs();
    UpdatePOIs();
    auto* camera = mapCameraMovement.Get();
    if (camera && boundCamera.Get() != camera) {
        if (auto* old = boundCamera.Get()) old->OnMapUpdate.Remove(mapUpdateHandler);
        boundCamera = camera;
        mapUpdateHandler = camera->OnMapUpdate.Add(*this, [this] { UpdatePOIs(); });
    }
}

void UI_POIVisualizer::SpawnPOIs() {
    auto& layer = GetSceneObject();
    // The markers of the last spawn go; a marker placed here by the scene (the museum's, moved
    // to the top by a tap) stays. Destroying waits for the end of the frame, so they leave the
    // drawing now.
    for (const auto& ref : allPOIs) {
        if (auto* marker = ref.Get()) {
            marker->GetSceneObject().SetActive(false);
            eng::Destroy(marker->GetSceneObject());
        }
    }
    allPOIs.clear();
    auto* places = POIManager.Get();
    if (!places) return;
    if (!POIPrefab) {
        eng::Log::Error("[MAP] UI_POIVisualizer has no marker template (POIPrefab)");
        return;
    }
    allPOIs.reserve(places->POIs.size());
    for (const auto& poi : places->POIs) {
        UI_PlaceOfInterest& marker = POIPrefab(layer);
        // Named after its place, so a visit or a test can find it.
        if (!poi.ID.empty()) marker.GetSceneObject().SetName(poi.ID);
        marker.Set(poi, places->IsPOIFavorite(poi), this, mapCameraMovement.Get());
        allPOIs.emplace_back(&marker);
    }
    categoryFilter = "";
    UpdatePOIFilters();
}

void UI_POIVisualizer::UpdatePOIs() {
    auto* places = POIManager.Get();
    auto* own = GetComponent<eng::RectTransform>();
    eng::MapView* view = places ? places->abstractMap() : nullptr;
    eng::Camera* camera = places ? places->Camera.Get() : nullptr;
    if (!places || !own || !view || !camera) return;
    ScreenPlacer placer(*own);
    // Once per update: the camera's pose and lens, the map's centre and scale. Each marker keeps
    // its place in metres, so a frame with a thousand markers parses and projects nothing twice.
    const auto projector = camera->Projector();
    const eng::MercatorMetres centre = eng::WebMercator::FromLatLon(view->Center());
    const double unitsPerMetre = view->WorldUnitsPerMetre();
    for (const auto& ref : allPOIs) {
        auto* marker = ref.Get();
        if (!marker) continue;
        auto& object = marker->GetSceneObject();
        std::optional<eng::Vector3> point;
        if (const auto& m = marker->Metres())
            point = projector.Project({static_cast<float>((m->x - centre.x) * unitsPerMetre), 0.0f,
                                       static_cast<float>((m->y - centre.y) * unitsPerMetre)});
        // No position, or a point behind the camera: no spot on the screen at all.
        bool onScreen = point && point->z > 0 && std::isfinite(point->x) && std::isfinite(point->y);
        if (object.ActiveSelf() != onScreen) object.SetActive(onScreen);
        if (!onScreen) continue;
        if (auto* rect = object.GetComponent<eng::RectTransform>()) placer.Place(*rect, {point->x, point->y});
    }
}

void UI_POIVisualizer::UpdatePOIFilters() {
    if (allPOIs.empty()) return;
    auto* places = POIManager.Get();
    auto* location = places ? places->UserLocationTarget.Get() : nullptr;
    if (!location) location = UserLocationTarget::Instance.Get();
    std::vector<PlaceOfInterest> left;
    for (const auto& ref : allPOIs) {
        auto* marker = ref.Get();
        if (!marker) continue;
        auto& poi = marker->POI;
        bool keep = categoryFilter.empty() || poi.CategoryID == categoryFilter;
        if (keep && distanceFilter > 0) {
            auto position = poi.VectorLocation();
            poi.Distance = position && location ? location->GetDistance(*position) : std::nan("");
            // An unknown distance (no fix yet, no position) is not within any distance.
            keep = poi.Distance <= distanceFilter;
        }
        if (keep && favoritesFilter) keep = places && places->IsPOIFavorite(poi);
        marker->UpdateVisibility(keep);
        // Only places with a position can be framed.
        if (keep && poi.VectorLocation()) left.push_back(poi);
    }
    if (!places) return;
    if (left.empty())
        places->FocusOnMyLocation();
    else
        places->FocusOnPOIs(left);
}

void UI_POIVisualizer::FilterByDistance(float distance) {
    distanceFilter = distance;
    UpdatePOIFilters();
}

void UI_POIVisualizer::FilterByPOICategory(const std::string& categoryID) {
    categoryFilter = categoryID;
    UpdatePOIFilters();
}

void UI_POIVisualizer::SetFavoritesFilter(bool enable) {
    favoritesFilter = enable;
    UpdatePOIFilters();
}

void UI_POIVisualizer::SetMuseumVisibility(bool value) {
    if (auto* museum = museumPOI.Get()) museum->SetActive(value);
}

void UI_POIVisualizer::ShowDetailsPanel(const PlaceOfInterest& poi) {
    if (auto* panel = detailsPanel.Get())
        panel->Show(poi);
    else
        eng::Log::Error("[MAP] UI_POIVisualizer has no details panel for {}", poi.ID);
    if (auto* line = explanationText.Get()) line->SetPOIDetails();
}

UI_POIVisualizer::ScreenPlacer::ScreenPlacer(const eng::RectTransform& parent)
    : screenToParent(parent.LocalToWorld().Inverse()), parentRect(parent.GetRect()) {}

void UI_POIVisualizer::ScreenPlacer::Place(eng::RectTransform& child, eng::Vector2 screenPoint) const {
    eng::Vector3 local = screenToParent.MultiplyPoint3x4({screenPoint.x, screenPoint.y, 0});
    eng::Vector2 anchor{child.anchorMin.x + (child.anchorMax.x - child.anchorMin.x) * child.pivot.x,
                        child.anchorMin.y + (child.anchorMax.y - child.anchorMin.y) * child.pivot.y};
    child.anchoredPosition = {local.x - (parentRect.x + parentRect.width * anchor.x),
                              local.y - (parentRect.y + parentRect.height * anchor.y)};
}

void UI_POIVisualizer::PlaceAtScreenPoint(eng::RectTransform& rect, eng::Vector2 screenPoint) {
    if (auto* parent = rect.ParentRect()) {
        ScreenPlacer(*parent).Place(rect, screenPoint);
        return;
    }
    // Below the screen itself: the parent's space is the screen.
    rect.anchoredPosition = screenPoint;
}
