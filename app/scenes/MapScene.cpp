// The city map scene "Map": the map of the demo town and its start view, the camera that looks
// straight down on it with its pan and pinch controller, the visitor's position and the place
// manager. Everything here is registered by the scene's filler, so the map page's screens in the
// UI scene reach it through their promises when the scene opens.

#include "app/foundation/DependencyFiller.h"
#include "app/map/AbstractMap.h"
#include "app/map/MapCameraMovement.h"
#include "app/map/MapManager.h"
#include "app/map/MapTileLayer.h"
#include "app/map/POIManager.h"
#include "app/map/UserLocationTarget.h"
#include "app/scenes/AppScenes.h"
#include "app/scenes/MapTilesScenePart.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"

namespace AppScenes {

namespace {

// The demo town's centre and the museum's door.
constexpr const char* kMapSceneTownCentre = "49.6194, 15.5583";
constexpr const char* kMapSceneMuseum = "49.61905,15.55760";
constexpr float kMapSceneCameraHeight = 200;
// Above the AR camera's depth: whoever looks for the AR mode's camera never takes this one.
constexpr int kMapSceneCameraDepth = 10;

}  // namespace

void BuildMapScene(eng::SceneBuilder& s) {
    auto& root = s.Object("MapRoot");
    root.Add<DependencyFiller>().SCOPE = kMap;

    auto& mapObject = root.CreateChild("Map");
    auto& map = mapObject.Add<AbstractMap>();
    auto& mapManager = mapObject.Add<MapManager>();
    mapManager.AbstractMap = &map;
    mapManager.startPosition = kMapSceneTownCentre;
    mapManager.startZoom = 15;

    // Its own root: the camera is not a service of the scene, and the app's other scenes have
    // cameras registered already.
    auto& cameraObject = s.Object("MapCamera");
    cameraObject.GetTransform().SetPosition({0, kMapSceneCameraHeight, 0});
    cameraObject.GetTransform().SetLocalEulerAngles({90, 0, 0});  // straight down, north up the screen
    auto& camera = cameraObject.Add<eng::Camera>();
    camera.depth = kMapSceneCameraDepth;

    auto& movement = root.CreateChild("MapMovement").Add<MapCameraMovement>();
    movement.abstractMap = &map;
    movement.Cam = &camera;
    movement.cameraDistance = kMapSceneCameraHeight;
    // About 5.8 km east-west and 5.6 km north-south around the town: its edges and the woods.
    movement.centerLocation = kMapSceneTownCentre;
    movement.latitudeWidth = 0.08f;
    movement.longtitudeHeight = 0.05f;

    auto& location = root.CreateChild("UserLocation").Add<UserLocationTarget>();
    PlaceOfInterest museum;
    museum.ID = "museum";
    museum.Location = kMapSceneMuseum;
    location.museums.push_back(museum);
    location.museumRange = 0.3;

    auto& places = root.CreateChild("Places").Add<POIManager>();
    places.mapManager = &mapManager;
    places.mapMovement = &movement;
    places.Camera = &camera;
    places.focusTime = 1.5f;
    places.focusZoomLevel = 17;
    places.focusCurve = eng::AnimationCurve({{0, 0}, {1, 1}});  // eases in and out

    AddMapTileLayer(root).mapCamera = &camera;
}

}  // namespace AppScenes
