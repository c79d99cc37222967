// How the screen shows the AR camera's image (aspect-filled, centred), the lens that gives the
// AR camera, and the camera image of a part of the screen at reduced resolution.

#include "engine/xr/CameraImageMapping.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/xr/CameraImageRenderer.h"
#include "tests/engine/xr/XrFixture.h"

namespace {

using eng::CameraImageMapping;
using eng::CameraImageRenderer;
using eng::Image;
using eng::Vector2;
using eng::Vector3;

TEST(CameraImageMappingTest, TheImageFillsTheScreenAndIsCutEvenly) {
    const struct {
        int sw, sh, iw, ih;
        float scale;
        Vector2 imageTopLeftOnScreen;  // where the image's outer top-left corner lands
    } cases[] = {
        {1080, 2340, 720, 1280, 1.828125f, {-118.125f, 2340}},  // taller screen: the sides are cut
        {1080, 2340, 1080, 2340, 1, {0, 2340}},
        {1080, 2340, 1920, 1080, 2.1666667f, {-1540, 2340}},  // a landscape image on a portrait screen
        {2340, 1080, 720, 1280, 3.25f, {0, 1080 + (3.25f * 1280 - 1080) / 2}},  // wider screen: top and bottom
    };
    for (const auto& c : cases) {
        const auto m = CameraImageMapping::AspectFill(c.sw, c.sh, c.iw, c.ih);
        EXPECT_NEAR(m.Scale(), c.scale, 1e-5);
        const Vector2 corner = m.ImageToScreen({-0.5f, -0.5f});
        EXPECT_NEAR(corner.x, c.imageTopLeftOnScreen.x, 1e-2);
        EXPECT_NEAR(corner.y, c.imageTopLeftOnScreen.y, 1e-2);
        // The image's centre is the screen's centre, and the two maps are inverse.
        const Vector2 centre = m.ImageToScreen({c.iw / 2.0f - 0.5f, c.ih / 2.0f - 0.5f});
        EXPECT_NEAR(centre.x, c.sw / 2.0f, 1e-2);
        EXPECT_NEAR(centre.y, c.sh / 2.0f, 1e-2);
        for (const Vector2 s : {Vector2{0, 0}, Vector2{17.5f, 900}, Vector2{1000, 2000}}) {
            const Vector2 back = m.ImageToScreen(m.ScreenToImage(s));
            EXPECT_NEAR(back.x, s.x, 1e-2);
            EXPECT_NEAR(back.y, s.y, 1e-2);
        }
    }
}

class CameraLensTest : public test::XrFixture {};

// After an AR frame the camera's projections are what the screen shows: a world point lands on
// the screen where its camera-image pixel is drawn, and the ray through that screen point finds it.
TEST_F(CameraLensTest, TheARCameraProjectsThroughTheScreensView) {
    feed->intrinsics = eng::CameraIntrinsics::FromVerticalFov(64, 48, 60);
    feed->intrinsics.cx = 30;  // off centre
    feed->intrinsics.fx = 50;
    eng::Pose eye;
    eye.position = {0.3f, 1.2f, -0.5f};
    eye.rotation = eng::Quaternion::AngleAxis(20, Vector3::Up) * eng::Quaternion::AngleAxis(-10, Vector3::Right);
    feed->poseAt = [&](double) { return eye; };
    Frames(1);
    ASSERT_TRUE(camera->screenLens);
    const auto mapping = CameraImageMapping::AspectFill(eng::Platform::ScreenWidth(), eng::Platform::ScreenHeight(), 64, 48);
    for (const Vector3 local : {Vector3{0, 0, 2}, Vector3{0.1f, -0.05f, 0.7f}, Vector3{-0.3f, 0.2f, 1.5f}}) {
        const Vector3 world = eye.TransformPoint(local);
        Vector2 pixel;
        ASSERT_TRUE(feed->intrinsics.Project(local, pixel));
        const Vector2 expected = mapping.ImageToScreen(pixel);
        const Vector3 screen = camera->WorldToScreenPoint(world);
        EXPECT_NEAR(screen.x, expected.x, 1e-2);
        EXPECT_NEAR(screen.y, expected.y, 1e-2);
        EXPECT_NEAR(screen.z, local.z, 1e-4);
        const Vector3 viewport = camera->WorldToViewportPoint(world);
        EXPECT_NEAR(viewport.x, expected.x / eng::Platform::ScreenWidth(), 1e-5);
        const eng::Ray ray = camera->ScreenPointToRay({screen.x, screen.y});
        const Vector3 along = ray.origin + ray.direction.Normalized() * Vector3::Distance(ray.origin, world);
        EXPECT_LT(Vector3::Distance(along, world), 1e-4f);
    }
}

// A camera image of w x h whose pixel (x, y) holds (x + 10 y, 100 + x, 200 - y).
Image Numbered(int w, int h) {
    Image image(w, h, eng::PixelFormat::Rgb24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.Row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x + 10 * y);
            p[1] = static_cast<uint8_t>(100 + x);
            p[2] = static_cast<uint8_t>(200 - y);
        }
    return image;
}

