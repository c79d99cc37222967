/*
 * Keeps a dot at the visitor's position over the map and hides it whenever that position has no
 * usable screen point. Each opening of the map resolves the manager and the camera and binds to
 * the camera's updates; closing unbinds and hides the dot. Map updates, new location fixes and
 * each late update while bound all lead to UpdatePosition, which works everything out afresh.
 */
#include "app/map/UI_UserLocationMarker.h"

#include <cmath>

#include "app/foundation/DI.h"
#include "app/map/MapCameraMovement.h"
#include "app/map/MapSceneHook.h"
#include "app/map/POIManager.h"
#include "app/map/UI_POIVisualizer.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/geo/GeoServices.h"
#include "engine/geo/MapView.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

void UI_UserLocationMarker::VisitFields(eng::FieldVisitor& v) {
    v.Promise(POIManager, "POIManager");
    v.Promise(mapCameraMovement, "mapCameraMovement");
    v.Field(dot, "dot");
    eng::Behaviour::VisitFields(v);
}

void UI_UserLocationMarker::Start() {
    if (auto* d = dot.Get()) d->SetActive(false);
    MapSceneHook::EveryOpening(*this, "UI_UserLocationMarker", [this] { OnMapOpened(); }, [this] { Unbind(); });
}

void UI_UserLocationMarker::LateUpdate() {
    // Checking every frame also catches changes that come with neither event, such as the location
    // service being switched off.
    if (boundCamera) UpdatePosition();
}

void UI_UserLocationMarker::OnDestroy() {
    Unbind();
    // Unbind leaves the location subscription in place, so it has to be removed here.
    if (listeningToLocation) eng::GeoServices::Get().Location().LocationUpdated.Remove(locationHandler);
}

void UI_UserLocationMarker::OnMapOpened() {
    eng::Ref<UI_UserLocationMarker> self(this);
    // The callback may run after this marker is gone, so it goes through a reference that can be
    // tested instead of a bare this.
    DI::Resolve(*this, [self](const eng::TypeKey&) {
        if (auto* marker = self.Get()) marker->Bind();
    });
    Bind();
}

void UI_UserLocationMarker::Bind() {
    auto* camera = mapCameraMovement.Get();
    // Both promises must be filled before binding. Since OnMapOpened and the resolve callback both
    // call this, a camera that is already bound is skipped.
    if (!camera || !POIManager || boundCamera.Get() == camera) return;
    // The old camera's handler must go while boundCamera and mapUpdateHandler still refer to it.
    Unbind();
    boundCamera = camera;
    mapUpdateHandler = camera->OnMapUpdate.Add(*this, [this] { UpdatePosition(); });
    // This subscription outlasts the closing of the map, so later openings must not add it again.
    if (!listeningToLocation) {
        locationHandler =
            eng::GeoServices::Get().Location().LocationUpdated.Add(*this, [this](const eng::LatLon&) { UpdatePosition(); });
        listeningToLocation = true;
    }
    UpdatePosition();
}

void UI_UserLocationMarker::Unbind() {
    if (auto* camera = boundCamera.Get()) camera->OnMapUpdate.Remove(mapUpdateHandler);
    boundCamera.Reset();
    mapUpdateHandler = 0;
    if (auto* d = dot.Get()) d->SetActive(false);
}

bool UI_UserLocationMarker::IsShown() const {
    auto* d = dot.Get();
    return d && d->ActiveSelf();
}

void UI_UserLocationMarker::UpdatePosition() {
    auto* d = dot.Get();
    if (!d) return;
    auto& location = eng::GeoServices::Get().Location();
    auto fix = location.CurrentLocation();
    auto* places = POIManager.Get();
    auto* view = places ? places->abstractMap() : nullptr;
    auto* camera = places ? places->Camera.Get() : nullptr;
    auto* rect = d->GetComponent<eng::RectTransform>();
    // If anything needed is missing the dot is hidden, not left at its last spot.
    if (!fix || !location.IsLocationServiceEnabled() || !view || !camera || !rect) {
        d->SetActive(false);
        return;
    }
    const eng::Vector3 screen = camera->WorldToScreenPoint(view->GeoToWorld(*fix));
    // Behind the camera (or a position the map cannot place) there is nothing to show.
    if (!std::isfinite(screen.x) || !std::isfinite(screen.y) || screen.z <= 0) {
        d->SetActive(false);
        return;
    }
    UI_POIVisualizer::PlaceAtScreenPoint(*rect, {screen.x, screen.y});
    // Shown only after it has been placed, so it never appears at an outdated position.
    d->SetActive(true);
}
