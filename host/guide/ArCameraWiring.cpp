/*
 * Turns a visit scenario into the AR system's camera feed and image tracker. A world is preferred
 * when the scenario has a recording as well. Both kinds are read before anything is set, so a
 * scenario that fails leaves feed and tracker as they were.
 */
#include "host/guide/ArCameraWiring.h"

#include <memory>

#include "engine/core/Engine.h"
#include "engine/vision/VisionImageTracker.h"
#include "engine/xr/RecordingCameraFeed.h"
#include "engine/xr/VisitWorld.h"
#include "engine/xr/WorldCameraFeed.h"
#include "engine/xr/XrSystem.h"

namespace guidehost {

bool WireArCamera(eng::Engine& engine, const VisitScenario& scenario, std::string& error) {
    auto& xr = engine.System<eng::XrSystem>();
    if (scenario.world) {
        auto world = eng::VisitWorld::FromJson(*scenario.world, scenario.baseDir, error);
        if (!world) return false;
        xr.SetFeed(std::make_shared<eng::WorldCameraFeed>(std::make_shared<const eng::VisitWorld>(std::move(*world))));
    } else if (scenario.recording) {
        auto recording = eng::RecordingCameraFeed::FromJson(*scenario.recording, scenario.baseDir, error);
        if (!recording) return false;
        xr.SetFeed(std::shared_ptr<eng::CameraFeed>(std::move(recording)));
    }
    // The tracker is set for every scenario that did not fail, with or without a feed.
    xr.SetImageTracker(std::make_shared<eng::VisionImageTracker>(engine));
    return true;
}

}  // namespace guidehost
