#pragma once
// Map tiles in the standard slippy-map scheme ("z/x/y", as tile servers name them): at zoom z the
// Web Mercator square is cut into 2^z × 2^z tiles, x counted eastwards from longitude -180, y
// southwards from latitude +85.0511. MBTiles files count their rows from the south instead
// (TmsRow).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/geo/LatLon.h"

namespace eng {

struct TileId {
    int z = 0;
    int x = 0;
    int y = 0;

    static constexpr int MaxZoom = 22;

    // The tile holding `position` at zoom `z`; none for an invalid position or a zoom outside
    // 0..MaxZoom. Latitudes beyond the projection's edge fall into the edge row.
    static std::optional<TileId> Containing(LatLon position, int z);

    // The geographic corner of the tile's north-west edge.
    LatLon NorthWest() const;
    // "z/x/y", the tile's path on a tile server.
    std::string Path() const;
    // The row counted from the south, as an MBTiles file's `tile_row` holds it.
    int TmsRow() const { return (1 << z) - 1 - y; }

    bool operator==(const TileId&) const = default;
};

// A rectangle of tiles of one zoom, both ends included.
struct TileRange {
    int z = 0;
    int minX = 0;
    int maxX = -1;
    int minY = 0;
    int maxY = -1;

    bool Empty() const { return maxX < minX || maxY < minY; }
    std::int64_t Count() const { return Empty() ? 0 : std::int64_t(maxX - minX + 1) * (maxY - minY + 1); }
    bool Contains(const TileId& tile) const {
        return tile.z == z && tile.x >= minX && tile.x <= maxX && tile.y >= minY && tile.y <= maxY;
    }
    // The tiles row by row from the north-west; empty, with a log line, when there are more than
    // `maxTiles` (a view that asks for thousands of tiles is a mistake, not a download).
    std::vector<TileId> Tiles(std::int64_t maxTiles = 1024) const;
};

}  // namespace eng
