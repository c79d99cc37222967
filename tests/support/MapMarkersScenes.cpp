/*
 * Builds the map side and the UI side of the marker tests by hand, from real components wired
 * through their public fields. The map objects go through a SceneBuilder, while the UI goes into a
 * scene that already exists. The UI side also subscribes to the current engine's scene manager, so
 * an engine must exist by then, and only scenes opened or closed afterwards are reported to the
 * InitManager.
 */
#include "tests/support/MapMarkersScenes.h"

#include "app/foundation/DependencyFiller.h"
#include "app/kit/ui/Page.h"
#include "app/map/AbstractMap.h"
#include "app/map/MapCameraMovement.h"
#include "app/map/MapManager.h"
#include "app/map/POIManager.h"
#include "app/map/UserLocationTarget.h"
#include "app/scenes/MapMarkersScenePart.h"
#include "app/scenes/SceneKit.h"
#include "app/screens/UI_ButtonsOverlay.h"
#include "app/startup/InitManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace test {

// The start position and the movement limits share one town as centre, and `limitDegrees` serves
// as both width and height, so the two limits are equal in degrees.
void BuildMapMarkersMapScene(eng::SceneBuilder& s, float focusTime, float limitDegrees) {
    auto& root = s.Object("MapRoot");
    root.Add<DependencyFiller>().SCOPE = "Map";
    auto& cameraObject = root.CreateChild("MapCamera");
    cameraObject.GetTransform().localRotation = eng::Quaternion::Euler(90, 0, 0);
    auto& camera = cameraObject.Add<eng::Camera>();
    auto& mapObject = root.CreateChild("Map");
    auto& map = mapObject.Add<AbstractMap>();
    auto& manager = mapObject.Add<MapManager>();
    manager.AbstractMap = &map;
    manager.startPosition = kMapMarkersTown;
    manager.startZoom = 15;
    auto& move = mapObject.Add<MapCameraMovement>();
    move.abstractMap = &map;
    move.Cam = &camera;
    move.centerLocation = kMapMarkersTown;
    move.latitudeWidth = limitDegrees;
    move.longtitudeHeight = limitDegrees;
    mapObject.Add<UserLocationTarget>();
    auto& poi = mapObject.Add<POIManager>();
    poi.mapManager = &manager;
    poi.mapMovement = &move;
    poi.Camera = &camera;
    poi.focusTime = focusTime;
}

MapMarkersUi BuildMapMarkersUi(eng::Scene& ui) {
    auto& services = ui.CreateRoot("Services");
    auto& init = services.Add<InitManager>();
    init.SetEnabled(false);  // its start sequence is not wanted; the scene notices below are
    auto& scenes = eng::Engine::Current().Scenes();
    // The handler looks up Instance on each notice and does nothing when it is null, instead of
    // holding on to `init`.
    scenes.sceneLoaded.Add(init, [](eng::Scene& scene) {
        if (auto* m = InitManager::Instance.Get()) m->OnSceneLoaded(scene);
    });
    scenes.sceneUnloaded.Add(init, [](eng::Scene& scene) {
        if (auto* m = InitManager::Instance.Get()) m->OnSceneUnloaded(scene);
    });
    auto& canvasObject = ui.CreateRoot("Canvas");
    canvasObject.Add<eng::RectTransform>();
    canvasObject.Add<eng::Canvas>();
    auto& page = SceneKit::AddPage(canvasObject, "MapPage", true);
    MapMarkersUi built;
    // The bar comes first because the marker layer is built with a reference to it. Both pointers
    // in the result are borrowed from components of `ui`; the caller must not delete them.
    built.bar = &SceneKit::UiObject(page.GetSceneObject(), "ButtonsOverlay").Add<UI_ButtonsOverlay>();
    built.visualizer = &AppScenes::BuildMapMarkers(page, *built.bar);
    return built;
}

}  // namespace test
