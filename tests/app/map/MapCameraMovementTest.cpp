// The map camera: pan, pinch anchored under the fingers, the pan limit and the lock.

#include <gtest/gtest.h>

#include <cmath>

#include "app/map/MapCameraMovement.h"
#include "engine/geo/GeoServices.h"
#include "engine/ui/TouchInput.h"
#include "tests/app/map/MapSceneRig.h"
#include "tests/support/EngineFixture.h"

namespace {

using map_test::MapSceneRig;

// Someone who takes the camera: a plain component of the map scene.
class CameraTaker : public eng::Behaviour {};

// Loads the map scene with two components that can compete for the camera and drives it through
// simulated touches. The helpers step the engine themselves, because touches take effect only when
// a frame runs.
class MapCameraMovementTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The tests give touches in pixels of the rig's screen, whose centre is at (500, 1000), so
        // the screen is set before the scene is built.
        map_test::UseRigScreen(*engine);
        engine->Scenes().Define("Map", [this](eng::SceneBuilder& s) {
            map_test::BuildMapSceneRig(s, rig, [this](eng::SceneObject& root) {
                first = &root.CreateChild("FirstFlight").Add<CameraTaker>();
                second = &root.CreateChild("SecondFlight").Add<CameraTaker>();
            });
        });
        engine->Scenes().LoadScene("Map");
        Step(2);
        // Touches sent before the movement is initialised would say nothing about it, so a failure
        // here stops the test before its body.
        ASSERT_TRUE(rig.movement->IsInitialized());
    }
    eng::TouchInput& Touch() { return eng::TouchInput::Get(); }
    // Presses at `from`, moves in `steps` frames to `to`; the finger stays down.
    void Drag(int finger, eng::Vector2 from, eng::Vector2 to, int steps = 5) {
        Touch().Press(finger, from);
        // The press gets a frame of its own, so the movement sees where the finger landed before
        // it starts to move.
        Step();
        for (int i = 1; i <= steps; ++i) {
            // Reaches exactly 1 in the last step, so the finger ends on the target without
            // leftover error.
            float f = static_cast<float>(i) / static_cast<float>(steps);
            Touch().Move(finger, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
            Step();
        }
    }
    // Two fingers around `mid`, horizontally `startGap` apart, spread to `endGap` in `steps` frames.
    void Pinch(eng::Vector2 mid, float startGap, float endGap, int steps = 10) {
        // Both fingers go down in the same frame, so the gesture is never seen as a drag with one
        // finger.
        Touch().Press(0, {mid.x - startGap / 2, mid.y});
        Touch().Press(1, {mid.x + startGap / 2, mid.y});
        Step();
        for (int i = 1; i <= steps; ++i) {
            // The gap grows or shrinks evenly and both fingers move by half the change, so the
            // midpoint stays at mid throughout.
            float gap = startGap + (endGap - startGap) * static_cast<float>(i) / static_cast<float>(steps);
            Touch().Move(0, {mid.x - gap / 2, mid.y});
            Touch().Move(1, {mid.x + gap / 2, mid.y});
            Step();
        }
    }
    void LiftAll() {
        for (const auto& t : Touch().Touches()) Touch().Release(t.fingerId);
        // Lets the movement see frames without a finger. Panning that was turned off by a pinch, a
        // touch on the UI or an unlock comes back only after that.
        Step(2);
    }

    MapSceneRig rig;
    // Both belong to the scene and are filled in while it is built; a test that destroys one must
    // not use its pointer afterwards.
    CameraTaker* first = nullptr;
    CameraTaker* second = nullptr;
};

