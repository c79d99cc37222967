/*
 * Checks resizing in both directions with values worked out by hand. Shrinking averages the source
 * pixels that an output pixel covers, while enlarging blends neighbours and holds the border
 * values at the edges. An empty source or a size that is not positive gives an empty image instead
 * of an error.
 */
#include "engine/image/ImageResampler.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageResamplerTest, ShrinkingAveragesAndEnlargingKeepsFlatColour) {
    eng::Image stripes(8, 2, eng::PixelFormat::Rgb24);
    // Columns alternate between 0 and 200. Each output pixel covers 4 of them, two of either kind,
    // hence the 100 below.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8 * 3; ++x) stripes.Row(y)[x] = (x / 3) % 2 ? 200 : 0;
    const eng::Image small = eng::ImageResampler::Resize(stripes, 2, 1);
    ASSERT_EQ(small.Pixels().size(), 6u);
    for (uint8_t v : small.Pixels()) EXPECT_EQ(v, 100) << "stripes average out, no aliasing";

    eng::Image flat(3, 3, eng::PixelFormat::Rgba32);
    std::fill(flat.Pixels().begin(), flat.Pixels().end(), 77);
    const eng::Image big = eng::ImageResampler::Resize(flat, 7, 5);
    EXPECT_EQ(big.Width(), 7);
    EXPECT_EQ(big.Height(), 5);
    EXPECT_EQ(big.Format(), eng::PixelFormat::Rgba32);
    for (uint8_t v : big.Pixels()) EXPECT_EQ(v, 77);
}

TEST(ImageResamplerTest, EnlargingInterpolatesBetweenNeighboursAndKeepsTheEdges) {
    eng::Image ramp(2, 1, eng::PixelFormat::Grey8);
    ramp.Row(0)[0] = 0;
    ramp.Row(0)[1] = 200;
    const eng::Image wide = eng::ImageResampler::Resize(ramp, 4, 1);
    // Output centres fall at -0.25, 0.25, 0.75 and 1.25 in source pixels. The outer two are held
    // at the edges, the inner two give a quarter and three quarters of 200.
    const std::vector<uint8_t> expected = {0, 50, 150, 200};
    EXPECT_EQ(wide.Pixels(), expected);
    // One pixel wide or high, in either direction, stays inside the source.
    const eng::Image column = eng::ImageResampler::Resize(ramp, 1, 3);
    // The width shrinks to the mean of 0 and 200 while the single row is repeated downwards.
    EXPECT_EQ(column.Pixels(), (std::vector<uint8_t>{100, 100, 100}));
}

TEST(ImageResamplerTest, EmptyInputOrSizeGivesAnEmptyImage) {
    eng::Image image(4, 4, eng::PixelFormat::Rgb24);
    EXPECT_TRUE(eng::ImageResampler::Resize(image, 0, 4).Empty());
    EXPECT_TRUE(eng::ImageResampler::Resize(image, 4, -1).Empty());
    EXPECT_TRUE(eng::ImageResampler::Resize(eng::Image(), 4, 4).Empty());
    EXPECT_EQ(eng::ImageResampler::Resize(image, 4, 4).Pixels(), image.Pixels());
}

}  // namespace
