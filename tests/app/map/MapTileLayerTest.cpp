// The map's tile layer in a map scene: the tiles the camera sees for known views, the log line of
// the set, fetching from a real museum-server into the cache, a damaged cached tile fetched again,
// and the picture of the view (tiles, parents while children load, the grid where nothing is).

#include "app/map/MapTileLayer.h"

#include <gtest/gtest.h>

#include "app/map/AbstractMap.h"
#include "app/scenes/MapTilesScenePart.h"
#include "engine/core/Platform.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/geo/TileCache.h"
#include "engine/geo/TileFetcher.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "host/common/ScratchDir.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/MapTileServer.h"
#include "tests/support/RunFramesUntil.h"

namespace {

const eng::LatLon kTown{49.6194, 15.5583};

class MapTileLayerTest : public test::EngineFixture {
protected:
    void SetUp() override {
        eng::Platform::State().screenWidth = 540;
        eng::Platform::State().screenHeight = 960;
        eng::Platform::State().cachePath = scratch.path().string();
    }
    void TearDown() override { engine.reset(); }  // the layer's transfers end before the server

    // The map scene as the app builds it: a camera 200 up looking straight down, the map, the layer.
    MapTileLayer& Load(const std::string& baseUrl, int detail) {
        engine->Scenes().Define("Map", [&](eng::SceneBuilder& s) {
            auto& root = s.Object("MapRoot");
            auto& eye = root.CreateChild("MapCamera");
            eye.Add<eng::Camera>().fieldOfView = 60;
            eye.GetTransform().SetPositionAndRotation({0, 200, 0}, eng::Quaternion::Euler(90, 0, 0));
            root.CreateChild("Map").Add<AbstractMap>();
            auto& layer = AppScenes::AddMapTileLayer(root);
            layer.detail = detail;
            layer.SetBaseUrl(baseUrl);
        });
        auto& root = engine->Scenes().LoadScene("Map").Root(0);
        Step();
        map = root.GetComponentInChildren<AbstractMap>();
        camera = root.GetComponentInChildren<eng::Camera>();
        return *root.GetComponentInChildren<MapTileLayer>();
    }
    void MoveCamera(float x, float z) {
        camera->GetSceneObject().GetTransform().SetPositionAndRotation({x, 200, z}, eng::Quaternion::Euler(90, 0, 0));
    }
    bool Settle(MapTileLayer& layer) {
        return test::RunFramesUntil(*engine, [&] {
            return layer.Fetcher() && layer.Fetcher()->InFlight() == 0 && layer.Fetcher()->Queued() == 0;
        });
    }

