/*
 * Tests the camera's projection between world and screen in both directions, first with a field of
 * view and then with a screen lens given in pixels. Screen points carry the depth along the view
 * axis in z, and the screen size comes from the shared Platform state.
 */
#include "engine/render/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Platform.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

// Loads a scene with a single object that carries a camera. The scene owns the camera, so the
// returned reference is good while that scene stays loaded.
class CameraTest : public test::EngineFixture {
protected:
    eng::Camera& MakeCamera() {
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("Camera").Add<eng::Camera>(); });
        return *engine->Scenes().LoadScene("S").Root(0).GetComponent<eng::Camera>();
    }
};

TEST_F(CameraTest, PointsProjectToTheScreenAndRaysGoBackThroughThem) {
    eng::Platform::State().screenWidth = 1080;
    eng::Platform::State().screenHeight = 2340;
    auto& camera = MakeCamera();
    camera.fieldOfView = 60;
    auto& transform = camera.GetSceneObject().GetTransform();
    // Away from the origin and turned, so that a projection which left out either part of the pose
    // would miss the centre.
    transform.SetPositionAndRotation({1, 2, 3}, eng::Quaternion::Euler(0, 30, 0));

    eng::Vector3 ahead = transform.Position() + transform.Forward() * 2.5f;
    eng::Vector3 centre = camera.WorldToScreenPoint(ahead);
    EXPECT_NEAR(centre.x, 540, 1e-3);
    EXPECT_NEAR(centre.y, 1170, 1e-3);
    EXPECT_NEAR(centre.z, 2.5f, 1e-5);

    // The top edge of the screen is half the vertical field of view above the axis.
    eng::Vector3 top = transform.Position() + transform.Rotation() * eng::Vector3(0, std::tan(0.5236f), 1);
    EXPECT_NEAR(camera.WorldToViewportPoint(top).y, 1.0f, 1e-3);

    struct Case {
        eng::Vector2 screen;
    };
    for (Case c : {Case{{0, 0}}, Case{{1080, 2340}}, Case{{200, 1900}}}) {
        eng::Ray ray = camera.ScreenPointToRay(c.screen);
        eng::Vector3 back = camera.WorldToScreenPoint(ray.GetPoint(4));
        EXPECT_NEAR(back.x, c.screen.x, 1e-2) << c.screen.x;
        EXPECT_NEAR(back.y, c.screen.y, 1e-2) << c.screen.y;
    }
}

TEST_F(CameraTest, AScreenLensReplacesTheFieldOfViewAndPointsBehindHaveNegativeDepth) {
    auto& camera = MakeCamera();
    camera.screenLens = eng::ScreenLens{1000, 1000, 500, 800};
    // x is 500 + 1000 * 0.1 / 2 = 550 and y is 800 - 1000 * 0.2 / 2 = 700, so screen y grows
    // upwards like world y.
    eng::Vector3 p = camera.WorldToScreenPoint({0.1f, -0.2f, 2});
    EXPECT_NEAR(p.x, 550, 1e-3);
    EXPECT_NEAR(p.y, 700, 1e-3);
    EXPECT_LT(camera.WorldToScreenPoint({0, 0, -1}).z, 0);
}

}  // namespace