// The finger moves 100 pixels right and 100 down in screen y, from 1000 to 900. At 0.1 units per
// pixel the camera goes 10 units to -x and 10 to +z, and its height stays at 200.
TEST_F(MapCameraMovementTest, ADragMovesTheMapWithTheFinger) {
    const eng::Vector2 grip{500, 1000};
    const auto under = rig.GeoAt(grip);
    const auto before = rig.CameraPosition();
    int moves = 0;
    rig.movement->OnMoveCamera.Add([&] { ++moves; });
    Drag(0, grip, {600, 900});
    // 0.1 world units per pixel: the camera goes against the finger.
    EXPECT_NEAR(rig.CameraPosition().x - before.x, -10, 1e-3);
    EXPECT_NEAR(rig.CameraPosition().z - before.z, 10, 1e-3);
    EXPECT_NEAR(rig.CameraPosition().y, 200, 1e-4);
    // Drag runs six frames, one for the press and five for the moves, and the event is counted for
    // all of them.
    EXPECT_EQ(moves, 6);
    EXPECT_FLOAT_EQ(rig.View().Zoom(), 15) << "one finger never zooms";
    (void)under;
}

// Each case starts at zoom 15 and spreads the change over ten frames, so fractions of a level have
// to add up: 20 pixels are 0.2 levels a frame and 2 in total. The range is 10 to 20, so 15 + 10
// ends at 20 and 15 - 20 at 10.
TEST_F(MapCameraMovementTest, PinchSpreadsZoomByATenthOfALevelPerPixelWithinTheRange) {
    struct Case {
        float startGap, endGap, zoom;
    };
    const Case cases[] = {
        {200, 220, 17},   // 20 px: two levels
        {300, 270, 12},   // closing 30 px: three levels out
        {200, 300, 20},   // 100 px asks for 10 levels: the range ends at 20
        {400, 200, 10},   // and starts at 10
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startGap << " -> " << c.endGap);
        // The fingers of the previous case are still down, and lifting them keeps their old gap
        // out of the next pinch.
        LiftAll();
        rig.View().SetCenterZoom(rig.View().Center(), 15);
        Pinch({500, 1000}, c.startGap, c.endGap);
        EXPECT_NEAR(rig.View().Zoom(), c.zoom, 1e-3);
    }
}

TEST_F(MapCameraMovementTest, ThePointUnderTheFingersStaysThereWhileZooming) {
    // The first point is the centre of the screen, where zooming alone would keep the place still.
    // The other two are off-centre and hold only if the camera moves along with the zoom.
    for (eng::Vector2 mid : {eng::Vector2{500, 1000}, eng::Vector2{250, 1600}, eng::Vector2{820, 400}}) {
        SCOPED_TRACE(testing::Message() << mid.x << "," << mid.y);
        LiftAll();
        rig.View().SetCenterZoom(rig.View().Center(), 14);
        // Taken after the zoom is set, since setting it changes which place lies under an
        // off-centre point.
        const auto under = rig.GeoAt(mid);
        Pinch(mid, 200, 240, 8);
        // 14 + 40 * 0.1. The closing pinch takes 30 pixels back, which gives 18 - 3 = 15.
        ASSERT_NEAR(rig.View().Zoom(), 18, 1e-3);
        auto now = rig.ScreenOf(under);
        // The place is projected back to the screen and may be off by at most one pixel.
        EXPECT_NEAR(now.x, mid.x, 1.0);
        EXPECT_NEAR(now.y, mid.y, 1.0);
        Pinch(mid, 240, 210, 8);  // the same fingers closing
        ASSERT_NEAR(rig.View().Zoom(), 15, 1e-3);
        now = rig.ScreenOf(under);
        EXPECT_NEAR(now.x, mid.x, 1.0);
        EXPECT_NEAR(now.y, mid.y, 1.0);
    }
}

