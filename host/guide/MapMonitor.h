#pragma once
// Follows the map mode as the visitor uses it: one log line per thing a person would notice
// ("[MAP] places arrived: 12", "[MAP] view: 49.61940, 15.55830 at zoom 17.0" once the map has come
// to rest after a flight or a gesture, "[MAP] focus on: Town hall", "[MAP] favourites: town_hall",
// "[MAP] markers shown: 4 of 12", "[MAP] list: <the names in their order>", "[MAP] details:
// Town hall", "[MAP] details picture shown"), so that a visit can wait for them and the terminal's
// account of the stages shows them.

#include <optional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

class POIManager;

namespace guidehost {

class MapMonitor {
public:
    // A view counts as at rest when it has not changed for this long (virtual seconds).
    static constexpr double kRestSeconds = 0.4;

    explicit MapMonitor(eng::Engine& engine);
    ~MapMonitor();
    MapMonitor(const MapMonitor&) = delete;
    MapMonitor& operator=(const MapMonitor&) = delete;

private:
    void OnFrame();
    void Attach(POIManager& manager);
    void FollowView();
    void FollowMarkers();
    void FollowList();
    void FollowDetails();

    eng::Engine& engine;
    eng::FrameHookId hook = 0;
    eng::Ref<POIManager> attached;
    std::string lastView;      // the view last logged
    std::string pendingView;   // the view now, while it may still move
    double pendingSince = -1;  // when it last changed
    int markersShown = -1;
    std::string listShown;     // the names of the list last logged
    std::string detailsShown;  // the place the details page shows, "" when it is hidden
    bool detailsPicture = false;
};

}  // namespace guidehost
