#pragma once
// The two scenes the map's marker layer works across, for its tests and benchmark: a "Map" scene
// with the real map, map camera, visitor's position and place manager (registered as the app's
// map scene registers them), and the marker layer of the "UI" scene on a shown map page, with a
// start-up manager that hears of the scenes opening and closing but runs no start-up of its own.

namespace eng {
class Scene;
class SceneBuilder;
}  // namespace eng
class UI_ButtonsOverlay;
class UI_POIVisualizer;

namespace test {

inline constexpr const char* kMapMarkersTown = "49.61900, 15.55800";

// "MapRoot" with "MapCamera" (looking straight down) and "Map" (AbstractMap, MapManager,
// MapCameraMovement, UserLocationTarget, POIManager), centred on kMapMarkersTown.
void BuildMapMarkersMapScene(eng::SceneBuilder& s, float focusTime, float limitDegrees);

struct MapMarkersUi {
    UI_ButtonsOverlay* bar = nullptr;
    UI_POIVisualizer* visualizer = nullptr;
};
// Into the loaded scene `ui`: "Services" (the InitManager) and "Canvas/MapPage" with the layer.
MapMarkersUi BuildMapMarkersUi(eng::Scene& ui);

}  // namespace test
