/*
 * Reports what the visitor sees of the map as "[MAP]" log lines. A frame hook looks up the current
 * POIManager: a new one gets event handlers for its data, focus and favourites, while the view,
 * markers, list and details are polled each frame. The polled parts compare with what they last
 * logged, so a line appears on a change and not per frame. All of this rests on a manager being
 * present; without one the frame ends early.
 */
#include "host/guide/MapMonitor.h"

#include <fmt/format.h>

#include "app/content/UI_CloudImage.h"
#include "app/foundation/DI.h"
#include "app/kit/ui/Page.h"
#include "app/map/MapCameraMovement.h"
#include "app/map/POIManager.h"
#include "app/map/UI_POIDetailsPanel.h"
#include "app/map/UI_POIVisualizer.h"
#include "app/map/UI_PlaceOfInterest.h"
#include "app/screens/UI_ButtonsOverlay.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/geo/MapView.h"
#include "host/guide/VisitPlayer.h"

namespace guidehost {

namespace {

std::string MapMonitorPlaceName(const PlaceOfInterest& place) {
    auto name = place.Name.GetLocalizedString();
    return name ? *name : place.ID;
}

std::string MapMonitorFavorites(const POIManager& manager) {
    std::string ids;
    for (const auto& id : manager.Favorites().FavoritePOIs) ids += (ids.empty() ? "" : ", ") + id;
    return ids.empty() ? std::string("none") : eng::LogSafe(ids, 400);
}

}  // namespace

MapMonitor::MapMonitor(eng::Engine& engineIn) : engine(engineIn) {
    // The hook captures this monitor, so the destructor has to remove it.
    hook = engine.AddFrameHook(eng::FramePhase::LateUpdate, [this] { OnFrame(); });
}

MapMonitor::~MapMonitor() { engine.RemoveFrameHook(hook); }

void MapMonitor::OnFrame() {
    POIManager* manager = DI::TryGet<POIManager>();
    // Comparing with the attached manager keeps the handlers from being added again on later
    // frames.
    if (manager && attached.Get() != manager) Attach(*manager);
    if (!manager) {
        // Forgetting the view and the rest timer lets the next manager's first settled view be
        // logged, even if it equals the last one.
        attached = {};
        lastView.clear();
        pendingSince = -1;
        return;
    }
    FollowView();
    FollowMarkers();
    FollowList();
    FollowDetails();
}

void MapMonitor::Attach(POIManager& manager) {
    attached = eng::Ref<POIManager>(manager);
    // The handlers capture the manager and not the monitor, so they do not depend on the monitor's
    // lifetime.
    POIManager* m = &manager;
    // The favourites were read when the manager started, before its places came.
    manager.OnPOIDataFetched.Add(manager, [m] {
        eng::Log::Info("[MAP] places arrived: {}, favourites: {}", m->POIs.size(), MapMonitorFavorites(*m));
    });
    manager.OnPOICategoriesFetched.Add(
        manager, [m] { eng::Log::Info("[MAP] categories arrived: {}", m->POICategories().size()); });
    manager.OnPlaceOfInterestFocus.Add(manager, [](const PlaceOfInterest& place) {
        eng::Log::Info("[MAP] focus on: {}", eng::LogSafe(MapMonitorPlaceName(place), 120));
    });
    manager.OnFavoriteToggle.Add(manager, [m] { eng::Log::Info("[MAP] favourites: {}", MapMonitorFavorites(*m)); });
}

void MapMonitor::FollowView() {
    POIManager* manager = attached.Get();
    eng::MapView* view = manager ? manager->abstractMap() : nullptr;
    if (!view || !view->IsInitialized()) return;
    // What the visitor sees is the point under the camera, which pans over the map.
    eng::LatLon centre = view->Center();
    if (auto* camera = manager->mapMovement.Get()) centre = view->WorldToGeo(camera->CameraPosition());
    // The text doubles as the measure of change: five decimals of a degree are about a metre of
    // latitude, so smaller drift mostly counts as rest.
    const std::string now = fmt::format("{:.5f}, {:.5f} at zoom {:.1f}", centre.latitude, centre.longitude, view->Zoom());
    const double t = engine.GetTime().unscaledTime;
    // A flight holds the view in motion even in frames where it does not change.
    if (now != pendingView || manager->IsFlying()) {
        pendingView = now;
        pendingSince = t;
        return;
    }
    // If the last change came at t = 10, the view is logged in the first frame where t - 10
    // reaches kRestSeconds. A pan that returns to the logged view adds no line.
    if (pendingSince >= 0 && t - pendingSince >= kRestSeconds && now != lastView) {
        lastView = now;
        eng::Log::Info("[MAP] view: {}", now);
    }
}

}  // namespace guidehost

