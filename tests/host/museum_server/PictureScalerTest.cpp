// The picture scaling of museum-server, checked directly.

#include "host/museum-server/PictureScaler.h"

#include <gtest/gtest.h>

namespace museum_test {
namespace {

using museum::PictureScaler;
using Outcome = PictureScaler::Result::Outcome;

// Makes the encoded bytes that Scale takes as its input. A type other than Png is written as JPEG.
std::string Stored(const eng::Image& image, eng::ImageFileType type) {
    auto bytes = type == eng::ImageFileType::Png ? eng::ImageCodec::EncodePng(image) : eng::ImageCodec::EncodeJpeg(image);
    return {bytes.begin(), bytes.end()};
}

// The span points into the string without copying it, so the string must live until Decode
// returns.
eng::DecodedImage Read(const std::string& bytes, eng::PixelFormat format) {
    return eng::ImageCodec::Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, format);
}

// Every byte gets the same value, alpha included. Scaling a flat picture leaves its colour as it
// was, so one pixel is enough to check the result.
eng::Image Solid(int width, int height, eng::PixelFormat format, uint8_t value) {
    eng::Image image(width, height, format);
    std::fill(image.Pixels().begin(), image.Pixels().end(), value);
    return image;
}

TEST(PictureScalerTest, TargetSizeFollowsTheRequestAndNeverGrows) {
    // An empty width or height is a side the request left out; an empty expected value means that
    // no size is allowed.
    struct Case {
        int sourceWidth;
        int sourceHeight;
        std::optional<int> width;
        std::optional<int> height;
        std::optional<std::pair<int, int>> expected;
    };
    // With one side given the other follows the stored proportions: 400x200 at height 120 gives
    // 400 * 120 / 200 = 240 wide. With both given they are taken as asked, even if the shape
    // changes, as in 70x120. In the last two rows height 60 would need a width of 2400 and is
    // refused, while height 51 needs 2040 and passes.
    const Case cases[] = {
        {400, 200, std::nullopt, std::nullopt, std::make_pair(400, 200)},
        {400, 200, 70, 120, std::make_pair(70, 120)},
        {400, 200, 100, std::nullopt, std::make_pair(100, 50)},
        {400, 200, std::nullopt, 120, std::make_pair(240, 120)},
        {400, 200, 3, std::nullopt, std::make_pair(3, 2)},   // 1.5 rounds up
        {400, 200, 1, std::nullopt, std::make_pair(1, 1)},   // never 0
        {400, 200, 400, 200, std::make_pair(400, 200)},
        // A side above the stored one gives the stored picture, never a larger one.
        {400, 200, 401, std::nullopt, std::make_pair(400, 200)},
        {400, 200, std::nullopt, 2048, std::make_pair(400, 200)},
        {400, 200, 100, 201, std::make_pair(400, 200)},
        {400, 200, 700, 100, std::make_pair(400, 200)},
        {640, 360, 1000, std::nullopt, std::make_pair(640, 360)},
        // The proportional side over the largest output.
        {4000, 100, std::nullopt, 60, std::nullopt},
        {4000, 100, std::nullopt, 51, std::make_pair(2040, 51)},
    };
    // In a failure message -1 stands for a side that was not asked for.
    for (const auto& c : cases) {
        EXPECT_EQ(PictureScaler::TargetSize(c.sourceWidth, c.sourceHeight, c.width, c.height), c.expected)
            << c.sourceWidth << "x" << c.sourceHeight << " asked " << c.width.value_or(-1) << "x" << c.height.value_or(-1);
    }
}

TEST(PictureScalerTest, ScaledPicturesKeepTheirFormatAndChannels) {
    struct Case {
        const char* name;
        eng::Image image;
        eng::ImageFileType type;
        std::optional<int> width;
        std::optional<int> height;
        int expectedWidth;
        int expectedHeight;
        int expectedChannels;  // as the scaled PNG stores them
    };
    // The rows cover a width alone (10 wide from 40x20 gives 5 high), a height alone (20 high from
    // 80x40 gives 40 wide) and both sides, which turn 60x30 into 35x20.
    const Case cases[] = {
        {"opaque PNG", Solid(40, 20, eng::PixelFormat::Rgb24, 90), eng::ImageFileType::Png, 10, std::nullopt, 10, 5, 3},
        {"PNG with alpha", Solid(80, 40, eng::PixelFormat::Rgba32, 120), eng::ImageFileType::Png, std::nullopt, 20, 40, 20, 4},
        {"JPEG", Solid(60, 30, eng::PixelFormat::Rgb24, 128), eng::ImageFileType::Jpeg, 35, 20, 35, 20, 3},
    };
    for (const auto& c : cases) {
        auto result = PictureScaler::Scale(Stored(c.image, c.type), c.width, c.height);
        ASSERT_EQ(result.outcome, Outcome::Scaled) << c.name << ": " << result.error;
        const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(result.bytes.data()), result.bytes.size());
        // The type is read from the scaled bytes themselves, so a JPEG that came back as a PNG
        // would fail here.
        EXPECT_EQ(eng::ImageCodec::Sniff(bytes), c.type) << c.name;
        if (c.type == eng::ImageFileType::Png) {
            // Colour type byte of the IHDR chunk: 2 is RGB, 6 is RGBA.
            ASSERT_GT(result.bytes.size(), 25u);
            // The offset is 8 bytes of signature, 4 of chunk length, 4 of chunk type, 4 each of
            // width and height, and 1 of bit depth: 25. Looking at the file itself matters because
            // the decoding below asks for RGBA and so would hide a lost or added alpha channel.
            EXPECT_EQ(result.bytes[25], c.expectedChannels == 4 ? 6 : 2) << c.name;
        }
        // One format for all rows puts red at byte 0 and alpha at byte 3, whatever the file held.
        auto decoded = Read(result.bytes, eng::PixelFormat::Rgba32);
        ASSERT_TRUE(decoded.image) << c.name << ": " << decoded.error;
        EXPECT_EQ(decoded.image->Width(), c.expectedWidth) << c.name;
        EXPECT_EQ(decoded.image->Height(), c.expectedHeight) << c.name;
        // The margin of 3 leaves room for JPEG, which does not keep values exactly.
        EXPECT_NEAR(decoded.image->Pixels()[0], c.image.Pixels()[0], 3) << c.name;
        if (c.expectedChannels == 4) {
            // Solid wrote 120 into the alpha bytes too.
            EXPECT_EQ(decoded.image->Pixels()[3], 120) << c.name << ": alpha kept";
        }
    }
}

