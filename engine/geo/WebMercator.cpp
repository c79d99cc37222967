/*
 * Maps degrees to metres on a sphere and back; a latitude beyond MaxLatitude returns as that
 * limit.
 */
#include "engine/geo/WebMercator.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
constexpr double kMercatorDegToRad = WebMercator::Pi / 180.0;
}

double WebMercator::ClampLatitude(double latitude) {
    return std::clamp(latitude, -MaxLatitude, MaxLatitude);
}

MercatorMetres WebMercator::FromLatLon(LatLon position) {
    // Clamped first because the logarithm grows without bound towards the poles.
    double phi = ClampLatitude(position.latitude) * kMercatorDegToRad;
    return {EarthRadius * position.longitude * kMercatorDegToRad, EarthRadius * std::log(std::tan(Pi / 4 + phi / 2))};
}

LatLon WebMercator::ToLatLon(MercatorMetres metres) {
    double latitude = (2 * std::atan(std::exp(metres.y / EarthRadius)) - Pi / 2) / kMercatorDegToRad;
    double longitude = metres.x / EarthRadius / kMercatorDegToRad;
    // remainder takes off whole turns, so 190 becomes -170. A hair over 180 would land near -180,
    // on the opposite side of the map, and is therefore clamped.
    if (std::isfinite(longitude) && std::abs(longitude) > 180) {
        // The world's own edge comes back a rounding error past ±180: kept on its side.
        longitude = std::abs(longitude) < 180 + 1e-9 ? std::clamp(longitude, -180.0, 180.0)
                                                      : std::remainder(longitude, 360.0);
    }
    return {latitude, longitude};
}

}  // namespace eng