namespace guidehost {

namespace {

UI_ButtonsOverlay* MapMonitorTabBar(eng::Engine& engine) {
    eng::SceneObject* object = VisitPlayer::FindObject(engine, "UI:Canvas/MapPage/ButtonsOverlay");
    return object ? object->GetComponent<UI_ButtonsOverlay>() : nullptr;
}

// A page counts as shown when its object is active in the hierarchy and its own state is on; a
// missing page counts as hidden.
bool MapMonitorPageShown(const eng::Ref<Kit::UI::Page>& page) {
    auto* p = page.Get();
    return p && p->GetSceneObject().ActiveInHierarchy() && p->CurrentState();
}

}  // namespace

void MapMonitor::FollowMarkers() {
    UI_ButtonsOverlay* bar = MapMonitorTabBar(engine);
    UI_POIVisualizer* layer = bar ? bar->POIVisualizer.Get() : nullptr;
    if (!layer) return;
    const auto markers = layer->AllPOIs();
    int shown = 0;
    for (const auto& marker : markers)
        if (auto* m = marker.Get(); m && m->GetSceneObject().ActiveInHierarchy() && m->POI.Active) ++shown;
    // An empty layer is skipped, but a fall to zero among existing markers is logged, as in "0 of
    // 12".
    if (markers.empty() || shown == markersShown) return;
    markersShown = shown;
    eng::Log::Info("[MAP] markers shown: {} of {}", shown, markers.size());
}

void MapMonitor::FollowList() {
    UI_ButtonsOverlay* bar = MapMonitorTabBar(engine);
    POIManager* manager = attached.Get();
    if (!bar || !manager) return;
    // The list panels order the manager's places: what the visitor reads is that order.
    if (!MapMonitorPageShown(bar->listPage) && !MapMonitorPageShown(bar->favoritesPage)) return;
    std::string names;
    for (const auto& place : manager->POIs) names += (names.empty() ? "" : ", ") + MapMonitorPlaceName(place);
    // listShown survives closing the page, so reopening it with the same order is silent, while a
    // change from "A, B" to "B, A" is logged.
    if (names == listShown) return;
    listShown = names;
    eng::Log::Info("[MAP] list: {}", eng::LogSafe(names, 1200));
}

void MapMonitor::FollowDetails() {
    UI_ButtonsOverlay* bar = MapMonitorTabBar(engine);
    auto* layer = bar ? bar->POIVisualizer.Get() : nullptr;
    UI_POIDetailsPanel* details = layer ? layer->detailsPanel.Get() : nullptr;
    const bool shown = details && MapMonitorPageShown(details->page);
    const std::string place = shown ? MapMonitorPlaceName(details->POI) : std::string();
    // A closed panel gives an empty name, which clears detailsShown; opening the same place again
    // is therefore logged anew, and its picture is awaited afresh.
    if (place != detailsShown) {
        detailsShown = place;
        detailsPicture = false;
        if (shown) eng::Log::Info("[MAP] details: {}", eng::LogSafe(place, 120));
    }
    if (!shown || detailsPicture) return;
    auto* picture = details->cloudImage.Get();
    // The texture may arrive frames after the panel opens, so this is retried until there is one
    // and then logged once for that place.
    if (picture && picture->Texture()) {
        detailsPicture = true;
        eng::Log::Info("[MAP] details picture shown: {}x{}", picture->Texture()->Width(), picture->Texture()->Height());
    }
}

}  // namespace guidehost
