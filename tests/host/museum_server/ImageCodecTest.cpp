// The picture scaling of museum-server, checked directly.

#include "host/museum-server/ImageCodec.h"

#include <gtest/gtest.h>

namespace museum_test {
namespace {

using museum::ImageCodec;
using museum::PixelImage;

// Calls the codec directly on pictures built in memory: how a target size follows from a request
// that may leave out a side, how scaling treats pixels, which data the decoder refuses, and what
// survives encoding and decoding. Pixels lie row by row with a pixel's channels together, so a
// picture holds width x height x channels bytes. A refused picture gives an empty result, with the
// reason in `error`.
TEST(ImageCodecTest, TargetSizeFollowsTheRequest) {
    struct Case {
        std::optional<int> width;
        std::optional<int> height;
        std::optional<std::pair<int, int>> expected;
    };
    // A missing side follows the shape of 400 x 200: width 100 gives 200 * 100 / 400 = 50. Two
    // given sides are used as they are, even if the shape changes.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::make_pair(400, 200)},
        {70, 120, std::make_pair(70, 120)},
        {100, std::nullopt, std::make_pair(100, 50)},
        {std::nullopt, 120, std::make_pair(240, 120)},
        {3, std::nullopt, std::make_pair(3, 2)},   // 1.5 rounds up
        {1, std::nullopt, std::make_pair(1, 1)},   // never 0
        {std::nullopt, 2049, std::nullopt},         // 4098 wide is over the limit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageCodec::TargetSize(400, 200, c.width, c.height), c.expected)
            << c.width.value_or(-1) << "x" << c.height.value_or(-1);
    }
}

TEST(ImageCodecTest, ResizeKeepsFlatColourAndAveragesWhenShrinking) {
    PixelImage stripes;
    stripes.width = 8;
    stripes.height = 2;
    stripes.channels = 3;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 8; ++x) {
            std::uint8_t v = x % 2 ? 200 : 0;
            stripes.pixels.insert(stripes.pixels.end(), {v, v, v});
        }
    }
    // Each new pixel covers 4 columns of 2 rows, four at 0 and four at 200, so the mean is 800 / 8
    // = 100. A scaler that picked single pixels would give 0 or 200.
    PixelImage small = ImageCodec::Resize(stripes, 2, 1);
    ASSERT_EQ(small.pixels.size(), 6u);
    for (std::uint8_t v : small.pixels) EXPECT_EQ(v, 100) << "stripes average out, no aliasing";

    PixelImage flat;
    flat.width = 3;
    flat.height = 3;
    flat.channels = 4;
    flat.pixels.assign(36, 77);
    // Neither 7 nor 5 is a multiple of 3, so weights that did not add up to one would show as
    // values other than 77.
    PixelImage big = ImageCodec::Resize(flat, 7, 5);
    EXPECT_EQ(big.width, 7);
    EXPECT_EQ(big.height, 5);
    for (std::uint8_t v : big.pixels) EXPECT_EQ(v, 77);
}

TEST(ImageCodecTest, DamagedOrOversizedPicturesAreRefused) {
    std::string error;
    EXPECT_FALSE(ImageCodec::Decode("", error));
    EXPECT_FALSE(ImageCodec::Decode("GIF89a", error));
    // The first bytes are those of a JPEG, so the message must name that format. The length 12
    // takes in the closing null.
    EXPECT_FALSE(ImageCodec::Decode(std::string("\xff\xd8\xff\xe0 broken", 12), error));
    EXPECT_NE(error.find("JPEG"), std::string::npos) << error;

    // A PNG header that claims 9000 x 10 pixels.
    PixelImage strip;
    strip.width = 9000;
    strip.height = 1;
    strip.channels = 3;
    strip.pixels.assign(27000, 0);
    // The encoder accepts the 9000 x 1 strip, so it can make the file the decoder must refuse for
    // one long side, few pixels or not.
    auto png = ImageCodec::Encode(strip, ImageCodec::Format::Png, error);
    ASSERT_TRUE(png) << error;
    EXPECT_FALSE(ImageCodec::Decode(*png, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

TEST(ImageCodecTest, PngAndJpegRoundTrip) {
    PixelImage image;
    image.width = 16;
    image.height = 8;
    image.channels = 3;
    for (int i = 0; i < 16 * 8; ++i) image.pixels.insert(image.pixels.end(), {200, 100, 50});
    for (auto format : {ImageCodec::Format::Png, ImageCodec::Format::Jpeg}) {
        std::string error;
        auto bytes = ImageCodec::Encode(image, format, error);
        ASSERT_TRUE(bytes) << error;
        EXPECT_EQ(ImageCodec::Detect(*bytes), format);
        auto decoded = ImageCodec::Decode(*bytes, error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(decoded->width, 16);
        EXPECT_EQ(decoded->height, 8);
        // JPEG is lossy, hence the margin of 4.
        EXPECT_NEAR(decoded->pixels[0], 200, 4);
        EXPECT_NEAR(decoded->pixels[1], 100, 4);
    }
}

}  // namespace
}  // namespace museum_test
