/*
 * Drives a depth view built from an image, a rect and the visualizer with made-up depth images,
 * and checks the grey texture and the view size that result. The fixture feeds depth of a
 * changeable size into the session, steps frames, and compares texture rows with greys worked out
 * from the same depth formula. The conversion is also called directly with images whose sizes do
 * not match, and with depths at the ends of the range.
 */
#include "app/ar/DepthImageVisualizer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/RectTransform.h"
#include "tests/app/ar/ArTestSupport.h"
#include "tests/engine/xr/XrFixture.h"

namespace {

// 1.5 cm more per row from the top (at most 3.84 m): every row has its own grey.
float MetresAt(int /*x*/, int y) { return 0.015f * static_cast<float>(y + 1); }

// Values are stored row by row from the top, and a row holds a single depth, so a mirrored or
// shifted row shows up in whichever column is read.
eng::DepthImage Depth(int width, int height) {
    eng::DepthImage depth;
    depth.width = width;
    depth.height = height;
    depth.metres.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) depth.metres[static_cast<size_t>(y) * width + x] = MetresAt(x, y);
    return depth;
}

class DepthImageVisualizerTest : public test::XrFixture {
protected:
    void SetUp() override {
        feed->depthAnswerAfter = 0;
        // The size is read at each call, so a test that changes width and height gets the new size
        // with the next depth image.
        feed->depthOf = [this](const eng::CameraFrame&) { return Depth(width, height); };
        occlusion->SetRequestedEnvironmentDepthMode(eng::DepthMode::Medium);
        test::Staged staged(*sessionObject->GetScene(), "Depth View");
        staged.object.Add<eng::RectTransform>();
        raw = &staged.Add<eng::RawImage>();
        visualizer = &staged.Add<DepthImageVisualizer>();
        visualizer->SetOcclusionManager(occlusion);
        visualizer->SetCameraManager(cameraManager);
        visualizer->SetRawImage(raw);
        rect = staged.Wake().GetComponent<eng::RectTransform>();
    }

    int width = 256;
    int height = 192;
    eng::RawImage* raw = nullptr;
    DepthImageVisualizer* visualizer = nullptr;
    eng::RectTransform* rect = nullptr;
};

TEST_F(DepthImageVisualizerTest, TheDepthIsShown480HighAtItsAspectWithItsRowsMirrored) {
    struct Case {
        int width, height;
        float shownWidth;
    };
    // The shown width is 480 * width / height: 256 x 192 gives 640, and 1 x 64 gives 7.5, shown as
    // 8.
    const Case cases[] = {
        {256, 192, 640},
        {192, 256, 360},
        {1, 64, 8},   // 7.5 rounds to even
        {3, 64, 22},  // 22.5 too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        width = c.width;
        height = c.height;
        Frames(2);
        auto texture = visualizer->Texture();
        ASSERT_TRUE(texture);
        EXPECT_EQ(raw->texture, texture);
        ASSERT_EQ(texture->Width(), c.width);
        ASSERT_EQ(texture->Height(), c.height);
        EXPECT_EQ(texture->Format(), eng::PixelFormat::Grey8);
        EXPECT_EQ(rect->Size(), eng::Vector2(c.shownWidth, 480));
        // Row 0 of the texture is the depth image's bottom row.
        for (int row : {0, c.height / 2, c.height - 1}) {
            // At 256 x 192, texture row 0 is depth row 191: 0.015 * 192 = 2.88 m, and 2.88 / 5 *
            // 255 = 146.88 gives grey 147.
            const int depthRow = c.height - 1 - row;
            const int grey = static_cast<int>(std::lround(MetresAt(0, depthRow) / 5.0f * 255.0f));
            EXPECT_EQ(texture->Row(row)[0], grey) << "row " << row;
            EXPECT_EQ(texture->Row(row)[c.width - 1], grey) << "row " << row;
        }
        // The same size keeps the texture.
        Frames(1);
        EXPECT_EQ(visualizer->Texture(), texture);
    }
}

TEST_F(DepthImageVisualizerTest, NothingIsShownWithoutDepthAndAMalformedImageIsRefused) {
    occlusion->SetRequestedEnvironmentDepthMode(eng::DepthMode::Disabled);
    Frames(3);
    EXPECT_FALSE(visualizer->Texture());
    EXPECT_FALSE(raw->texture);

    eng::DepthImage malformed = Depth(4, 4);
    // Fifteen values for a 4 x 4 image.
    malformed.metres.pop_back();
    eng::Image out(4, 4, eng::PixelFormat::Grey8);
    EXPECT_FALSE(DepthImageVisualizer::ConvertDepth(malformed, 5, out));
    eng::Image wrongSize(4, 3, eng::PixelFormat::Grey8);
    EXPECT_FALSE(DepthImageVisualizer::ConvertDepth(Depth(4, 4), 5, wrongSize));

    // Unmeasured is black, the range and beyond white.
    eng::DepthImage edge = Depth(3, 1);
    // Unclamped, 12 m would scale to 612, which does not fit in a grey byte.
    edge.metres = {0.0f, 5.0f, 12.0f};
    eng::Image grey(3, 1, eng::PixelFormat::Grey8);
    ASSERT_TRUE(DepthImageVisualizer::ConvertDepth(edge, 5, grey));
    EXPECT_EQ(grey.Row(0)[0], 0);
    EXPECT_EQ(grey.Row(0)[1], 255);
    EXPECT_EQ(grey.Row(0)[2], 255);
}

}  // namespace
