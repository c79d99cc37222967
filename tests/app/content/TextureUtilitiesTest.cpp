// The crop and bilinear resize helpers: where the centred part starts (in real halves, not integer
// ones), values of the blend worked out by hand, one-pixel sources that have no neighbour to read,
// sizes that are refused without touching the source, and resizes running side by side.

#include "app/content/TextureUtilities.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

// A grey picture whose pixel (x, y) holds x + 10 * y: every pixel names where it came from.
eng::Image Numbered(int width, int height) {
    eng::Image image(width, height, eng::PixelFormat::Grey8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.Row(y)[x] = static_cast<std::uint8_t>(x + 10 * y);
    return image;
}

eng::Image GreyRow(const std::vector<std::uint8_t>& values) {
    eng::Image image(static_cast<int>(values.size()), 1, eng::PixelFormat::Grey8);
    image.Pixels() = values;
    return image;
}

TEST(TextureUtilitiesTest, CropTakesTheCentredPartWithRealHalves) {
    struct Case {
        int sourceW, sourceH, w, h;
        int left, top;  // where the crop starts in the source
    };
    const std::vector<Case> cases = {
        {4, 4, 3, 3, 0, 0},  // floor(2 - 1.5) = 0; integer halves would give 1
        {5, 5, 3, 3, 1, 1},  // floor(2.5 - 1.5)
        {5, 4, 2, 1, 1, 1},  // floor(2.5 - 1) = 1, floor(2 - 0.5) = 1
        {6, 3, 6, 3, 0, 0},  // the whole picture
        {7, 2, 1, 1, 3, 0},  // floor(3.5 - 0.5), floor(1 - 0.5)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceW << "x" << c.sourceH << " -> " << c.w << "x" << c.h);
        std::string error;
        auto crop = TextureUtilities::Crop(Numbered(c.sourceW, c.sourceH), c.w, c.h, error);
        ASSERT_TRUE(crop) << error;
        ASSERT_EQ(crop->Width(), c.w);
        ASSERT_EQ(crop->Height(), c.h);
        EXPECT_EQ(crop->Format(), eng::PixelFormat::Grey8);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) EXPECT_EQ(crop->Row(y)[x], (c.left + x) + 10 * (c.top + y));
    }
}

