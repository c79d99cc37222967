/*
 * Keeps a centre and zoom and converts between degrees, the map plane and tile numbers. Changes of
 * view pass through Accept, which refuses or clamps the input before anything is stored, and raise
 * Updated afterwards. Conversions go through Mercator metres relative to the centre, multiplied by
 * a scale worked out from the current zoom on each call, so no derived value can go stale.
 */
#include "engine/geo/MapView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/geo/WebMercator.h"

namespace eng {

MapView::MapView(double tileScaleIn) : tileScale(tileScaleIn) {
    if (!std::isfinite(tileScale) || tileScale <= 0) {
        Log::Warning("[GEO] A tile scale of {} world units cannot be used; the map takes {}", tileScaleIn,
                     DefaultTileScale);
        tileScale = DefaultTileScale;
    }
}

bool MapView::Accept(LatLon position, float& zoomInOut, const char* action) const {
    if (std::string problem = position.Problem(); !problem.empty()) {
        Log::Warning("[GEO] The map cannot {}: {}", action, problem);
        return false;
    }
    // A NaN compares false with both limits and would slip through the range test below.
    // Infinities are caught there and clamped.
    if (std::isnan(zoomInOut)) {
        Log::Warning("[GEO] The map cannot {}: the zoom is not a number", action);
        return false;
    }
    if (zoomInOut < MinZoom || zoomInOut > MaxZoom) {
        float clamped = std::clamp(zoomInOut, MinZoom, MaxZoom);
        Log::Warning("[GEO] A zoom of {} is outside {}..{}; the map takes {}", zoomInOut, MinZoom, MaxZoom, clamped);
        zoomInOut = clamped;
    }
    return true;
}

bool MapView::Initialize(LatLon centerIn, float zoomIn) {
    if (initialized) return SetCenterZoom(centerIn, zoomIn);
    if (!Accept(centerIn, zoomIn, "start")) return false;
    center = centerIn;
    zoom = zoomIn;
    // Set before the events are raised, so a handler that calls Initialize again is treated as a
    // move and Initialized is not raised twice.
    initialized = true;
    Initialized.Invoke();
    Updated.Invoke();
    return true;
}

bool MapView::SetCenterZoom(LatLon centerIn, float zoomIn) {
    if (!Accept(centerIn, zoomIn, "move")) return false;
    center = centerIn;
    zoom = zoomIn;
    Updated.Invoke();
    return true;
}

double MapView::WorldUnitsPerMetre() const {
    // With the default tile scale the world is 100 units wide at zoom 0 and 200 at zoom 1;
    // fractional zooms fall smoothly in between.
    return tileScale * std::exp2(static_cast<double>(zoom)) / WebMercator::WorldSize;
}

MapPoint MapView::GeoToMap(LatLon position) const {
    if (std::string problem = position.Problem(); !problem.empty()) {
        Log::Warning("[GEO] No map position for an unusable position: {}", problem);
        double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    MercatorMetres m = WebMercator::FromLatLon(position);
    MercatorMetres c = WebMercator::FromLatLon(center);
    double scale = WorldUnitsPerMetre();
    return {(m.x - c.x) * scale, (m.y - c.y) * scale};
}

LatLon MapView::MapToGeo(MapPoint point) const {
    MercatorMetres c = WebMercator::FromLatLon(center);
    double scale = WorldUnitsPerMetre();
    return WebMercator::ToLatLon({c.x + point.x / scale, c.y + point.z / scale});
}

Vector3 MapView::GeoToWorld(LatLon position) const {
    MapPoint p = GeoToMap(position);
    return {static_cast<float>(p.x), 0.0f, static_cast<float>(p.z)};
}

LatLon MapView::WorldToGeo(const Vector3& world) const { return MapToGeo({world.x, world.z}); }

int MapView::TileZoom(int detail) const {
    // The sum is clamped after flooring: zoom 15.7 with detail 1 gives 16, while a negative detail
    // at a low zoom stops at 0.
    return std::clamp(static_cast<int>(std::floor(zoom)) + detail, 0, TileId::MaxZoom);
}

TileRange MapView::TilesCovering(MapPoint cornerA, MapPoint cornerB, int detail) const {
    TileRange range;
    range.z = TileZoom(detail);
    if (!std::isfinite(cornerA.x) || !std::isfinite(cornerA.z) || !std::isfinite(cornerB.x) ||
        !std::isfinite(cornerB.z)) {
        Log::Warning("[GEO] No tiles for a view with a corner that is not finite");
        return range;
    }
    // Straight from the plane to tile numbers: the plane is linear in Mercator metres.
    MercatorMetres c = WebMercator::FromLatLon(center);
    double scale = WorldUnitsPerMetre();
    double tiles = std::ldexp(1.0, range.z);
    // Mercator x is zero at the middle of the world, so 0.5 moves the origin to the west edge: x =
    // 0 among 4 tiles gives 2. Rows count from the north, hence the subtraction in the next
    // formula.
    auto column = [&](double worldX) { return ((c.x + worldX / scale) / WebMercator::WorldSize + 0.5) * tiles; };
    auto row = [&](double worldZ) { return (0.5 - (c.y + worldZ / scale) / WebMercator::WorldSize) * tiles; };
    double west = column(std::min(cornerA.x, cornerB.x));
    double east = column(std::max(cornerA.x, cornerB.x));
    // Rows grow southward while z grows northward, so the larger z yields the smaller row.
    double north = row(std::max(cornerA.z, cornerB.z));
    double south = row(std::min(cornerA.z, cornerB.z));
    if (east < 0 || west >= tiles || south < 0 || north >= tiles) return range;  // off the world: none
    int last = static_cast<int>(tiles) - 1;
    // Clamped as a double before the cast, since converting one outside int's range is undefined.
    // A view partly off the world, say west at -0.3, starts at tile 0.
    auto index = [last](double v) { return static_cast<int>(std::clamp(std::floor(v), 0.0, double(last))); };
    range.minX = index(west);
    range.maxX = index(east);
    range.minY = index(north);
    range.maxY = index(south);
    return range;
}

}  // namespace eng
