#pragma once
// The map's tile layer in the "Map" scene: an object "MapTiles" under the map scene's root with
// the MapTileLayer, which works on the scene's AbstractMap and map camera.

namespace eng {
class SceneObject;
}
class MapTileLayer;

namespace AppScenes {

// Adds the tile layer under `mapRoot`. The map and its camera are found under `mapRoot` when the
// layer starts, so this may be called before or after they are built.
MapTileLayer& AddMapTileLayer(eng::SceneObject& mapRoot);

}  // namespace AppScenes
