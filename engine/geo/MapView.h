#pragma once
// The map the map camera looks at: a Web Mercator view with a centre (latitude, longitude as
// doubles) and a float zoom, laid on the world's y = 0 plane.
//
// World units: one tile edge at an integral zoom is `TileScale()` world units (100 by default),
// so at zoom z the whole world is TileScale·2^z wide and one zoom level doubles every distance.
// The centre sits at the world origin; east is +x and north is +z, which is screen right and
// screen up for the camera that looks straight down (screen x → world x, screen y → world z).
// Zooming scales about the origin, so a point moved to the origin (re-centring the map on it)
// stays in place while the zoom changes.
//
//   world = (m − m_centre) · TileScale · 2^zoom / (2πR)   (m: Web Mercator metres)
//
// Positions are checked: a NaN, an infinity or |lat| > 90 is refused with a log line, a zoom
// outside 0..22 is clamped with one. The map does not wrap at the antimeridian.

#include <optional>

#include "engine/core/Event.h"
#include "engine/geo/LatLon.h"
#include "engine/geo/TileId.h"
#include "engine/math/Vector3.h"

namespace eng {

// A point of the map plane in world units, in doubles: city-sized maps at zoom 20 need more
// than a float's seven digits to come back to the same degrees.
struct MapPoint {
    double x = 0;  // east
    double z = 0;  // north
};

class MapView {
public:
    static constexpr float MinZoom = 0;
    static constexpr float MaxZoom = static_cast<float>(TileId::MaxZoom);
    static constexpr double DefaultTileScale = 100;

    // `tileScale`: world units per tile edge; a value that is not finite and positive is
    // replaced by the default, with a log line.
    explicit MapView(double tileScale = DefaultTileScale);
    MapView(const MapView&) = delete;
    MapView& operator=(const MapView&) = delete;

    // Sets the first centre and zoom, raises Initialized and then Updated. Again later it is a
    // SetCenterZoom. False, with nothing changed, for a position that cannot be used.
    bool Initialize(LatLon center, float zoom);
    // Redraws the map at `center` and `zoom` and raises Updated (also when nothing changed: the
    // caller asked for a redraw). False, with nothing changed, for a position that cannot be
    // used or a zoom that is not a number.
    bool SetCenterZoom(LatLon center, float zoom);

    bool IsInitialized() const { return initialized; }
    LatLon Center() const { return center; }
    float Zoom() const { return zoom; }
    double TileScale() const { return tileScale; }
    // World units per Web Mercator metre at the current zoom.
    double WorldUnitsPerMetre() const;

    // Geographic position to the map plane and back. An invalid position gives NaN coordinates
    // and a log line; a position beyond ±85.0511° lands on the map's edge.
    MapPoint GeoToMap(LatLon position) const;
    LatLon MapToGeo(MapPoint point) const;
    // The same on engine vectors (y = 0 on the way there, ignored on the way back). Floats hold
    // about a centimetre at city distances: use the double forms where the degrees must round-trip.
    Vector3 GeoToWorld(LatLon position) const;
    LatLon WorldToGeo(const Vector3& world) const;

    // The zoom of the tiles drawn at this view: the integral part of the zoom plus `detail`
    // (a renderer that draws tiles larger than their pixels asks for more), within 0..22.
    int TileZoom(int detail = 0) const;
    // The tiles at TileZoom(detail) that cover the world rectangle between two corners (in any
    // order); empty when a corner is not finite.
    TileRange TilesCovering(MapPoint cornerA, MapPoint cornerB, int detail = 0) const;

    Event<> Initialized;
    Event<> Updated;

private:
    bool Accept(LatLon position, float& zoomInOut, const char* action) const;

    double tileScale;
    LatLon center;
    float zoom = 0;
    bool initialized = false;
};

}  // namespace eng
