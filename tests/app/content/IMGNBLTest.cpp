// The kit's raw texture file: its exact bytes, round trips with and without a mip chain, and
// every kind of damaged file refused with its own line before any pixel memory is taken.

#include "app/content/IMGNBL.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/image/ImageCodec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes run 11, 48, 85, 122 and so on, modulo 256. Since 37 is odd, no value repeats within
// 256 bytes, and the patterned images in these tests are all smaller than that (5x3 RGBA is 60
// bytes), so a shifted, swapped or dropped byte shows up when pixels are compared.
eng::Image Pattern(int width, int height, eng::PixelFormat format) {
    eng::Image image(width, height, format);
    for (size_t i = 0; i < image.Pixels().size(); ++i) image.Pixels()[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return image;
}

// A header with the given fields, and `pixelBytes` bytes of data after it.
Bytes Header(std::int32_t format, std::uint16_t width, std::uint16_t height, std::int32_t levels, size_t pixelBytes,
             std::uint8_t version = 1) {
    // Six magic bytes and the version, then 4 + 2 + 2 + 4 bytes of fields, make 19. The order of
    // the calls below is the file layout, so moving one changes every expectation built on this
    // helper.
    Bytes out = {'I', 'M', 'G', 'N', 'B', 'L', version};
    // Lowest byte first. The cast to unsigned keeps the shifts well defined for negative fields:
    // -5 becomes fb ff ff ff.
    auto i32 = [&](std::int32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xff));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    i32(format);
    u16(width);
    u16(height);
    i32(levels);
    // Only the appended bytes get the filler; the header already in place is kept. The value 0x42
    // is arbitrary, because the damaged cases depend on how many pixel bytes there are, not on
    // what they hold.
    out.resize(out.size() + pixelBytes, 0x42);
    return out;
}

TEST(IMGNBLTest, ATwoByTwoRgbaTextureIsNineteenBytesOfHeaderAndSixteenOfPixels) {
    eng::Image texture = Pattern(2, 2, eng::PixelFormat::Rgba32);
    Bytes file = IMGNBL::GetImageData(texture);
    ASSERT_EQ(file.size(), 35u);
    Bytes header(file.begin(), file.begin() + 19);
    // The expected header is built by hand rather than by the class, so a matching mistake in
    // writer and reader cannot cancel out.
    EXPECT_EQ(header, Header(4, 2, 2, 1, 0));
    EXPECT_EQ(Bytes(file.begin() + 19, file.end()), texture.Pixels());
    EXPECT_TRUE(IMGNBL::IsInNBLFormat(file));

    auto read = IMGNBL::GetTexture(file);
    // A fatal check, because the lines below dereference the texture; on failure it prints the
    // reader's own message.
    ASSERT_TRUE(read.texture) << read.error;
    const eng::Image& back = *read.texture->GetTexture();
    EXPECT_EQ(back.Width(), 2);
    EXPECT_EQ(back.Height(), 2);
    EXPECT_EQ(back.Format(), eng::PixelFormat::Rgba32);
    EXPECT_EQ(back.Pixels(), texture.Pixels());
    EXPECT_EQ(read.texture->MipmapCount(), 1);
}

TEST(IMGNBLTest, EveryFormatAndAMipChainComeBackAsTheyWere) {
    for (auto format : {eng::PixelFormat::Grey8, eng::PixelFormat::Rgb24, eng::PixelFormat::Rgba32}) {
        eng::Image source = Pattern(5, 3, format);
        // Through a PNG, decoded to RGBA, with a chain: 5x3, 2x1, 1x1.
        IMGNBL withChain(eng::ImageCodec::EncodePng(source), /*useMipMaps=*/true);
        // Each side is halved, rounding down but not below 1: 5x3 gives 2x1, then 1x1. This must
        // be fatal, since the levels are indexed next.
        ASSERT_EQ(withChain.MipmapCount(), 3);
        EXPECT_EQ(withChain.MipLevel(1).Width(), 2);
        EXPECT_EQ(withChain.MipLevel(1).Height(), 1);
        EXPECT_EQ(withChain.MipLevel(2).Width(), 1);
        Bytes file = withChain.GetImageData();
        // 18 pixels at 4 bytes plus the header come to 91, whatever the source format was, because
        // the PNG route has already turned it into RGBA.
        EXPECT_EQ(file.size(), 19u + (15 + 2 + 1) * 4);
        IMGNBL back(file, /*useMipMaps=*/false);  // the file's own chain counts
        ASSERT_EQ(back.MipmapCount(), 3);
        for (int level = 0; level < 3; ++level)
            EXPECT_EQ(back.MipLevel(level).Pixels(), withChain.MipLevel(level).Pixels()) << level;
        // Writing what was read must give the same bytes again, header included.
        EXPECT_EQ(back.GetImageData(), file);

        // Straight from the texture, in its own format.
        IMGNBL plain(source);
        IMGNBL again(plain.GetImageData(), false);
        EXPECT_EQ(again.GetTexture()->Format(), format);
        EXPECT_EQ(again.GetTexture()->Pixels(), source.Pixels());
    }
}

