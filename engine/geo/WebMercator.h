#pragma once
// The spherical Web Mercator projection of web map tiles (EPSG:3857), in metres:
//   mx = R·λ,  my = R·ln tan(π/4 + φ/2),  R = 6378137 m,
// with the latitude clamped to ±85.05112878°, where the projected world is a square of 2πR.

#include <numbers>

#include "engine/geo/LatLon.h"

namespace eng {

struct MercatorMetres {
    double x = 0;  // east
    double y = 0;  // north
};

class WebMercator {
public:
    static constexpr double EarthRadius = 6378137.0;
    static constexpr double MaxLatitude = 85.05112878;
    static constexpr double Pi = std::numbers::pi;
    // 2πR: the width (and height) of the projected world.
    static constexpr double WorldSize = 2.0 * Pi * EarthRadius;

    // The latitude is clamped to ±MaxLatitude first; the caller checks the position
    // (LatLon::Problem): a NaN in gives a NaN out.
    static MercatorMetres FromLatLon(LatLon position);
    // The inverse: φ = 2·atan(e^(my/R)) − π/2. Longitudes beyond the world's edge are wrapped
    // into -180..180.
    static LatLon ToLatLon(MercatorMetres metres);

    static double ClampLatitude(double latitude);
};

}  // namespace eng