    hostcommon::ScratchDir scratch;
    AbstractMap* map = nullptr;
    eng::Camera* camera = nullptr;
};

TEST_F(MapTileLayerTest, TheTilesOfKnownViewsAndTheLogLineWhenTheSetChanges) {
    auto& layer = Load("http://127.0.0.1:9/", 0);  // nobody answers there: the set is what counts
    struct Case {
        float zoom;
        int detail;
        float cameraX, cameraZ;
        eng::TileRange expected;
    };
    // Worked out on paper from the camera's 60° view of a 540 × 960 screen from 200 up.
    const Case cases[] = {
        {16, 0, 0, 0, {16, 35599, 35600, 22332, 22334}},
        {16, 1, 0, 0, {17, 71199, 71201, 44664, 44669}},
        {17, 0, 150, -80, {17, 71201, 71202, 44666, 44669}},
        {14.5f, 0, 0, 0, {14, 8899, 8900, 5582, 5584}},
    };
    for (const auto& c : cases) {
        layer.detail = c.detail;
        MoveCamera(c.cameraX, c.cameraZ);
        map->View().Initialize(kTown, c.zoom);
        Step();
        const auto got = layer.Tiles();
        // Each set is told once it has held a moment.
        RunFor(MapTileLayer::kLogAfterSeconds + 0.1);
        EXPECT_EQ(std::tie(got.z, got.minX, got.maxX, got.minY, got.maxY),
                  std::tie(c.expected.z, c.expected.minX, c.expected.maxX, c.expected.minY, c.expected.maxY))
            << "zoom " << c.zoom << " detail " << c.detail << ": " << got.z << " " << got.minX << ".." << got.maxX
            << " " << got.minY << ".." << got.maxY;
    }
    EXPECT_TRUE(log->ContainsSubstring("[MAP] tiles: z=16 x=35599..35600 y=22332..22334, 6 tiles, "))
        << ::testing::PrintToString(log->Texts());
    EXPECT_TRUE(log->ContainsSubstring("[MAP] tiles: z=17 x=71199..71201 y=44664..44669, 18 tiles"));
    // The same set again is not logged again.
    const auto lines = log->Texts().size();
    map->View().SetCenterZoom(kTown, 14.6f);
    RunFor(MapTileLayer::kLogAfterSeconds + 0.1);
    EXPECT_EQ(log->Texts().size(), lines);
}

TEST_F(MapTileLayerTest, TilesComeFromTheServerAndTheViewIsDrawnWithParentsAndTheGrid) {
    // z=17 tiles of the view in red, but for columns x=71199 and x=71200. The parent of 71199
    // (z=16 x=35599) is stored in blue, that of 71200 (x=35600) is not: 71199 shows blue, 71200 the grid.
    const eng::TileRange view{17, 71198, 71202, 44664, 44669};
    std::vector<test::StoredTile> stored;
    for (const auto& tile : view.Tiles())
        if (tile.x != 71199 && tile.x != 71200) stored.push_back({tile.z, tile.x, tile.y, test::SolidPng(220, 30, 30, 256)});
    for (int y = 22332; y <= 22334; ++y) stored.push_back({16, 35599, y, test::SolidPng(30, 30, 220, 256)});
    test::MapTileServer server(stored);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    auto& layer = Load(server.BaseUrl(), 1);
    // Zoom 16, camera moved west so that the view's left edge lies in x=71198.
    MoveCamera(-40, 0);
    map->View().Initialize(kTown, 16);
    Step();
    ASSERT_TRUE(Settle(layer));
    // The parents were never asked for: they are drawn only if already cached. Fetch them as a
    // view one zoom out would.
    map->View().SetCenterZoom(kTown, 15.2f);
    MoveCamera(-20, 0);
    Step();
    ASSERT_TRUE(Settle(layer));
    map->View().SetCenterZoom(kTown, 16);
    MoveCamera(-40, 0);
    Step();
    ASSERT_TRUE(Settle(layer));

    auto picture = layer.Draw(270, 480);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->Width(), 270);
    ASSERT_EQ(picture->Height(), 480);
    // The colour inside a tile's rectangle on screen, off the lines of the grid.
    auto at = [&](const eng::TileId& tile) {
        const auto nw = map->View().GeoToMap(tile.NorthWest());
        const auto se = map->View().GeoToMap(eng::TileId{tile.z, tile.x + 1, tile.y + 1}.NorthWest());
        auto screen = camera->WorldToScreenPoint({float(nw.x * 5 + se.x * 3) / 8, 0, float(nw.z * 5 + se.z * 3) / 8});
        int px = std::clamp(int(screen.x / 2), 0, 269);
        int py = std::clamp(480 - 1 - int(screen.y / 2), 0, 479);
        const std::uint8_t* p = picture->Row(py) + 3 * px;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 25) return false;
        return true;
    };
    const std::array<int, 3> red{220, 30, 30}, blue{30, 30, 220}, grid{237, 237, 237};
    const auto& tiles = layer.Tiles();
    ASSERT_EQ(tiles.minX, 71198);
    ASSERT_EQ(tiles.maxX, 71201);
    for (int y = tiles.minY; y <= tiles.maxY; ++y) {
        EXPECT_TRUE(near(at({17, 71198, y}), red)) << y;
        EXPECT_TRUE(near(at({17, 71199, y}), blue)) << y;
        EXPECT_TRUE(near(at({17, 71200, y}), grid)) << y;
        EXPECT_TRUE(near(at({17, 71201, y}), red)) << y;
    }
    EXPECT_EQ(server.Stop(), 0) << server.Log();
}

TEST_F(MapTileLayerTest, ACachedTileThatDoesNotDecodeIsRemovedAndFetchedAgain) {
    const eng::TileRange view{16, 35599, 35600, 22332, 22334};
    std::vector<test::StoredTile> stored;
    for (const auto& tile : view.Tiles()) stored.push_back({tile.z, tile.x, tile.y, test::SolidPng(10, 200, 10)});
    test::MapTileServer server(stored);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto& layer = Load(server.BaseUrl(), 0);
    map->View().Initialize(kTown, 16);
    Step();
    ASSERT_TRUE(Settle(layer));
    ASSERT_EQ(layer.Cache()->Count(), 6u);

    const eng::TileId broken{16, 35600, 22333};
    const auto file = layer.Cache()->FileFor(layer.Fetcher()->UrlOf(broken));
    scratch.Write(std::filesystem::relative(file, scratch.path()).string(), "\x89PNG\r\n\x1a\nthen nothing of a picture");
    EXPECT_FALSE(layer.Picture(broken));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(log->ContainsSubstring("[MAP] The cached tile 16/35600/22333 does not decode"));
    layer.Refresh();
    ASSERT_TRUE(Settle(layer));
    auto picture = layer.Picture(broken);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Row(0)[1], 200);
    EXPECT_EQ(server.Stop(), 0) << server.Log();
}

}  // namespace
