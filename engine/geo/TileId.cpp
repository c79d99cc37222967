/*
 * Converts between positions and tile indices by way of Web Mercator metres, and lists the tiles
 * of a range. The metres have their origin in the middle of the world and y pointing north, the
 * indices start in the north-west corner: hence the shift by 0.5 and the reversed sign of y.
 */
#include "engine/geo/TileId.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/geo/WebMercator.h"

namespace eng {

std::optional<TileId> TileId::Containing(LatLon position, int z) {
    if (z < 0 || z > MaxZoom || !position.IsValid()) return std::nullopt;
    MercatorMetres m = WebMercator::FromLatLon(position);
    double tiles = std::ldexp(1.0, z);
    int last = static_cast<int>(tiles) - 1;
    auto toIndex = [&](double fraction) {
        // Longitude 180 gives a fraction of 1, at zoom 1 index 2, one past the last column; the
        // clamp makes it 1.
        return std::clamp(static_cast<int>(std::floor(fraction * tiles)), 0, last);
    };
    return TileId{z, toIndex(m.x / WebMercator::WorldSize + 0.5), toIndex(0.5 - m.y / WebMercator::WorldSize)};
}

LatLon TileId::NorthWest() const {
    double tiles = std::ldexp(1.0, z);
    return WebMercator::ToLatLon({(x / tiles - 0.5) * WebMercator::WorldSize, (0.5 - y / tiles) * WebMercator::WorldSize});
}

std::string TileId::Path() const { return fmt::format("{}/{}/{}", z, x, y); }

std::vector<TileId> TileRange::Tiles(std::int64_t maxTiles) const {
    std::vector<TileId> tiles;
    if (Empty()) return tiles;
    // Checked before the reserve, so a huge range allocates nothing.
    if (Count() > maxTiles) {
        Log::Warning("[GEO] A view of {} tiles at zoom {} is more than {}; no tiles are listed", Count(), z, maxTiles);
        return tiles;
    }
    tiles.reserve(static_cast<std::size_t>(Count()));
    for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) tiles.push_back({z, x, y});
    }
    return tiles;
}

}  // namespace eng
