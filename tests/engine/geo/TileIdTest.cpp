/*
 * Checks how positions become map tiles and back, and how a rectangle of tiles is listed.
 * Containing turns a position and a zoom into an optional tile, NorthWest goes the other way, and
 * the corner test ties the two together as a round trip. Ranges include both bounds and list their
 * tiles row by row, up to a limit that the caller can raise.
 */
#include "engine/geo/TileId.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/core/LogCapture.h"

namespace {

using eng::LatLon;
using eng::TileId;
using eng::TileRange;

TEST(TileIdTest, TilesOfKnownPlaces) {
    const struct {
        const char* name;
        LatLon position;
        TileId tile;
    } cases[] = {
        {"anywhere at zoom 0", {50.0875, 14.4213}, {0, 0, 0}},
        {"Prague", {50.0875, 14.4213}, {12, 2212, 1387}},
        {"Prague, street level", {50.0875, 14.4213}, {17, 70786, 44402}},
        {"London", {51.5074, -0.1278}, {10, 511, 340}},
        {"Paris", {48.8566, 2.3522}, {15, 16598, 11273}},
        {"New York", {40.7128, -74.0060}, {14, 4823, 6160}},
        {"Sydney", {-33.8688, 151.2093}, {13, 7536, 4915}},
        {"Tokyo", {35.6762, 139.6503}, {18, 232762, 103231}},
        {"Quito, south of the equator", {-0.1807, -78.4678}, {8, 72, 128}},
        {"north-west corner", {85.05, -180}, {5, 0, 0}},
        {"south-east corner", {-85.05, 180}, {5, 31, 31}},
        {"beyond the projection's edge", {89.9, 0}, {3, 4, 0}},
    };
    for (const auto& c : cases) {
        // For Prague at zoom 12 the column is (14.4213 + 180) / 360 * 4096 = 2212.08, cut to 2212.
        // Longitude 180 at zoom 5 would give column 32, one past the last, and is held at 31;
        // latitude 89.9 is held in row 0 in the same way.
        auto tile = TileId::Containing(c.position, c.tile.z);
        ASSERT_TRUE(tile) << c.name;
        EXPECT_EQ(*tile, c.tile) << c.name << ": " << tile->Path();
    }
    EXPECT_EQ((TileId{12, 2212, 1387}.Path()), "12/2212/1387");
    // MBTiles rows count from the south: the top row of zoom 12 is row 4095 there.
    EXPECT_EQ((TileId{12, 2212, 1387}.TmsRow()), 4096 - 1 - 1387);
    EXPECT_EQ((TileId{12, 0, 0}.TmsRow()), 4095);
    EXPECT_EQ((TileId{0, 0, 0}.TmsRow()), 0);
}

TEST(TileIdTest, NoTileForBadInput) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(TileId::Containing({50, 14}, -1));
    // Zoom 22 is the highest accepted, as the last check of this test shows.
    EXPECT_FALSE(TileId::Containing({50, 14}, 23));
    EXPECT_FALSE(TileId::Containing({nan, 14}, 10));
    // No latitude at all, so it is refused, unlike 89.9, which exists and is moved to the map's
    // edge.
    EXPECT_FALSE(TileId::Containing({91, 14}, 10));
    EXPECT_TRUE(TileId::Containing({50, 14}, 22));
}

TEST(TileIdTest, NorthWestCornerBelongsToTheTile) {
    // The nudge of 1e-9 degrees used below must stay far smaller than a tile. Even at zoom 22 a
    // tile is 360 / 4194304, about 0.00009 degrees, wide.
    const TileId tiles[] = {{0, 0, 0}, {12, 2212, 1387}, {17, 70786, 44402}, {8, 72, 128}, {22, 4194303, 0}};
    for (const auto& tile : tiles) {
        LatLon corner = tile.NorthWest();
        // Nudged into the tile: the corner itself sits on the boundary of four tiles.
        auto inside = TileId::Containing({corner.latitude - 1e-9, corner.longitude + 1e-9}, tile.z);
        ASSERT_TRUE(inside) << tile.Path();
        EXPECT_EQ(*inside, tile) << tile.Path();
    }
    // The Web Mercator map is cut at this latitude, atan(sinh(pi)), which makes the world a
    // square.
    EXPECT_NEAR((TileId{0, 0, 0}.NorthWest().latitude), 85.0511287798, 1e-9);
    EXPECT_NEAR((TileId{0, 0, 0}.NorthWest().longitude), -180, 1e-9);
}

TEST(TileIdTest, RangeListsRowsAndRefusesHugeViews) {
    TileRange range{15, 10, 11, 20, 22};
    // Both bounds count: columns 10 to 11 times rows 20 to 22 is 2 * 3.
    EXPECT_EQ(range.Count(), 6);
    auto tiles = range.Tiles();
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles.front(), (TileId{15, 10, 20}));
    // The column moves first, then the row.
    EXPECT_EQ(tiles[1], (TileId{15, 11, 20}));
    EXPECT_EQ(tiles.back(), (TileId{15, 11, 22}));
    EXPECT_TRUE(range.Contains({15, 11, 21}));
    // Column and row fit, but the zoom differs.
    EXPECT_FALSE(range.Contains({14, 11, 21}));
    EXPECT_FALSE(range.Contains({15, 12, 21}));

    EXPECT_TRUE(TileRange{}.Empty());
    EXPECT_TRUE(TileRange{}.Tiles().empty());

    auto capture = eng::LogCapture::Install();
    // 64 * 64 = 4096 tiles, four times the default limit.
    TileRange huge{12, 0, 63, 0, 63};
    EXPECT_TRUE(huge.Tiles().empty());
    EXPECT_TRUE(capture->Contains(eng::LogLevel::Warning,
                                  "[GEO] A view of 4096 tiles at zoom 12 is more than 1024; no tiles are listed"));
    // A range of exactly the limit is still listed.
    EXPECT_EQ(huge.Tiles(4096).size(), 4096u);
}

}  // namespace
