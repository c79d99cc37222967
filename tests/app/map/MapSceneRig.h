#pragma once
// A map scene for the map tests: the map and its start data, the camera looking straight down
// from 200 units, the camera controller with a pan limit around the demo town, and a UI canvas
// with a bar along the bottom of the screen (1000 x 2000 pixels) that takes touches.

#include <cmath>
#include <functional>

#include "app/map/AbstractMap.h"
#include "app/map/MapCameraMovement.h"
#include "app/map/MapManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIImage.h"

namespace map_test {

inline constexpr const char* kTownCentre = "49.6194, 15.5583";
inline constexpr float kScreenWidth = 1000;
inline constexpr float kScreenHeight = 2000;
inline constexpr float kBarHeight = 150;  // the UI bar at the bottom

struct MapSceneRig {
    AbstractMap* map = nullptr;
    MapManager* manager = nullptr;
    eng::Camera* camera = nullptr;
    MapCameraMovement* movement = nullptr;
    eng::SceneObject* root = nullptr;

    eng::MapView& View() const { return map->View(); }
    eng::Vector3 CameraPosition() const { return camera->GetSceneObject().GetTransform().Position(); }

    // The geographic point seen at a screen point (the ray's hit on the map plane).
    eng::LatLon GeoAt(eng::Vector2 screen) const {
        eng::Ray ray = camera->ScreenPointToRay(screen);
        double t = -static_cast<double>(ray.origin.y) / ray.direction.y;
        double x = ray.origin.x + t * ray.direction.x, z = ray.origin.z + t * ray.direction.z;
        return View().MapToGeo({x, z});
    }
    // Where a geographic point is on the screen.
    eng::Vector2 ScreenOf(eng::LatLon geo) const {
        auto world = View().GeoToWorld(geo);
        auto s = camera->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
};

// A UI canvas with a bar along the bottom of the screen that takes touches.
inline void AddRigUiBar(eng::SceneBuilder& s) {
    auto& canvasObject = s.Object("Canvas");
    canvasObject.Add<eng::Canvas>();
    canvasObject.Add<eng::RectTransform>();
    auto& bar = canvasObject.CreateChild("Bar");
    auto& rect = bar.Add<eng::RectTransform>();
    rect.anchorMin = rect.anchorMax = rect.pivot = {0, 0};
    rect.sizeDelta = {kScreenWidth, kBarHeight};
    bar.Add<eng::UIImage>();
}

// Adds the rig to a scene being built; `more` adds further components to its root object.
inline void BuildMapSceneRig(eng::SceneBuilder& s, MapSceneRig& rig,
                             const std::function<void(eng::SceneObject& root)>& more = nullptr) {
    auto& root = s.Object("MapRoot");
    rig.root = &root;
    auto& mapObject = root.CreateChild("Map");
    rig.map = &mapObject.Add<AbstractMap>();
    rig.manager = &mapObject.Add<MapManager>();
    rig.manager->AbstractMap = rig.map;
    rig.manager->startPosition = kTownCentre;
    rig.manager->startZoom = 15;
    auto& cameraObject = root.CreateChild("MapCamera");
    cameraObject.GetTransform().SetLocalEulerAngles({90, 0, 0});
    rig.camera = &cameraObject.Add<eng::Camera>();
    auto& movementObject = root.CreateChild("MapMovement");
    rig.movement = &movementObject.Add<MapCameraMovement>();
    rig.movement->abstractMap = rig.map;
    rig.movement->Cam = rig.camera;
    rig.movement->centerLocation = kTownCentre;
    rig.movement->latitudeWidth = 0.06f;     // about 4.3 km east-west
    rig.movement->longtitudeHeight = 0.04f;  // about 4.4 km north-south
    if (more) more(root);

    AddRigUiBar(s);
}

inline void UseRigScreen(eng::Engine& engine) {
    engine.GetPlatform().screenWidth = static_cast<int>(kScreenWidth);
    engine.GetPlatform().screenHeight = static_cast<int>(kScreenHeight);
}

}  // namespace map_test