TEST(IMGNBLTest, AMipLevelIsTheAverageOfTheFourPixelsItCovers) {
    eng::Image grey(2, 2, eng::PixelFormat::Grey8);
    // The sum is 101, so the mean is 25.25 and the expected 25 would catch rounding up. Values
    // divisible by four would not show that.
    grey.Pixels() = {10, 20, 30, 41};
    IMGNBL texture(eng::ImageCodec::EncodePng(grey), true);
    ASSERT_EQ(texture.MipmapCount(), 2);
    // Decoded to RGBA: grey repeated, alpha 255.
    EXPECT_EQ(texture.MipLevel(1).Pixels(), (Bytes{25, 25, 25, 255}));
}

TEST(IMGNBLTest, TheDefaultTextureIsSixteenBySixteenRgbaWithoutMipmaps) {
    IMGNBL texture;
    EXPECT_EQ(texture.GetTexture()->Width(), 16);
    EXPECT_EQ(texture.GetTexture()->Height(), 16);
    EXPECT_EQ(texture.GetTexture()->Format(), eng::PixelFormat::Rgba32);
    EXPECT_EQ(texture.MipmapCount(), 1);
    Bytes png = texture.GetPNG();
    EXPECT_EQ(eng::ImageCodec::Sniff(png), eng::ImageFileType::Png);
    EXPECT_EQ(eng::ImageCodec::Sniff(texture.GetJPG()), eng::ImageFileType::Jpeg);
}

struct DamagedCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only characters that
    // are valid there.
    const char* name;
    Bytes file;
    std::string error;  // the whole line, or its start
};

class IMGNBLDamagedTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(IMGNBLDamagedTest, IsRefusedWithItsOwnLine) {
    const DamagedCase& c = GetParam();
    auto read = IMGNBL::GetTexture(c.file);
    EXPECT_FALSE(read.texture);
    // Comparing just the first part lets a case give only the start of a long message. The
    // expected text must not be empty, as that would match any error.
    EXPECT_EQ(read.error.substr(0, c.error.size()), c.error) << read.error;
    // The same bytes go in by both routes: GetTexture reports the failure in its result, while the
    // constructor throws.
    EXPECT_THROW(IMGNBL(c.file, false), IMGNBL::Error);
}