// When one finger of a pinch lifts, the other is far from the midpoint, here at x = 395. Treating
// it as a drag at once would make the map jump, so it is ignored until no finger is left.
TEST_F(MapCameraMovementTest, AfterAPinchTheRemainingFingerDoesNotPanUntilAllAreLifted) {
    Pinch({500, 1000}, 200, 210, 2);
    Touch().Release(1);
    Step(2);
    const auto before = rig.CameraPosition();
    Touch().Move(0, {700, 1300});
    Step();
    Touch().Move(0, {800, 1400});
    Step();
    // Compared exactly: the camera must not move at all, not even by a small amount.
    EXPECT_EQ(rig.CameraPosition().x, before.x);
    EXPECT_EQ(rig.CameraPosition().z, before.z);
    LiftAll();
    Drag(0, {500, 1000}, {550, 1000});
    // 50 pixels are still 5 units although the pinch left the zoom at 16, so the pan scale does
    // not depend on the zoom.
    EXPECT_NEAR(rig.CameraPosition().x - before.x, -5, 1e-3) << "a new touch pans again";
}

// What counts is where the touch began. The finger leaves the bar and crosses the open map, yet
// the whole touch stays with the UI until it is lifted.
TEST_F(MapCameraMovementTest, ADragBegunOnTheUiMovesNothingUntilTheFingerIsLifted) {
    const auto before = rig.CameraPosition();
    Drag(0, {500, map_test::kBarHeight / 2}, {700, 1500});  // starts on the bar, leaves it
    EXPECT_EQ(rig.CameraPosition().x, before.x);
    EXPECT_EQ(rig.CameraPosition().z, before.z);
    LiftAll();
    Drag(0, {500, 1000}, {520, 1000});
    EXPECT_NEAR(rig.CameraPosition().x - before.x, -2, 1e-3);
}

TEST_F(MapCameraMovementTest, PanningPastTheLimitStopsAtItsEdgeInTheSameFrame) {
    // The limit is 0.06 degrees wide: at zoom 15 its east edge is GeoToWorld of lon + 0.03.
    const auto centre = eng::LatLon::Parse(map_test::kTownCentre).value.value();
    const float eastEdge = rig.View().GeoToWorld({centre.latitude, centre.longitude + 0.03}).x;
    // Guards the test itself: with an edge close to the start, the checks below could pass with
    // hardly any panning.
    ASSERT_GT(eastEdge, 100);
    Touch().Press(0, {900, 1000});
    Step();
    Touch().Move(0, {900 - 10 * eastEdge, 1000});  // far past the edge in one move
    Step();
    EXPECT_NEAR(rig.CameraPosition().x, eastEdge, 1e-2);
    // The edge computed from the coordinates and the limit the movement keeps have to be the same
    // place.
    EXPECT_NEAR(rig.CameraPosition().x, rig.movement->maxBorder.x, 1e-4);
}

