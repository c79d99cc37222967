#pragma once
// Great-circle distances in kilometres between (longitude, latitude) pairs: the haversine on a
// sphere of the Earth's mean radius. Good to about 0.5 % anywhere, which is far below what a list
// of places shows ("0.0 km").
//
// An unusable end (a NaN, an infinity, |lat| > 90, |lon| > 180) gives NaN, never a plausible
// distance: a place without a position sorts last, it does not sit "0 km" away.

namespace eng {

struct LatLon;

// Longitude first, as map libraries and GeoJSON order the pair.
struct LonLat {
    double longitude = 0;
    double latitude = 0;
};

class DistanceRuler {
public:
    static constexpr double MeanEarthRadiusKm = 6371.0088;

    static double Kilometres(LonLat from, LonLat to);
    static double Kilometres(const LatLon& from, const LatLon& to);
};

}  // namespace eng
