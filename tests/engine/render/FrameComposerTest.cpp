/*
 * Tests the steps that turn a drawn picture into something like a camera frame: projecting a
 * picture, lighting, blur, noise and JPEG loss. The steps change an RGB image in place, so the
 * tests start from flat images whose right answer can be worked out by hand.
 */
#include "engine/render/FrameComposer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

eng::Image Flat(int width, int height, uint8_t value) {
    eng::Image image(width, height, eng::PixelFormat::Rgb24);
    std::fill(image.Pixels().begin(), image.Pixels().end(), value);
    return image;
}

TEST(FrameComposerTest, LightIsGainWithItsGradientPlusAmbient) {
    eng::FrameComposer composer(eng::CameraIntrinsics::FromVerticalFov(100, 50, 60), 0.05f, 100);
    struct Case {
        eng::FrameLight light;
        int x, y;
        int expected;  // from 100
    };
    // The gradient factor is 1 + g * (position - 0.5), taken at the pixel's centre: at x = 99,
    // (99.5 / 100 - 0.5) * 0.4 = 0.198, so 100 becomes 119.8 and rounds to 120. Ambient is added
    // after the gain, 100 * 0.5 + 10 = 60. The last two cases give 400 and -50 and must be clamped
    // rather than wrap.
    for (const Case& c :
         {Case{{.ambient = 0, .gain = 1.5f}, 10, 10, 150}, Case{{.ambient = 10, .gain = 0.5f}, 70, 40, 60},
          Case{{.ambient = 0, .gain = 1, .gradient = {0.4f, 0}}, 0, 25, 80},    // u/w = 0.005: 1 - 0.198
          Case{{.ambient = 0, .gain = 1, .gradient = {0.4f, 0}}, 99, 25, 120},  // 1 + 0.198
          Case{{.ambient = 0, .gain = 1, .gradient = {0, -1}}, 50, 0, 149},     // 1 + 0.49
          Case{{.ambient = 200, .gain = 2}, 50, 25, 255}, Case{{.ambient = -150, .gain = 1}, 50, 25, 0}}) {
        eng::Image frame = Flat(100, 50, 100);
        composer.ApplyLight(frame, c.light);
        EXPECT_EQ(frame.Row(c.y)[3 * c.x + 1], c.expected)
            << "ambient " << c.light.ambient << " gain " << c.light.gain << " at " << c.x << "," << c.y;
    }
}

TEST(FrameComposerTest, NoiseHasItsSigmaAndNoBiasAndFollowsItsSeed) {
    eng::Image a = Flat(200, 200, 128), b = a, c = a;
    eng::FrameComposer::AddNoise(a, 5, 42);
    eng::FrameComposer::AddNoise(b, 5, 42);
    eng::FrameComposer::AddNoise(c, 5, 43);
    EXPECT_EQ(a.Pixels(), b.Pixels());
    EXPECT_NE(a.Pixels(), c.Pixels());
    double sum = 0, squares = 0;
    // Deviations are taken from 128, the value before noise, so a bias would show in both figures.
    // 128 is more than 25 sigma from 0 and 255, so clamping doesn't distort them.
    for (uint8_t v : a.Pixels()) sum += v - 128, squares += (v - 128.0) * (v - 128.0);
    const double n = static_cast<double>(a.Pixels().size());
    EXPECT_NEAR(sum / n, 0, 0.1);
    EXPECT_NEAR(std::sqrt(squares / n), 5, 0.25);
}

TEST(FrameComposerTest, BlurSoftensAnEdgeAndJpegKeepsThePicture) {
    eng::Image frame = Flat(64, 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x) frame.Row(y)[3 * x] = 255;
    eng::Image blurred = frame;
    eng::FrameComposer::Blur(blurred, 1.5f);
    EXPECT_GT(blurred.Row(16)[3 * 31], 40);
    EXPECT_LT(blurred.Row(16)[3 * 32], 215);
    // Pixel 5 is 27 pixels from the edge, 18 times the blur's sigma, so nothing of the white side
    // may reach it.
    EXPECT_EQ(blurred.Row(16)[3 * 5], 0);

    eng::Image compressed = frame;
    // An empty string means success; otherwise the return value is the error text, as for quality
    // 0 below.
    EXPECT_EQ(eng::FrameComposer::JpegRoundTrip(compressed, 90), "");
    EXPECT_EQ(compressed.Width(), 64);
    EXPECT_NE(compressed.Pixels(), frame.Pixels());
    EXPECT_NEAR(compressed.Row(16)[3 * 50], 255, 8);
    EXPECT_NEAR(compressed.Row(16)[3 * 10], 0, 8);
    EXPECT_EQ(eng::FrameComposer::JpegRoundTrip(compressed, 0), "JPEG quality must be 1..100");
}

TEST(FrameComposerTest, APictureThatIsNotThereOrEdgeOnDrawsNothing) {
    const auto k = eng::CameraIntrinsics::FromVerticalFov(64, 48, 60);
    eng::FrameComposer composer(k, 0.05f, 100);
    eng::Image frame = composer.NewFrame();
    const eng::FramePicture picture = eng::FramePicture::From(Flat(40, 40, 200));
    EXPECT_EQ(picture.levels.size(), 2u) << "40 px, then 20";
    // All four corners have x = 0, so the picture's plane passes through the eye and projects to a
    // line without area.
    const std::array<eng::Vector3, 4> edgeOn{{{0, 0.1f, 1}, {0, 0.1f, 2}, {0, -0.1f, 2}, {0, -0.1f, 1}}};
    EXPECT_FALSE(composer.DrawPicture(frame, picture, edgeOn));
    const float nan = std::nanf("");
    EXPECT_FALSE(composer.DrawPicture(frame, picture, {{{nan, 0, 1}, {1, 0, 1}, {1, -1, 1}, {0, -1, 1}}}));
    EXPECT_FALSE(composer.DrawPicture(frame, {}, {{{-1, 1, 2}, {1, 1, 2}, {1, -1, 2}, {-1, -1, 2}}}));
    EXPECT_FALSE(composer.DrawPicture(frame, picture, {{{-1, 1, 200}, {1, 1, 200}, {1, -1, 200}, {-1, -1, 200}}}))
        << "beyond far";
    EXPECT_TRUE(std::all_of(frame.Pixels().begin(), frame.Pixels().end(), [](uint8_t v) { return v == 0; }));
    // At depth 2 the half height of the view is 2 * tan(30 degrees) = 1.15, so this square reaches
    // about 21 rows to either side of the centre and covers pixel (32, 24).
    EXPECT_TRUE(composer.DrawPicture(frame, picture, {{{-1, 1, 2}, {1, 1, 2}, {1, -1, 2}, {-1, -1, 2}}}));
    EXPECT_EQ(frame.Row(24)[3 * 32], 200);
}

}  // namespace
