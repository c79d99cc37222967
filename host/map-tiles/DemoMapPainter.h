#pragma once
// Draws the raster tiles of the demo town's map with Cairo: a river, streets, squares, green areas
// and the built-up old town laid out around the demo places, with "Demo map" on every tile so
// that nobody takes it for a real map.
//
// The town is described in metres east and north of its centre and projected with Web Mercator
// per tile, so every zoom level draws the same shapes and neighbouring tiles meet exactly.

#include <string>
#include <vector>

#include "engine/geo/LatLon.h"
#include "engine/geo/TileId.h"

namespace maptiles {

class DemoMapPainter {
public:
    static constexpr int kTileSize = 256;

    explicit DemoMapPainter(eng::LatLon centre);

    // The tile as PNG bytes.
    std::string Paint(const eng::TileId& tile) const;

    // The tiles at `z` that cover the square of `radiusMetres` around the centre.
    eng::TileRange Around(int z, double radiusMetres) const;

    struct Shape {
        enum class Kind { Water, Park, Square, OldTown, Street, MainRoad, Path };
        Kind kind;
        std::vector<eng::LatLon> points;  // a line, or a closed outline for the areas
    };
    const std::vector<Shape>& Shapes() const { return shapes; }

private:
    eng::LatLon FromMetres(double east, double north) const;

    eng::LatLon centre;
    std::vector<Shape> shapes;
};

}  // namespace maptiles