TEST(PictureScalerTest, TheStoredSizeAndBadPicturesAreToldApart) {
    const std::string png = Stored(Solid(40, 20, eng::PixelFormat::Rgb24, 90), eng::ImageFileType::Png);
    EXPECT_EQ(PictureScaler::Scale(png, 40, 20).outcome, Outcome::Unchanged);
    // Height 20 alone works out to the stored 40 wide, so there is nothing to scale.
    EXPECT_EQ(PictureScaler::Scale(png, std::nullopt, 20).outcome, Outcome::Unchanged);
    EXPECT_EQ(PictureScaler::Scale(png, std::nullopt, 4000).outcome, Outcome::Unchanged) << "never scaled up";
    // One side above the stored one is enough, although the other asks for less.
    EXPECT_EQ(PictureScaler::Scale(png, 41, 10).outcome, Outcome::Unchanged) << "never scaled up";
    const std::string wide = Stored(Solid(3000, 10, eng::PixelFormat::Rgb24, 90), eng::ImageFileType::Png);
    // 3000 * 8 / 10 = 2400, over the largest output. The picture itself is sound, so the outcome
    // is TooLarge and not Damaged.
    EXPECT_EQ(PictureScaler::Scale(wide, std::nullopt, 8).outcome, Outcome::TooLarge) << "2400 wide";

    // Nothing at all, a type that is not taken, the first bytes of a JPEG with junk after them,
    // and a PNG cut at 40 bytes. That cut falls after the 33 bytes of signature and IHDR, so the
    // size can still be read but the pixels cannot. The explicit length of 12 takes in the closing
    // zero byte.
    for (std::string bad : {std::string(), std::string("GIF89a"), std::string("\xff\xd8\xff\xe0 broken", 12),
                            png.substr(0, 40)}) {
        auto result = PictureScaler::Scale(bad, 10, 10);
        EXPECT_EQ(result.outcome, Outcome::Damaged);
        EXPECT_FALSE(result.error.empty());
    }
    // A real PNG that is wider than any stored picture may be.
    auto strip = PictureScaler::Scale(Stored(Solid(9000, 1, eng::PixelFormat::Grey8, 0), eng::ImageFileType::Png), 10,
                                      std::nullopt);
    // 9000x1 is a small number of pixels, so it is the width that is refused here. The message is
    // checked as well, since Damaged also covers broken files.
    EXPECT_EQ(strip.outcome, Outcome::Damaged);
    EXPECT_NE(strip.error.find("too large"), std::string::npos) << strip.error;
    // One pixel more than a scaling decodes: what one request may take stays bounded.
    auto many = PictureScaler::Scale(Stored(Solid(4097, 2048, eng::PixelFormat::Grey8, 0), eng::ImageFileType::Png), 10,
                                     std::nullopt);
    // 4097 * 2048 = 8390656 pixels. The width alone is far below the 9000 refused above, so this
    // row tests the area.
    EXPECT_EQ(many.outcome, Outcome::Damaged);
    EXPECT_NE(many.error.find("too large"), std::string::npos) << many.error;
    auto fits = PictureScaler::Scale(Stored(Solid(4096, 2048, eng::PixelFormat::Grey8, 0), eng::ImageFileType::Png), 10,
                                     std::nullopt);
    // 4096 * 2048 = 8388608 pixels are still taken, which pins the limit between this picture and
    // the one a column wider.
    EXPECT_EQ(fits.outcome, Outcome::Scaled) << fits.error;
}

}  // namespace
}  // namespace museum_test
