// The centre-moving map controller: wheel and two-finger zoom, drags and the centre's limit.

#include <gtest/gtest.h>

#include "app/map/MapTouchMovement.h"
#include "engine/ui/TouchInput.h"
#include "tests/app/map/MapSceneRig.h"
#include "tests/support/EngineFixture.h"

namespace {

// Builds a map at zoom 15 around the town centre with a camera 200 units above it, and starts the
// controller before each test. The tests feed touches or the wheel into the shared TouchInput,
// step a frame so that the controller reads them, and then compare the view's centre or zoom.
class MapTouchMovementTest : public test::EngineFixture {
protected:
    void SetUp() override {
        map_test::UseRigScreen(*engine);
        engine->Scenes().Define("Map", [this](eng::SceneBuilder& s) {
            auto& root = s.Object("MapRoot");
            map = &root.CreateChild("Map").Add<AbstractMap>();
            auto& manager = root.CreateChild("Start").Add<MapManager>();
            manager.AbstractMap = map;
            manager.startPosition = map_test::kTownCentre;
            manager.startZoom = 15;
            auto& cameraObject = root.CreateChild("Camera");
            cameraObject.GetTransform().SetLocalEulerAngles({90, 0, 0});
            cameraObject.GetTransform().SetPosition({0, 200, 0});
            auto& camera = cameraObject.Add<eng::Camera>();
            movement = &root.CreateChild("Movement").Add<MapTouchMovement>();
            movement->mapManager = map;
            movement->referenceCamera = &camera;
            movement->centerPosition = map_test::kTownCentre;
            // In degrees to either side of centerPosition. The drag test relies on this value: its
            // centre stops at 49.6194 + 0.02 = 49.6394.
            movement->latitudeMaxDistance = 0.02f;
            movement->longitudeMaxDistance = 0.03f;
            movement->panSpeed = 0.001f;
            map_test::AddRigUiBar(s);
        });
        engine->Scenes().LoadScene("Map");
        Step(2);
        ASSERT_TRUE(movement->IsInitialized());
    }
    eng::TouchInput& Input() { return eng::TouchInput::Get(); }

    AbstractMap* map = nullptr;
    MapTouchMovement* movement = nullptr;
};

// A scroll of 2 adds one level, so 100 asks for 15 + 50 = 65 and stops at maxZoom 20, and -100
// asks for -35 and stops at minZoom 10. With limits of -5 and 30 the range 0 to 21 decides
// instead.
TEST_F(MapTouchMovementTest, ZoomStaysWithinZeroToTwentyOneBeforeItsOwnLimits) {
    struct Case {
        float minZoom, maxZoom, scroll, zoom;
    };
    const Case cases[] = {
        {10, 20, 2, 16},      // 2 × 2 × 0.25 = one level
        {10, 20, 100, 20},
        {10, 20, -100, 10},
        {-5, 30, 1000, 21},   // the controller's own range ends at 21
        {-5, 30, -1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minZoom << ".." << c.maxZoom << " scroll " << c.scroll);
        // Puts the zoom back to 15, since each expected value is counted from there and the case
        // before has left the view at its own result.
        map->View().SetCenterZoom(map->View().Center(), 15);
        movement->minZoom = c.minZoom;
        movement->maxZoom = c.maxZoom;
        Input().Scroll(c.scroll);
        Step();
        EXPECT_NEAR(map->View().Zoom(), c.zoom, 1e-5);
    }
}

TEST_F(MapTouchMovementTest, TwoFingersZoomByAHundredthOfTheirDistanceChange) {
    Input().Press(0, {400, 1000});
    Input().Press(1, {600, 1000});
    // This frame lets the controller see both fingers 200 px apart; the next one measures the
    // change against it. The distance grows to 400 px, so 200 × 0.01 × 0.25 = 0.5 levels are added
    // to 15.
    Step();
    Input().Move(0, {300, 1000});
    Input().Move(1, {700, 1000});  // 200 px further apart: 2 × 0.25 levels
    Step();
    EXPECT_NEAR(map->View().Zoom(), 15.5, 1e-4);
}

TEST_F(MapTouchMovementTest, ADragMovesTheCentreWithTheFingerWithinTheLimit) {
    const auto start = map->View().Center();
    Input().Press(0, {500, 1000});
    Step();
    // Screen y grows upwards, so going from 1000 to 900 is a downward drag. With x unchanged the
    // longitude has to stay as it was.
    Input().Move(0, {500, 900});  // down: the map follows, the centre goes north
    Step();
    const auto moved = map->View().Center();
    EXPECT_GT(moved.latitude, start.latitude);
    EXPECT_NEAR(moved.longitude, start.longitude, 1e-9);
    // Far off the screen, so that the pan asks for much more than 0.02 degrees and the limit
    // decides where the centre ends.
    Input().Move(0, {500, -50000});
    Step();
    EXPECT_NEAR(map->View().Center().latitude, start.latitude + 0.02, 1e-6) << "held at the limit";
    Input().Release(0);
    Step(2);
    const auto held = map->View().Center();
    // At y = 75 the touch begins inside the 150 px bar. It belongs to the UI from then on, so
    // moving it to y = 1500, over the open map, must not pan.
    Input().Press(0, {500, map_test::kBarHeight / 2});  // on the UI
    Step();
    Input().Move(0, {900, 1500});
    Step();
    EXPECT_EQ(map->View().Center(), held);
}

}  // namespace
