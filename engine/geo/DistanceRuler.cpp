/*
 * Computes haversine distances on a sphere; the longitude-first overload only reorders its pairs
 * and hands them to the latitude-first one, which checks both ends.
 */
#include "engine/geo/DistanceRuler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/geo/LatLon.h"

namespace eng {

double DistanceRuler::Kilometres(LonLat from, LonLat to) {
    return Kilometres(LatLon{from.latitude, from.longitude}, LatLon{to.latitude, to.longitude});
}

double DistanceRuler::Kilometres(const LatLon& from, const LatLon& to) {
    if (!from.IsValid() || !to.IsValid()) return std::numeric_limits<double>::quiet_NaN();
    constexpr double degToRad = std::numbers::pi / 180.0;
    double phi1 = from.latitude * degToRad;
    double phi2 = to.latitude * degToRad;
    double sinHalfDPhi = std::sin((phi2 - phi1) / 2);
    // No wrapping is needed at the antimeridian: from 179 to -179 the half difference is -179
    // degrees, whose squared sine equals that of 1 degree.
    double sinHalfDLambda = std::sin((to.longitude - from.longitude) * degToRad / 2);
    double h = sinHalfDPhi * sinHalfDPhi + std::cos(phi1) * std::cos(phi2) * sinHalfDLambda * sinHalfDLambda;
    // Rounding can push h a hair past 1 for antipodes; asin would give NaN.
    return 2 * MeanEarthRadiusKm * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

}  // namespace eng
