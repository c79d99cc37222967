// The app's "Map" scene as the UI scene's screens find it.

#include <gtest/gtest.h>

#include "app/foundation/DI.h"
#include "app/foundation/DependencyFiller.h"
#include "app/scenes/AppScenes.h"
#include "engine/core/FieldVisitor.h"
#include "engine/geo/GeoServices.h"
#include "tests/app/map/MapPlacesFixture.h"

namespace {

// A screen of the UI scene that waits for the map's services.
class MapSceneScreen : public eng::Behaviour {
public:
    // Empty until the map scene is open: the screen's own scene has none of these services, so a
    // screen has to test the reference before using it.
    eng::Ref<POIManager> places;
    eng::Ref<MapCameraMovement> movement;
    eng::Ref<UserLocationTarget> location;
    void VisitFields(eng::FieldVisitor& v) override {
        v.Promise(places, "places");
        v.Promise(movement, "movement");
        v.Promise(location, "location");
        eng::Behaviour::VisitFields(v);
    }

protected:
    // Runs while only the Services scene is loaded. The three fields are declared with Promise, so
    // resolving them now leaves them empty, and they are filled once the map scene brings the
    // services.
    void Awake() override { DI::Resolve(*this); }
};

// The test does not call the fixture's Build; it loads the scene that AppScenes builds and takes
// only the server, engine and log from the fixture.
class MapSceneTest : public map_test::MapPlacesFixture {};

TEST_F(MapSceneTest, TheScreensGetTheMapServicesWhenTheSceneOpensAndThePlacesArrive) {
    MapSceneScreen* screen = nullptr;
    engine->Scenes().Define("Services", [&](eng::SceneBuilder& s) {
        auto& root = s.Object("Services");
        root.Add<DependencyFiller>().SCOPE = "Services";
        database = &root.Add<DatabaseManager>();
        screen = &root.CreateChild("Screen").Add<MapSceneScreen>();
    });
    engine->Scenes().Define(AppScenes::kMap, AppScenes::BuildMapScene);
    engine->Scenes().LoadScene("Services");
    database->Init(BaseUrl(), map_test::kPlacesApiKey);
    EXPECT_FALSE(screen->places);
    // Set before the map scene loads, so the visitor's position is already known when the location
    // target starts and IsInMuseum holds after two frames.
    eng::GeoServices::Get().Scripted()->SetLocation(eng::LatLon{49.61905, 15.55760});

    engine->Scenes().LoadSceneAsync(AppScenes::kMap);
    Step(2);
    ASSERT_TRUE(screen->places && screen->movement && screen->location);
    auto* mapScene = engine->Scenes().GetSceneByName(AppScenes::kMap);
    ASSERT_NE(mapScene, nullptr);
    auto* map = mapScene->Root(0).GetComponentInChildren<AbstractMap>();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->View().IsInitialized());
    EXPECT_FLOAT_EQ(map->View().Zoom(), 15);
    EXPECT_EQ(map->View().Center(), (eng::LatLon{49.6194, 15.5583}));
    EXPECT_TRUE(screen->location->IsInMuseum()) << "the visitor stands at the museum";
    const auto camera = screen->movement->CameraPosition();
    EXPECT_FLOAT_EQ(camera.y, 200);

    ASSERT_TRUE(RunUntil([&] { return screen->places->HasPOIData(); })) << ::testing::PrintToString(log->Texts());
    // The server holds six places, but the one with the id bad_ar is left out of the list, so five
    // arrive.
    EXPECT_EQ(screen->places->POIs.size(), static_cast<std::size_t>(map_test::kPlacesListed));
    // The overview, then the visitor: the view ends over the museum at zoom 17.
    ASSERT_TRUE(RunUntil([&] {
        // Both conditions are needed: the zoom can be within 0.0001 of 17 while the flight is
        // still running, and the movement lock is checked right after this.
        return std::abs(map->View().Zoom() - 17) < 1e-4 && !screen->places->IsFlying();
    })) << map->View().Zoom();
    EXPECT_FALSE(screen->movement->movementLocked());
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty()) << ::testing::PrintToString(log->Texts());
}

}  // namespace
