/*
 * Checks that pictures survive encoding and decoding, exactly for PNG and within a tolerance for
 * JPEG, and that the caller's pixel format decides what comes back. The file type is read from the
 * bytes, not from a file name. Decoding reports trouble through its result, an absent image with
 * an error text, which the tests check for damaged, oversized and missing input. The image type's
 * own flip and conversions are tested at the end.
 */
#include "engine/image/ImageCodec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Here x runs over bytes, not pixels, so the channels of a pixel differ and a swapped channel
// would show. Byte 2 of row 1 is 2 * 7 + 13 = 27; larger sums wrap at 256.
eng::Image Pattern(int w, int h, eng::PixelFormat format) {
    eng::Image image(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * image.Channels(); ++x) image.Row(y)[x] = static_cast<uint8_t>((x * 7 + y * 13) & 0xff);
    return image;
}

TEST(ImageCodecTest, PngKeepsEveryPixelInEachFormat) {
    for (auto format : {eng::PixelFormat::Grey8, eng::PixelFormat::Rgb24, eng::PixelFormat::Rgba32}) {
        // Rows of 37 grey or 111 RGB bytes are not multiples of four, so padding left in a row
        // would shift the pixels and fail the comparison.
        const auto image = Pattern(37, 21, format);
        const auto bytes = eng::ImageCodec::EncodePng(image);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(eng::ImageCodec::Sniff(bytes), eng::ImageFileType::Png);
        const auto decoded = eng::ImageCodec::Decode(bytes, format);
        ASSERT_TRUE(decoded.image) << decoded.error;
        EXPECT_EQ(decoded.image->Width(), 37);
        EXPECT_EQ(decoded.image->Height(), 21);
        EXPECT_EQ(decoded.image->Pixels(), image.Pixels());
    }
}

TEST(ImageCodecTest, JpegComesBackCloseAndConvertsToGrey) {
    eng::Image image(64, 48, eng::PixelFormat::Rgb24);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = image.Row(y) + 3 * x;
            // The ramps end at 63 * 4 = 252 and 47 * 5 = 235. Going past 255 would wrap to a hard
            // edge, which JPEG blurs far more than a smooth ramp.
            p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 5), p[2] = 100;
        }
    const auto bytes = eng::ImageCodec::EncodeJpeg(image, 95);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(eng::ImageCodec::Sniff(bytes), eng::ImageFileType::Jpeg);
    const auto rgb = eng::ImageCodec::Decode(bytes, eng::PixelFormat::Rgb24);
    ASSERT_TRUE(rgb.image) << rgb.error;
    int worst = 0;
    for (std::size_t i = 0; i < image.Pixels().size(); ++i)
        worst = std::max(worst, std::abs(int(image.Pixels()[i]) - int(rgb.image->Pixels()[i])));
    // The limit is on the worst single byte, as a mean could hide one badly wrong spot.
    EXPECT_LE(worst, 12);
    const auto grey = eng::ImageCodec::Decode(bytes, eng::PixelFormat::Grey8);
    ASSERT_TRUE(grey.image);
    EXPECT_EQ(grey.image->Format(), eng::PixelFormat::Grey8);
    EXPECT_EQ(grey.image->Width(), 64);
}

TEST(ImageCodecTest, BadInputGivesAnErrorAndNoImage) {
    const auto png = eng::ImageCodec::EncodePng(Pattern(100, 80, eng::PixelFormat::Rgb24));
    const auto jpeg = eng::ImageCodec::EncodeJpeg(Pattern(100, 80, eng::PixelFormat::Rgb24));
    std::vector<uint8_t> garbage(300, 0x42);
    // The PNG signature and header chunk take 33 bytes, so 40 leave the size readable but no
    // complete picture data.
    std::vector<uint8_t> truncatedPng(png.begin(), png.begin() + 40);
    std::vector<uint8_t> headerOnlyJpeg(jpeg.begin(), jpeg.begin() + 20);
    eng::ImageLimits small;
    // One less than the width of the test pictures; the other limits keep their defaults.
    small.maxWidth = 99;
    struct Case {
        const char* name;
        // A reference, so the vectors are not copied. The temporary of the empty case lives as
        // long as the array, because brace initialisation of an aggregate extends its life.
        const std::vector<uint8_t>& bytes;
        eng::ImageLimits limits;
    } cases[] = {
        {"garbage", garbage, {}},
        {"empty", {}, {}},
        {"truncated png", truncatedPng, {}},
        {"header-only jpeg", headerOnlyJpeg, {}},
        {"png wider than allowed", png, small},
        {"jpeg wider than allowed", jpeg, small},
    };
    for (const auto& c : cases) {
        const auto decoded = eng::ImageCodec::Decode(c.bytes, eng::PixelFormat::Rgb24, c.limits);
        EXPECT_FALSE(decoded.image) << c.name;
        EXPECT_FALSE(decoded.error.empty()) << c.name;
    }
    // The error must name the size, so that a sound but oversized picture can be told from a
    // damaged one.
    EXPECT_NE(eng::ImageCodec::Decode(png, eng::PixelFormat::Rgb24, small).error.find("too large"), std::string::npos);
}

TEST(ImageCodecTest, FilesAreSniffedNotNamed) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run side by side out of each other's folder.
    const auto dir = fs::temp_directory_path() / ("image-codec-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto png = eng::ImageCodec::EncodePng(Pattern(10, 10, eng::PixelFormat::Grey8));
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is decoded.
    std::ofstream(dir / "really-a-png.jpg", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    const auto decoded = eng::ImageCodec::DecodeFile(dir / "really-a-png.jpg", eng::PixelFormat::Grey8);
    EXPECT_TRUE(decoded.image) << decoded.error;
    const auto missing = eng::ImageCodec::DecodeFile(dir / "missing.png", eng::PixelFormat::Grey8);
    EXPECT_FALSE(missing.image);
    EXPECT_FALSE(missing.error.empty());
    fs::remove_all(dir);
}

TEST(ImageTest, FlipAndConvert) {
    eng::Image image(2, 3, eng::PixelFormat::Rgb24);
    // Marks each row with its number in the first byte, so that the flip can be followed.
    for (int y = 0; y < 3; ++y) image.Row(y)[0] = static_cast<uint8_t>(y);
    image.FlipRows();
    EXPECT_EQ(image.Row(0)[0], 2);
    EXPECT_EQ(image.Row(2)[0], 0);
    eng::Image white(1, 1, eng::PixelFormat::Rgb24);
    white.Pixels() = {255, 255, 255};
    // White must stay 255 in grey; weights that are cut off instead of rounded could give 254.
    EXPECT_EQ(white.Converted(eng::PixelFormat::Grey8).Pixels()[0], 255);
    // The added alpha is 255, opaque.
    EXPECT_EQ(white.Converted(eng::PixelFormat::Rgba32).Pixels(), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_THROW(eng::Image(-1, 2, eng::PixelFormat::Grey8), std::invalid_argument);
}

}  // namespace