// The cases form one sequence and share the lock, so their order matters: first nobody holds it,
// then the first taker does, then the second. Adding or moving a case changes what the later ones
// expect.
TEST_F(MapCameraMovementTest, TheLockHasOneHolderAndEveryMisuseIsAnErrorLine) {
    auto& m = *rig.movement;
    // The error lines name a holder by its object, with the component type in brackets.
    const std::string firstName = "FirstFlight (CameraTaker)";
    const std::string secondName = "SecondFlight (CameraTaker)";
    struct Case {
        std::function<void()> act;
        std::string line;  // "" for none
    };
    const Case cases[] = {
        {[&] { m.UpdateMapPos({1, 0, 1}, *first); }, "Please lock the movement first"},
        {[&] { m.UpdateZoom(16, {500, 1000}, *first); }, "Please lock the movement first"},
        {[&] { m.ResetCamera({500, 1000}, *first); }, "Please lock the movement first"},
        {[&] { m.UnlockMovement(*second); }, ""},  // nobody holds it: nothing to refuse
        {[&] { m.LockMovement(*first); }, ""},
        {[&] { m.LockMovement(*first); }, ""},  // its holder may take it again
        {[&] { m.LockMovement(*second); }, "Can't lock movement, movement locked by " + firstName},
        {[&] { m.UnlockMovement(*second); }, "Can't unlock movement, movement locked by " + firstName},
        {[&] { m.UpdateMapPos({1, 0, 1}, *second); }, "Movement locked by " + firstName},
        {[&] { m.UpdateZoom(16, {500, 1000}, *second); }, "Movement locked by " + firstName},
        {[&] { m.ResetCamera({500, 1000}, *second); }, "Movement locked by " + firstName},
        {[&] { m.UnlockMovement(*first); }, ""},
        {[&] { m.LockMovement(*second); }, ""},
        {[&] { m.LockMovement(*first); }, "Can't lock movement, movement locked by " + secondName},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index++);
        const auto position = rig.CameraPosition();
        const float zoom = rig.View().Zoom();
        // Leaves only the lines of this case in the log, so that exactly one error can be
        // demanded.
        log->Clear();
        c.act();
        auto errors = log->Texts(eng::LogLevel::Error);
        if (c.line.empty()) {
            EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        } else {
            // Stops the test on a mismatch, because the next line reads the first entry.
            ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(log->Texts());
            EXPECT_EQ(errors[0], c.line);
            EXPECT_EQ(rig.CameraPosition().x, position.x) << "a refused call changes nothing";
            EXPECT_EQ(rig.View().Zoom(), zoom);
        }
    }
    // The last case was refused, so the second taker still holds the lock.
    EXPECT_EQ(m.Locker(), second);
    EXPECT_TRUE(m.movementLocked());
}

TEST_F(MapCameraMovementTest, TheHolderMovesTheCameraAndTouchesDoNothingWhileItHoldsIt) {
    auto& m = *rig.movement;
    m.LockMovement(*first);
    const auto before = rig.CameraPosition();
    // Drag leaves its finger down and the pinch follows directly, so both kinds of gesture are
    // tried under the lock.
    Drag(0, {500, 1000}, {800, 1300});
    Pinch({500, 1000}, 200, 260);
    EXPECT_EQ(rig.CameraPosition().x, before.x);
    EXPECT_EQ(rig.CameraPosition().z, before.z);
    EXPECT_FLOAT_EQ(rig.View().Zoom(), 15);
    int updates = 0;
    m.OnMapUpdate.Add([&] { ++updates; });
    // The y of -40 is ignored; only x and z are taken from the holder.
    m.UpdateMapPos({12, -40, 7}, *first);
    EXPECT_EQ(rig.CameraPosition().x, 12);
    EXPECT_EQ(rig.CameraPosition().y, 200) << "the height stays the camera's";
    EXPECT_EQ(rig.CameraPosition().z, 7);
    EXPECT_EQ(updates, 1);
    m.UpdateZoom(25, {500, 1000}, *first);
    // The zoom range applies to the holder too: 25 is cut to 20.
    EXPECT_FLOAT_EQ(rig.View().Zoom(), 20);
    m.UnlockMovement(*first);
    EXPECT_FALSE(m.movementLocked());
    EXPECT_EQ(m.Locker(), nullptr);
}

// Unlocking turns panning off until the fingers have been lifted once; on a host without a phone's
// platform that must still come back.
TEST_F(MapCameraMovementTest, PanningComesBackAfterAnUnlockOnceNoFingerIsDown) {
    // Makes sure the test really runs on a host platform, the case in which panning has to come
    // back without a phone's touch handling.
    ASSERT_EQ(engine->GetPlatform().platformName, "Debug");
    auto& m = *rig.movement;
    m.LockMovement(*first);
    Touch().Press(0, {500, 1000});  // a finger down through the unlock
    Step();
    m.UnlockMovement(*first);
    const auto before = rig.CameraPosition();
    Touch().Move(0, {600, 1000});
    // Two frames with the finger still down: time alone must not bring panning back.
    Step(2);
    EXPECT_EQ(rig.CameraPosition().x, before.x) << "the finger that was down does not pan";
    LiftAll();
    Drag(0, {500, 1000}, {600, 1000});
    EXPECT_NEAR(rig.CameraPosition().x - before.x, -10, 1e-3);
}

