#pragma once
// Draws the map's raster tiles as the map camera sees them: each tile's rectangle on the map
// plane goes through the camera to screen pixels, and the tile's picture is scaled into it.
// A tile that has not arrived shows its parent (one to `parentLevels` zooms up) scaled up, and
// where there is none a light grid, so the map never shows holes while tiles load.
//
//   eng::Image picture = eng::MapTileRenderer::Draw(view, camera, range, lookup, 1080, 1920);

#include <functional>
#include <memory>

#include "engine/geo/MapView.h"
#include "engine/geo/TileId.h"
#include "engine/image/Image.h"

namespace eng {

class Camera;

class MapTileRenderer {
public:
    // A tile's decoded picture, or null while it is missing.
    using TileSource = std::function<std::shared_ptr<const Image>(const TileId&)>;

    struct Outcome {
        int drawn = 0;       // tiles of the range drawn from their own picture
        int fromParent = 0;  // ... from a parent's picture
        int grid = 0;        // ... as the grid
    };

    // An RGB picture of `width` × `height` pixels (the camera's screen scaled to that size).
    static Image Draw(const MapView& view, const Camera& camera, const TileRange& range, const TileSource& source,
                      int width, int height, int parentLevels = 3, Outcome* outcome = nullptr);
};

}  // namespace eng
