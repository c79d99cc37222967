#include "engine/geo/MapView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/LogCapture.h"
#include "engine/geo/WebMercator.h"

namespace {

using eng::LatLon;
using eng::MapPoint;
using eng::MapView;
using eng::TileId;

constexpr LatLon kMapTestPrague{50.0875, 14.4213};

struct MapViewFixture : ::testing::Test {
    MapViewFixture() {
        map.Initialized.Add([this] { events.push_back("initialized"); });
        map.Updated.Add([this] { events.push_back("updated"); });
    }
    MapView map;
    std::vector<std::string> events;
    std::shared_ptr<eng::LogCapture> capture = eng::LogCapture::Install();
};

TEST_F(MapViewFixture, InitializeThenRedrawRaiseTheirEvents) {
    EXPECT_FALSE(map.IsInitialized());
    ASSERT_TRUE(map.Initialize(kMapTestPrague, 11));
    EXPECT_EQ(events, (std::vector<std::string>{"initialized", "updated"}));
    EXPECT_TRUE(map.IsInitialized());
    ASSERT_TRUE(map.SetCenterZoom({50.09, 14.42}, 17.5f));
    ASSERT_TRUE(map.Initialize({50.08, 14.41}, 12));  // a second start is a redraw
    EXPECT_EQ(events, (std::vector<std::string>{"initialized", "updated", "updated", "updated"}));
    EXPECT_EQ(map.Center(), (LatLon{50.08, 14.41}));
    EXPECT_EQ(map.Zoom(), 12.0f);
}

TEST_F(MapViewFixture, UnusablePositionsAreRefusedAndZoomsClamped) {
    ASSERT_TRUE(map.Initialize(kMapTestPrague, 15));
    events.clear();
    double nan = std::numeric_limits<double>::quiet_NaN();
    double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(map.SetCenterZoom({nan, 14}, 15));
    EXPECT_FALSE(map.SetCenterZoom({50, inf}, 15));
    EXPECT_FALSE(map.SetCenterZoom({90.5, 14}, 15));
    EXPECT_FALSE(map.SetCenterZoom({50, 14}, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(map.Center(), kMapTestPrague);
    EXPECT_EQ(map.Zoom(), 15.0f);
    EXPECT_TRUE(capture->Contains(eng::LogLevel::Warning,
                                  "[GEO] The map cannot move: the latitude 90.5 is outside -90..90"));
    EXPECT_TRUE(capture->Contains(eng::LogLevel::Warning, "[GEO] The map cannot move: the zoom is not a number"));

    const struct {
        float asked, taken;
    } zooms[] = {{25, 22}, {-1, 0}, {std::numeric_limits<float>::infinity(), 22}, {22, 22}, {0, 0}};
    for (const auto& z : zooms) {
        EXPECT_TRUE(map.SetCenterZoom(kMapTestPrague, z.asked));
        EXPECT_EQ(map.Zoom(), z.taken) << z.asked;
    }
    EXPECT_TRUE(capture->Contains(eng::LogLevel::Warning, "[GEO] A zoom of 25 is outside 0..22; the map takes 22"));
    EXPECT_FALSE((MapView{}).Initialize({nan, 0}, 10));
}

TEST_F(MapViewFixture, WorldUnitsAreTilesAndNorthIsPlusZ) {
    ASSERT_TRUE(map.Initialize({0, 0}, 3));
    // At zoom 3 a tile is 45° of longitude and TileScale world units wide.
    MapPoint east = map.GeoToMap({0, 45});
    EXPECT_NEAR(east.x, MapView::DefaultTileScale, 1e-9);
    EXPECT_NEAR(east.z, 0, 1e-9);
    // The whole world is 2^z tiles across, the north edge half of it above the equator.
    EXPECT_NEAR(map.GeoToMap({eng::WebMercator::MaxLatitude, 0}).z, 4 * MapView::DefaultTileScale, 1e-6);
    EXPECT_GT(map.GeoToMap({10, 0}).z, 0);
    EXPECT_LT(map.GeoToMap({0, -10}).x, 0);

    // The centre is the origin and one zoom level doubles every distance from it.
    ASSERT_TRUE(map.SetCenterZoom(kMapTestPrague, 16));
    MapPoint centre = map.GeoToMap(kMapTestPrague);
    EXPECT_EQ(centre.x, 0);
    EXPECT_EQ(centre.z, 0);
    MapPoint museum16 = map.GeoToMap({50.0865, 14.4114});
    ASSERT_TRUE(map.SetCenterZoom(kMapTestPrague, 17));
    MapPoint museum17 = map.GeoToMap({50.0865, 14.4114});
    EXPECT_NEAR(museum17.x, 2 * museum16.x, 1e-9);
    EXPECT_NEAR(museum17.z, 2 * museum16.z, 1e-9);

    MapView bigTiles(256);
    ASSERT_TRUE(bigTiles.Initialize({0, 0}, 3));
    EXPECT_NEAR(bigTiles.GeoToMap({0, 45}).x, 256, 1e-9);
}

TEST_F(MapViewFixture, GeoToWorldAndBackWithinANanodegree) {
    const LatLon centres[] = {kMapTestPrague, {0, 0}, {-33.8688, 151.2093}, {64.1466, -21.9426}};
    const float zooms[] = {0, 10, 12.75f, 17, 22};
    const LatLon places[] = {{50.0865, 14.4114}, {50.1, 14.5}, {48.2082, 16.3738},   {-33.87, 151.21},
                             {0, 0},             {84.9, -179.9}, {-84.9, 179.9}, {64.15, -21.94}};
    for (const auto& c : centres) {
        for (float z : zooms) {
            ASSERT_TRUE(map.SetCenterZoom(c, z));
            for (const auto& p : places) {
                LatLon back = map.MapToGeo(map.GeoToMap(p));
                EXPECT_NEAR(back.latitude, p.latitude, 1e-9) << c.ToText() << " z" << z << " " << p.ToText();
                EXPECT_NEAR(back.longitude, p.longitude, 1e-9) << c.ToText() << " z" << z << " " << p.ToText();
            }
        }
    }
    // The float form, near the centre at street level, stays within a few centimetres.
    ASSERT_TRUE(map.SetCenterZoom(kMapTestPrague, 17));
    eng::Vector3 world = map.GeoToWorld({50.0865, 14.4114});
    EXPECT_EQ(world.y, 0.0f);
    LatLon back = map.WorldToGeo(world);
    EXPECT_NEAR(back.latitude, 50.0865, 1e-6);
    EXPECT_NEAR(back.longitude, 14.4114, 1e-6);
}

TEST_F(MapViewFixture, ProjectionEdgesAndBadPositions) {
    ASSERT_TRUE(map.Initialize(kMapTestPrague, 10));
    // Beyond ±85.0511° the map has no more room: such a place sits on its edge.
    EXPECT_EQ(map.GeoToMap({89.9, 14}).z, map.GeoToMap({eng::WebMercator::MaxLatitude, 14}).z);
    EXPECT_NEAR(map.MapToGeo(map.GeoToMap({90, 14})).latitude, eng::WebMercator::MaxLatitude, 1e-9);
    // Far beyond the east edge the longitude comes back wrapped, not as 400°.
    const double unitsPerDegree = MapView::DefaultTileScale * 1024 / 360;
    LatLon wrapped = map.MapToGeo({map.GeoToMap({50, 179}).x + 4 * unitsPerDegree, 0});
    EXPECT_NEAR(wrapped.longitude, -177, 1e-9);
    // The world's own west edge stays -180 rather than flipping to the east edge.
    EXPECT_EQ(map.MapToGeo(map.GeoToMap({50, -180})).longitude, -180);

    MapPoint nowhere = map.GeoToMap({std::numeric_limits<double>::quiet_NaN(), 14});
    EXPECT_TRUE(std::isnan(nowhere.x) && std::isnan(nowhere.z));
    EXPECT_TRUE(std::isnan(map.GeoToWorld({50, 181}).x));
    EXPECT_TRUE(capture->Contains(eng::LogLevel::Warning,
                                  "[GEO] No map position for an unusable position: the longitude 181 is outside -180..180"));
}

TEST_F(MapViewFixture, TilesCoveringAView) {
    ASSERT_TRUE(map.Initialize(kMapTestPrague, 17.6f));
    EXPECT_EQ(map.TileZoom(), 17);
    EXPECT_EQ(map.TileZoom(2), 19);
    EXPECT_EQ(map.TileZoom(9), 22);
    EXPECT_EQ(map.TileZoom(-20), 0);
    MapPoint southWest{-120, -60}, northEast{120, 60};
    auto range = map.TilesCovering(northEast, southWest);  // corners in any order
    EXPECT_EQ(range.z, 17);
    EXPECT_TRUE(range.Contains(*TileId::Containing(kMapTestPrague, 17)));
    // Every corner's tile is in the range, and the range is no larger than the corners' tiles.
    auto sw = *TileId::Containing(map.MapToGeo(southWest), 17);
    auto ne = *TileId::Containing(map.MapToGeo(northEast), 17);
    EXPECT_EQ(range.minX, sw.x);
    EXPECT_EQ(range.maxY, sw.y);
    EXPECT_EQ(range.maxX, ne.x);
    EXPECT_EQ(range.minY, ne.y);
    // 240 × 120 world units at zoom 17.6 are about 1.5 × 0.8 tiles of zoom 17: a few tiles, not many.
    EXPECT_GE(range.Count(), 2);
    EXPECT_LE(range.Count(), 6);

    // At zoom 0 any view that reaches the world holds the one tile.
    ASSERT_TRUE(map.SetCenterZoom({0, 0}, 0.4f));
    auto world = map.TilesCovering({-1000, -1000}, {1000, 1000});
    EXPECT_EQ(world.Tiles(), (std::vector<TileId>{{0, 0, 0}}));
    // A view entirely off the world, or with a corner that is no number, has no tiles.
    EXPECT_TRUE(map.TilesCovering({5000, 0}, {6000, 10}).Empty());
    EXPECT_TRUE(map.TilesCovering({std::numeric_limits<double>::quiet_NaN(), 0}, {1, 1}).Empty());
    EXPECT_TRUE(capture->Contains(eng::LogLevel::Warning, "[GEO] No tiles for a view with a corner that is not finite"));
}

}  // namespace