// Works on its own copy. The size must not exceed the current length, or resize would pad with
// zeros instead of cutting.
Bytes Truncated(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

// Each case should break one rule only. UnknownFormat carries 8 bytes, which would suit two bytes
// per pixel, and CutInTheHeader stops at 14, halfway through the height. ChainWithoutItsLevels
// holds just the 4x4 level, 16 * 3 = 48, where the chain needs (16 + 4 + 1) * 3 = 63.
INSTANTIATE_TEST_SUITE_P(
    Cases, IMGNBLDamagedTest,
    ::testing::Values(
        DamagedCase{"Empty", {}, IMGNBL::kNotNbl},
        DamagedCase{"WrongMagic", Bytes{'I', 'M', 'G', 'N', 'B', 'X', 1}, IMGNBL::kNotNbl},
        DamagedCase{"OnlyTheMagic", Bytes{'I', 'M', 'G', 'N', 'B', 'L'}, "[IMGNBL] The file ends before its format version"},
        DamagedCase{"Version2", Header(4, 2, 2, 1, 16, 2),
                    "[IMGNBL] The file is of format version 2, this handler reads version 1"},
        DamagedCase{"Version0", Header(4, 2, 2, 1, 16, 0),
                    "[IMGNBL] The file is of format version 0, this handler reads version 1"},
        DamagedCase{"CutInTheHeader", Truncated(Header(4, 2, 2, 1, 0), 14),
                    "[IMGNBL] The file ends inside its header (14 bytes, the header has 19)"},
        DamagedCase{"UnknownFormat", Header(2, 2, 2, 1, 8), "[IMGNBL] Unknown texture format 2"},
        DamagedCase{"NegativeFormat", Header(-1, 2, 2, 1, 8), "[IMGNBL] Unknown texture format -1"},
        DamagedCase{"NoLevels", Header(4, 2, 2, 0, 16), "[IMGNBL] A 2x2 texture cannot have 0 mip levels (1 to 2)"},
        DamagedCase{"NegativeLevels", Header(4, 2, 2, -5, 16), "[IMGNBL] A 2x2 texture cannot have -5 mip levels"},
        DamagedCase{"TooManyLevels", Header(4, 2, 2, 3, 20), "[IMGNBL] A 2x2 texture cannot have 3 mip levels (1 to 2)"},
        DamagedCase{"LevelsOfAnEmptyTexture", Header(4, 0, 8, 2, 0), "[IMGNBL] A 0x8 texture cannot have 2 mip levels"},
        DamagedCase{"OnePixelByteShort", Header(4, 2, 2, 1, 15),
                    "[IMGNBL] The pixel data is 15 bytes; a 2x2 texture of format 4 with 1 mip levels needs 16"},
        DamagedCase{"OnePixelByteOver", Header(4, 2, 2, 1, 17), "[IMGNBL] The pixel data is 17 bytes;"},
        DamagedCase{"ChainWithoutItsLevels", Header(3, 4, 4, 3, 48), "[IMGNBL] The pixel data is 48 bytes; a 4x4 texture of format 3 with 3 mip levels needs 63"},
        // A header claiming 65535 x 65535 RGBA with 15 levels, and no pixels: refused on the
        // length alone, without taking the 22 GB.
        DamagedCase{"HugeClaimNoData", Header(4, 65535, 65535, 16, 0), "[IMGNBL] The pixel data is 0 bytes;"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(IMGNBLTest, AnEmptyTextureIsAllowedWithoutPixels) {
    // With a height of 0 the pixel data is 0 bytes long, yet the level count must still be 1; the
    // width survives although there is nothing to draw.
    auto read = IMGNBL::GetTexture(Header(1, 7, 0, 1, 0));
    ASSERT_TRUE(read.texture) << read.error;
    EXPECT_EQ(read.texture->GetTexture()->Width(), 7);
    EXPECT_EQ(read.texture->GetTexture()->Height(), 0);
}

TEST(IMGNBLTest, AnythingElseIsDecodedAsAnOrdinaryPictureOrRefused) {
    eng::Image source = Pattern(4, 3, eng::PixelFormat::Rgb24);
    // JPEG is lossy, so only the format and width are checked, not the pixels.
    auto jpeg = IMGNBL::Read(eng::ImageCodec::EncodeJpeg(source, 95), false);
    ASSERT_TRUE(jpeg.texture) << jpeg.error;
    EXPECT_EQ(jpeg.texture->GetTexture()->Format(), eng::PixelFormat::Rgba32);
    EXPECT_EQ(jpeg.texture->GetTexture()->Width(), 4);

    Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    auto refused = IMGNBL::Read(text, true);
    EXPECT_FALSE(refused.texture);
    // The error is one fixed line for undecodable input; the specific reason goes into detail.
    EXPECT_EQ(refused.error, IMGNBL::kLoadError);
    EXPECT_FALSE(refused.detail.empty());
    // GetTexture reads only the raw file.
    EXPECT_EQ(IMGNBL::GetTexture(eng::ImageCodec::EncodePng(source)).error, IMGNBL::kNotNbl);
}

TEST(IMGNBLTest, ATextureTooWideForTheFileIsNotWritten) {
    // The header stores the width in 16 bits, at most 65535. Cut to fit, 70000 would read back as
    // 4464, so an empty result is expected instead.
    IMGNBL wide(eng::Image(70000, 1, eng::PixelFormat::Grey8));
    EXPECT_TRUE(wide.GetImageData().empty());
}

}  // namespace