// A re-anchor moves the map's centre, and with it the world position of the pan limit.
TEST_F(MapCameraMovementTest, ReAnchoringKeepsTheLimitOnTheSamePlaces) {
    auto& m = *rig.movement;
    const auto centre = eng::LatLon::Parse(map_test::kTownCentre).value.value();
    // The corners of the pan limit, 0.02 degrees of latitude and 0.03 of longitude from the town
    // centre. They are fixed places, while their world coordinates depend on the map's centre.
    const eng::LatLon southWest{centre.latitude - 0.02, centre.longitude - 0.03};
    const eng::LatLon northEast{centre.latitude + 0.02, centre.longitude + 0.03};
    // Near the east edge, then re-anchored at a far corner of the screen.
    m.LockMovement(*first);
    const float eastEdge = rig.View().GeoToWorld(northEast).x;
    // Five units inside the edge, so a limit left at its old world position would cut into the
    // view once clamping runs.
    m.UpdateMapPos({eastEdge - 5, 0, 0}, *first);
    const auto seen = rig.GeoAt({500, 1000});
    m.ResetCamera({50, 1950}, *first);
    // Converts the corners again at each call, since the result changes when the map's centre
    // does.
    auto expectLimit = [&] {
        auto sw = rig.View().GeoToWorld(southWest), ne = rig.View().GeoToWorld(northEast);
        EXPECT_NEAR(m.minBorder.x, sw.x, 1e-3);
        EXPECT_NEAR(m.minBorder.z, sw.z, 1e-3);
        EXPECT_NEAR(m.maxBorder.x, ne.x, 1e-3);
        EXPECT_NEAR(m.maxBorder.z, ne.z, 1e-3);
    };
    expectLimit();
    m.UnlockMovement(*first);
    Touch().Press(0, {500, 1000});  // an input frame clamps
    Step(3);
    auto now = rig.GeoAt({500, 1000});
    // A difference here would mean that the clamp used a limit from before the re-anchor and
    // pushed the camera away.
    EXPECT_NEAR(now.latitude, seen.latitude, 1e-6) << "the view must not jump";
    EXPECT_NEAR(now.longitude, seen.longitude, 1e-6);
    expectLimit();
}

// A holder can disappear without unlocking. If the lock stayed with it, nobody could take the
// camera again and touches would remain switched off.
TEST_F(MapCameraMovementTest, AHolderThatIsDestroyedGivesTheCameraBack) {
    rig.movement->LockMovement(*first);
    eng::Destroy(*first);
    // Lets the destruction go through before the lock is examined.
    Step(2);
    EXPECT_FALSE(rig.movement->movementLocked());
    rig.movement->LockMovement(*second);
    EXPECT_EQ(rig.movement->Locker(), second);
}

// Uses an engine of its own, because the location has to be known before the scene loads and the
// fixture loads it in SetUp.
TEST(MapCameraMovementStartTest, TheCameraStartsOverTheVisitorWhenThereIsAFix) {
    eng::Engine engine;
    map_test::UseRigScreen(engine);
    eng::GeoServices::Get().Scripted()->SetLocation(eng::LatLon{49.6254, 15.5583});
    MapSceneRig rig;
    engine.Scenes().Define("Map", [&](eng::SceneBuilder& s) { map_test::BuildMapSceneRig(s, rig); });
    engine.Scenes().LoadScene("Map");
    engine.Step(1.0 / 60);
    // The place at the screen's centre is the one the camera looks down on.
    auto seen = rig.GeoAt({500, 1000});
    EXPECT_NEAR(seen.latitude, 49.6254, 1e-5);
    EXPECT_NEAR(seen.longitude, 15.5583, 1e-5);
}

}  // namespace
