#include "app/scenes/MapTilesScenePart.h"

#include "app/map/MapTileLayer.h"
#include "engine/core/SceneObject.h"

namespace AppScenes {

MapTileLayer& AddMapTileLayer(eng::SceneObject& mapRoot) {
    auto& tiles = mapRoot.CreateChild("MapTiles");
    auto& layer = tiles.Add<MapTileLayer>();
    // Tiles are drawn with a level more detail than the view's zoom: a phone's screen is dense.
    layer.detail = 1;
    return layer;
}

}  // namespace AppScenes
