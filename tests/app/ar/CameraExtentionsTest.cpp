// What the AR camera sees: the view volume through the frame's lens (or the screen's aspect
// without a frame), and where a world point shows in camera-image pixels (origin bottom left).

#include "app/ar/CameraExtentions.h"

#include <gtest/gtest.h>

#include "tests/engine/xr/XrFixture.h"

namespace {

class CameraExtentionsTest : public test::XrFixture {
protected:
    bool Sees(eng::Vector3 centre, eng::Vector3 size) {
        return CameraExtentions::IsObjectVisible(*camera, eng::Bounds(centre, size));
    }
};

TEST_F(CameraExtentionsTest, BoundsInsideOrCrossingTheViewVolumeAreVisible) {
    Frames();  // the camera shows a frame: 64 x 48 pixels, 60 degrees vertical
    ASSERT_TRUE(cameraManager->LatestFrame());
    EXPECT_FLOAT_EQ(CameraExtentions::Aspect(*camera), 64.0f / 48.0f);
    struct Case {
        const char* what;
        eng::Vector3 centre;
        eng::Vector3 size;
        bool visible;
    };
    // At 2 m the view is 2.31 m high and 3.08 m wide.
    const Case cases[] = {
        {"ahead", {0, 0, 2}, {0.2f, 0.2f, 0.2f}, true},
        {"behind", {0, 0, -2}, {0.2f, 0.2f, 0.2f}, false},
        {"above the top edge", {0, 1.4f, 2}, {0.2f, 0.2f, 0.2f}, false},
        {"crossing the top edge", {0, 1.2f, 2}, {0.2f, 0.2f, 0.2f}, true},
        {"right of the right edge", {1.75f, 0, 2}, {0.2f, 0.2f, 0.2f}, false},
        {"within the right edge", {1.45f, 0, 2}, {0.2f, 0.2f, 0.2f}, true},
        {"nearer than the near plane", {0, 0, 0.1f}, {0.1f, 0.1f, 0.1f}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Sees(c.centre, c.size), c.visible) << c.what;

    // The camera turned round: what was ahead is behind.
    feed->poseAt = [](double) { return eng::Pose{{0, 0, 0}, eng::Quaternion::Euler(0, 180, 0)}; };
    Frames();
    EXPECT_FALSE(Sees({0, 0, 2}, {0.2f, 0.2f, 0.2f}));
    EXPECT_TRUE(Sees({0, 0, -2}, {0.2f, 0.2f, 0.2f}));
}

TEST_F(CameraExtentionsTest, AWorldPointShowsInCameraImagePixelsFromTheBottomLeft) {
    Frames();
    struct Case {
        eng::Vector3 world;
        bool inFront;
        eng::Vector2 pixel;
    };
    const float f = 24.0f / std::tan(30.0f * 3.14159265f / 180.0f);  // focal length in pixels
    const Case cases[] = {
        {{0, 0, 1}, true, {32, 24}},
        {{0.5f, 0, 1}, true, {32 + 0.5f * f, 24}},
        {{0, 0.25f, 1}, true, {32, 24 + 0.25f * f}},  // up on the screen is up in the world
        {{0, 0, -1}, false, {}},
    };
    for (const auto& c : cases) {
        eng::Vector2 pixel;
        ASSERT_EQ(CameraExtentions::WorldToScreenPoint(*camera, c.world, pixel), c.inFront) << c.world;
        if (!c.inFront) continue;
        EXPECT_NEAR(pixel.x, c.pixel.x, 1e-3f) << c.world;
        EXPECT_NEAR(pixel.y, c.pixel.y, 1e-3f) << c.world;
    }
}

TEST(CameraExtentionsWithoutFrame, UsesTheFieldOfViewAtTheScreensAspect) {
    eng::Engine engine;
    engine.GetPlatform().screenWidth = 1000;
    engine.GetPlatform().screenHeight = 500;
    engine.Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("Camera").Add<eng::Camera>().fieldOfView = 90; });
    auto& camera = *engine.Scenes().LoadScene("S").Find("Camera")->GetComponent<eng::Camera>();
    EXPECT_FLOAT_EQ(CameraExtentions::Aspect(camera), 2.0f);
    // 90 degrees high and twice as wide: at 1 m the view spans y in [-1, 1] and x in [-2, 2].
    EXPECT_TRUE(CameraExtentions::IsObjectVisible(camera, eng::Bounds({1.8f, 0, 1}, {0.1f, 0.1f, 0.1f})));
    EXPECT_FALSE(CameraExtentions::IsObjectVisible(camera, eng::Bounds({0, 1.2f, 1}, {0.1f, 0.1f, 0.1f})));
    eng::Vector2 pixel;
    ASSERT_TRUE(CameraExtentions::WorldToScreenPoint(camera, {1, 0.5f, 1}, pixel));
    EXPECT_NEAR(pixel.x, 750, 1e-2f);
    EXPECT_NEAR(pixel.y, 375, 1e-2f);
}

}  // namespace