TEST(TextureUtilitiesTest, CropKeepsEveryChannelOfColourPictures) {
    eng::Image rgba(4, 2, eng::PixelFormat::Rgba32);
    for (std::size_t i = 0; i < rgba.Pixels().size(); ++i) rgba.Pixels()[i] = static_cast<std::uint8_t>(i);
    std::string error;
    auto crop = TextureUtilities::Crop(rgba, 2, 1, error);
    ASSERT_TRUE(crop) << error;
    // Left edge floor(2 - 1) = 1, top floor(1 - 0.5) = 0: pixels 1 and 2 of row 0.
    EXPECT_EQ(crop->Pixels(), (std::vector<std::uint8_t>{4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(TextureUtilitiesTest, CropRefusesSizesThatDoNotFit) {
    struct Case {
        int w, h;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {5, 2, "does not fit"},  // wider than the source: a negative left edge
        {2, 4, "does not fit"},
        {0, 2, "outside 1 .."},
        {2, -1, "outside 1 .."},
        {INT_MAX, INT_MAX, "outside 1 .."},
    };
    const eng::Image source = Numbered(4, 3);
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(TextureUtilities::Crop(source, c.w, c.h, error)) << c.w << "x" << c.h;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(TextureUtilities::Crop(eng::Image(), 1, 1, error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
}

TEST(TextureUtilitiesTest, ResizeBlendsWithStepsOfSourceMinusOneOverTarget) {
    struct Case {
        std::vector<std::uint8_t> source;
        int newWidth;
        std::vector<std::uint8_t> expected;
    };
    const std::vector<Case> cases = {
        // Step (3 - 1) / 4 = 0.5: the last target pixel stops half way to the last source pixel.
        {{0, 100, 200}, 4, {0, 50, 100, 150}},
        // Step 1 / 3: thirds of the way, rounded as a byte colour is (66.7 is 67, not 66).
        {{0, 100}, 3, {0, 33, 67}},
        // Shrinking: step 4 / 2 = 2.
        {{10, 20, 30, 40, 50}, 2, {10, 30}},
        // One pixel wide: the step is 0 and the missing right neighbour is the pixel itself.
        {{77}, 3, {77, 77, 77}},
    };
    for (const auto& c : cases) {
        eng::Image image = GreyRow(c.source);
        std::string error;
        ASSERT_TRUE(TextureUtilities::Resize(image, c.newWidth, 1, error)) << error;
        EXPECT_EQ(image.Width(), c.newWidth);
        EXPECT_EQ(image.Height(), 1);
        EXPECT_EQ(image.Pixels(), c.expected) << "from " << c.source.size() << " pixels";
    }
}

TEST(TextureUtilitiesTest, ResizeBlendsBothWaysAndEveryChannel) {
    // 2 x 2 RGBA: red rises to the right, green downwards, blue is the same everywhere, alpha mixed.
    eng::Image image(2, 2, eng::PixelFormat::Rgba32);
    const std::uint8_t pixels[2][2][4] = {{{0, 0, 9, 0}, {200, 0, 9, 100}}, {{0, 200, 9, 100}, {200, 200, 9, 200}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c) image.Row(y)[x * 4 + c] = pixels[y][x][c];
    std::string error;
    ASSERT_TRUE(TextureUtilities::Resize(image, 4, 2, error)) << error;
    ASSERT_EQ(image.Width(), 4);
    ASSERT_EQ(image.Height(), 2);
    // Steps 1 / 4 across and 1 / 2 down: target (x, y) is source (x / 4, y / 2).
    auto at = [&](int x, int y, int c) { return image.Row(y)[x * 4 + c]; };
    EXPECT_EQ(at(0, 0, 0), 0);
    EXPECT_EQ(at(2, 0, 0), 100);
    EXPECT_EQ(at(3, 1, 0), 150);
    EXPECT_EQ(at(3, 1, 1), 100);
    EXPECT_EQ(at(1, 1, 2), 9);
    // Alpha at (0.75, 0.5): 75 along the top, 175 along the bottom, half way between them.
    EXPECT_EQ(at(3, 1, 3), 125);
}

TEST(TextureUtilitiesTest, OnePixelHighOrWideSourcesGrowWithoutReadingPastTheirEdge) {
    struct Case {
        int w, h, newW, newH;
    };
    const std::vector<Case> cases = {{1, 1, 5, 7}, {3, 1, 2, 4}, {1, 3, 4, 2}, {1, 1, 1, 1}};
    for (const auto& c : cases) {
        eng::Image image = Numbered(c.w, c.h);
        std::string error;
        ASSERT_TRUE(TextureUtilities::Resize(image, c.newW, c.newH, error)) << error;
        ASSERT_EQ(image.Width(), c.newW);
        ASSERT_EQ(image.Height(), c.newH);
        // The first column and row come from the source's first ones.
        EXPECT_EQ(image.Row(0)[0], 0);
        if (c.w == 1) {
            for (int y = 0; y < c.newH; ++y)
                for (int x = 1; x < c.newW; ++x) EXPECT_EQ(image.Row(y)[x], image.Row(y)[0]);
        }
        if (c.h == 1) {
            for (int y = 1; y < c.newH; ++y) EXPECT_EQ(image.Row(y)[0], image.Row(0)[0]);
        }
    }
}

TEST(TextureUtilitiesTest, RefusedSizesLeaveTheTextureAsItWas) {
    struct Case {
        int w, h;
    };
    const std::vector<Case> cases = {{0, 4}, {4, 0}, {0, 0}, {-3, 2}, {TextureUtilities::kMaxSide + 1, 2},
                                     {INT_MAX, INT_MAX}};
    for (const auto& c : cases) {
        eng::Image image = Numbered(3, 2);
        const auto before = image.Pixels();
        std::string error;
        EXPECT_FALSE(TextureUtilities::Resize(image, c.w, c.h, error)) << c.w << "x" << c.h;
        EXPECT_NE(error.find("outside 1 .."), std::string::npos) << error;
        EXPECT_EQ(image.Width(), 3);
        EXPECT_EQ(image.Height(), 2);
        EXPECT_EQ(image.Pixels(), before);
    }
    eng::Image empty;
    std::string error;
    EXPECT_FALSE(TextureUtilities::Resize(empty, 2, 2, error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
}

TEST(TextureUtilitiesTest, ResizesOnSeveralThreadsGiveWhatOneGives) {
    // Each call keeps its working pixels to itself: pictures resized side by side come out as
    // they do one at a time.
    auto picture = [](int seed) {
        eng::Image image(37, 23, eng::PixelFormat::Rgb24);
        for (std::size_t i = 0; i < image.Pixels().size(); ++i)
            image.Pixels()[i] = static_cast<std::uint8_t>((i * 31 + seed * 17) % 251);
        return image;
    };
    constexpr int kThreads = 4;
    std::vector<eng::Image> expected;
    for (int t = 0; t < kThreads; ++t) {
        eng::Image image = picture(t);
        std::string error;
        ASSERT_TRUE(TextureUtilities::Resize(image, 61 + t, 17, error)) << error;
        expected.push_back(std::move(image));
    }
    std::vector<eng::Image> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            eng::Image image = picture(t);
            std::string error;
            for (int round = 0; round < 5; ++round) {
                image = picture(t);
                TextureUtilities::Resize(image, 61 + t, 17, error);
            }
            results[t] = std::move(image);
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t].Pixels(), expected[t].Pixels()) << "thread " << t;
}

}  // namespace
