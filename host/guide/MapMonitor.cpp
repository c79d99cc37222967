#include "host/guide/MapMonitor.h"

#include <fmt/format.h>

#include "app/foundation/DI.h"
#include "app/map/MapCameraMovement.h"
#include "app/map/POIManager.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"
#include "engine/geo/MapView.h"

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
    hook = engine.AddFrameHook(eng::FramePhase::LateUpdate, [this] { OnFrame(); });
}

MapMonitor::~MapMonitor() { engine.RemoveFrameHook(hook); }

void MapMonitor::OnFrame() {
    POIManager* manager = DI::TryGet<POIManager>();
    if (manager && attached.Get() != manager) Attach(*manager);
    if (!manager) {
        attached = {};
        lastView.clear();
        pendingSince = -1;
        return;
    }
    FollowView();
}

void MapMonitor::Attach(POIManager& manager) {
    attached = eng::Ref<POIManager>(manager);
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
    const std::string now = fmt::format("{:.5f}, {:.5f} at zoom {:.1f}", centre.latitude, centre.longitude, view->Zoom());
    const double t = engine.GetTime().unscaledTime;
    // A flight holds the view in motion even in frames where it does not change.
    if (now != pendingView || manager->IsFlying()) {
        pendingView = now;
        pendingSince = t;
        return;
    }
    if (pendingSince >= 0 && t - pendingSince >= kRestSeconds && now != lastView) {
        lastView = now;
        eng::Log::Info("[MAP] view: {}", now);
    }
}

}  // namespace guidehost