TEST(CameraImageRendererTest, AReducedBoxIsTheMeanOfWhatEachPixelCoversBottomRowFirst) {
    // The image is the screen, pixel for pixel; the target is half the screen, so each target pixel
    // is the mean of a 2 x 2 block.
    const Image image = Numbered(8, 6);
    const auto mapping = CameraImageMapping::AspectFill(8, 6, 8, 6);
    const Image box = CameraImageRenderer::RenderScreenBox(image, mapping, 4, 3, 1, 0, 2, 3);
    ASSERT_EQ(box.Width(), 2);
    ASSERT_EQ(box.Height(), 3);
    ASSERT_EQ(box.Format(), eng::PixelFormat::Rgb24);
    // Output row 0 is the screen's bottom: image rows 4 and 5. Target column 1 covers image x 2..3.
    auto at = [&](int x, int y, int c) { return box.Row(y)[3 * x + c]; };
    const auto red = [](int x0, int y0) { return (x0 + 10 * y0 + x0 + 1 + 10 * y0 + x0 + 10 * (y0 + 1) + x0 + 1 + 10 * (y0 + 1)) / 4.0; };
    EXPECT_NEAR(at(0, 0, 0), red(2, 4), 0.5);
    EXPECT_NEAR(at(1, 0, 0), red(4, 4), 0.5);
    EXPECT_NEAR(at(0, 2, 0), red(2, 0), 0.5);
    EXPECT_NEAR(at(1, 2, 1), 100 + 4.5, 0.5);
    EXPECT_NEAR(at(0, 1, 2), 200 - 2.5, 0.5);
}

TEST(CameraImageRendererTest, TheScreenShowsTheMiddleOfATallerImage) {
    // A 2 x 4 image on a 4 x 4 screen is drawn 4 x 8: the screen shows image rows 1 and 2, each
    // image pixel as 2 x 2 screen pixels.
    const Image image = Numbered(2, 4);
    const auto mapping = CameraImageMapping::AspectFill(4, 4, 2, 4);
    const Image box = CameraImageRenderer::RenderScreenBox(image, mapping, 4, 4, 0, 0, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int imageRow = y < 2 ? 2 : 1;  // bottom row first
            EXPECT_EQ(box.Row(y)[3 * x], image.Row(imageRow)[3 * (x / 2)]) << x << "," << y;
        }
}

TEST(CameraImageRendererTest, OutsideTheTargetIsBlackAndBadSizesAreRefused) {
    const Image image = Numbered(8, 6);
    const auto mapping = CameraImageMapping::AspectFill(8, 6, 8, 6);
    const Image box = CameraImageRenderer::RenderScreenBox(image, mapping, 4, 3, 3, 2, 2, 2);
    ASSERT_EQ(box.Width(), 2);
    EXPECT_NE(box.Row(0)[0], 0);  // target pixel (3, 2)
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(box.Row(0)[3 + c], 0);  // column 4 is outside
        EXPECT_EQ(box.Row(1)[c], 0);      // row 3 is outside
    }
    EXPECT_TRUE(CameraImageRenderer::RenderScreenBox(image, mapping, 4, 3, 0, 0, 0, 5).Empty());
    EXPECT_TRUE(CameraImageRenderer::RenderScreenBox(Image(), mapping, 4, 3, 0, 0, 2, 2).Empty());
    EXPECT_THROW(CameraImageRenderer::RenderScreenBox(Numbered(4, 4), mapping, 4, 3, 0, 0, 2, 2), std::invalid_argument);
}

}  // namespace
