/*
 * Checks great-circle distances against fixed figures in both directions, and that an end which is
 * not a usable position yields NaN. Positions are mostly given as longitude first, the reverse of
 * LatLon.
 */
#include "engine/geo/DistanceRuler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/geo/LatLon.h"

namespace {

using eng::DistanceRuler;
using eng::LonLat;

TEST(DistanceRulerTest, KnownCityDistances) {
    // Haversine on the mean radius; the real great-circle figures agree to within 0.5 %.
    const struct {
        const char* name;
        LonLat from, to;
        // The tolerance below is 1e-5 km, or one centimetre, so these figures pin the exact radius
        // and formula. The antimeridian row lies 0.02° apart across ±180; a plain subtraction of
        // longitudes would see 359.98°.
        double km;
    } cases[] = {
        {"Prague-Vienna", {14.4213, 50.0875}, {16.3738, 48.2082}, 252.636924},
        {"London-Paris", {-0.1278, 51.5074}, {2.3522, 48.8566}, 343.556535},
        {"New York-London", {-74.0060, 40.7128}, {-0.1278, 51.5074}, 5570.229874},
        {"Sydney-Tokyo", {151.2093, -33.8688}, {139.6503, 35.6762}, 7825.829426},
        {"Quito-Tokyo", {-78.4678, -0.1807}, {139.6503, 35.6762}, 14439.888804},
        {"antipodes", {0, 0}, {180, 0}, 20015.114442},
        {"same place", {14.4213, 50.0875}, {14.4213, 50.0875}, 0},
        {"across the antimeridian", {179.99, 0}, {-179.99, 0}, 2.223902},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(DistanceRuler::Kilometres(c.from, c.to), c.km, 1e-5) << c.name;
        EXPECT_NEAR(DistanceRuler::Kilometres(c.to, c.from), c.km, 1e-5) << c.name << " backwards";
    }
    // The pair order matters: (lon, lat), so swapping the members is a different place.
    EXPECT_NEAR(DistanceRuler::Kilometres(eng::LatLon{50.0875, 14.4213}, eng::LatLon{48.2082, 16.3738}), 252.636924,
                1e-5);
}

TEST(DistanceRulerTest, UnusableEndsGiveNaNNotADistance) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    double inf = std::numeric_limits<double>::infinity();
    const LonLat good{14.4213, 50.0875};
    // Longitude comes first here, so {14, 90.5} fails on latitude and {180.1, 50} on longitude.
    // Exactly 180 is accepted, as the antipodes row above shows.
    const LonLat bad[] = {{nan, 50}, {14, nan}, {inf, 50}, {14, -inf}, {14, 90.5}, {14, -91}, {180.1, 50}, {-200, 0}};
    for (const auto& b : bad) {
        // NaN compares unequal even to itself, so isnan is needed. The bad end is tried in both
        // places because each argument has to be checked.
        EXPECT_TRUE(std::isnan(DistanceRuler::Kilometres(good, b))) << b.longitude << ", " << b.latitude;
        EXPECT_TRUE(std::isnan(DistanceRuler::Kilometres(b, good))) << b.longitude << ", " << b.latitude;
    }
}

}  // namespace
