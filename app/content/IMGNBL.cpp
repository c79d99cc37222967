/*
 * Turns texture bytes into an in-memory container and back. Read looks at the magic: matching data
 * goes to GetTexture, which checks the header field by field before any pixel memory is taken, and
 * other data goes to the engine's picture decoder, optionally followed by BuildMipChain. Level 0
 * sits in a shared const image and the smaller levels in a vector, so level i is at index i - 1.
 * GetImageData writes the same layout that GetTexture reads, so a change to one must be matched in
 * the other.
 */
#include "app/content/IMGNBL.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <fmt/core.h>

#include "engine/core/Log.h"
#include "engine/image/ImageCodec.h"

namespace {

struct NblLevelSize {
    int width;
    int height;
};

// Sides are halved with rounding down and kept at 1 or more: 5 x 2 at level 2 gives 5 >> 2 = 1 and
// 2 >> 2 = 0, raised to 1. Level 0 is returned as it is, because raising it would turn a
// zero-sized texture into one with pixels.
NblLevelSize NblLevel(int width, int height, int level) {
    if (level == 0) return {width, height};
    return {std::max(1, width >> level), std::max(1, height >> level)};
}

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters: 0x34
// 0x12 reads as 0x1234. The caller must have checked that two bytes are there.
std::uint16_t NblReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::int32_t NblReadI32(const std::uint8_t* p) {
    // Assembled unsigned so that the top byte is not shifted into a sign bit. Four 0xff bytes
    // become -1 after the cast, which the checks in GetTexture then refuse.
    std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}

// Low byte first, the inverse of NblReadU16: 300 is written as 44, 1.
void NblWriteU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void NblWriteI32(std::vector<std::uint8_t>& out, std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}

// The next level of a chain: each pixel the average of the (up to) 2 x 2 pixels it covers.
eng::Image NblHalve(const eng::Image& source, int width, int height) {
    eng::Image out(width, height, source.Format());
    const int channels = source.Channels();
    for (int y = 0; y < height; ++y) {
        // The clamp matters for a source side of 1, where both samples fall on the same row or
        // column. With an odd side of 5 the target has 2 pixels, which cover 0 to 3; the last one
        // is not sampled.
        int y0 = std::min(2 * y, source.Height() - 1), y1 = std::min(2 * y + 1, source.Height() - 1);
        for (int x = 0; x < width; ++x) {
            int x0 = std::min(2 * x, source.Width() - 1), x1 = std::min(2 * x + 1, source.Width() - 1);
            for (int c = 0; c < channels; ++c) {
                int sum = source.Row(y0)[x0 * channels + c] + source.Row(y0)[x1 * channels + c] +
                          source.Row(y1)[x0 * channels + c] + source.Row(y1)[x1 * channels + c];
                // Adding 2 rounds to the nearest value instead of down: 10, 11, 11, 11 sum to 43,
                // and 45 / 4 gives 11.
                out.Row(y)[x * channels + c] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
    return out;
}

}  // namespace

IMGNBL::IMGNBL() : image(std::make_shared<const eng::Image>(16, 16, eng::PixelFormat::Rgba32)) {}

IMGNBL::IMGNBL(const eng::Image& texture) : image(std::make_shared<const eng::Image>(texture)) {}

IMGNBL::IMGNBL(std::span<const std::uint8_t> imageData, bool useMipMaps) {
    Result read = Read(imageData, useMipMaps);
    // The constructor has no return value for a failure, so the error line and the decoder's
    // reason, if there is one, are joined with ": " into the exception's message.
    if (!read.texture) throw Error(read.detail.empty() ? read.error : read.error + ": " + read.detail);
    *this = std::move(*read.texture);
}

bool IMGNBL::IsInNBLFormat(std::span<const std::uint8_t> data) {
    // The size is tested first so that memcmp cannot read past short data. Only the six letters
    // are compared, not the terminating zero of FORMAT_HEADER.
    return data.size() >= kMagicBytes && std::memcmp(data.data(), FORMAT_HEADER, kMagicBytes) == 0;
}

// The enum's numeric values are what goes into the file, so they must stay equal to the codes that
// FormatOf accepts.
std::int32_t IMGNBL::FormatCode(eng::PixelFormat format) { return static_cast<std::int32_t>(format); }

std::optional<eng::PixelFormat> IMGNBL::FormatOf(std::int32_t code) {
    switch (code) {
    case 1: return eng::PixelFormat::Grey8;
    case 3: return eng::PixelFormat::Rgb24;
    case 4: return eng::PixelFormat::Rgba32;
    default: return std::nullopt;
    }
}

// Counts halvings of the longer side down to 1: 5 x 2 goes 5, 2, 1 and has 3 levels. A zero side
// gives 1, so an empty texture can only have level 0.
int IMGNBL::FullChainLength(int width, int height) {
    if (width <= 0 || height <= 0) return 1;
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side >>= 1) ++levels;
    return levels;
}

IMGNBL::Result IMGNBL::Read(std::span<const std::uint8_t> imageData, bool useMipMaps) {
    // useMipMaps has no effect on this branch: the file brings its own chain, or none.
    if (IsInNBLFormat(imageData)) return GetTexture(imageData);
    eng::ImageLimits limits;
    limits.maxFileBytes = static_cast<long long>(kMaxFileBytes);
    eng::DecodedImage decoded = eng::ImageCodec::Decode(imageData, eng::PixelFormat::Rgba32, limits);
    Result result;
    if (!decoded.image) {
        result.error = kLoadError;
        result.detail = decoded.error;
        return result;
    }
    IMGNBL texture(*decoded.image);
    if (useMipMaps) texture.BuildMipChain();
    result.texture = std::move(texture);
    return result;
}

// The order of the checks matters: each one makes the reads after it valid, and the level count is
// bounded before the loop that sums the sizes.
IMGNBL::Result IMGNBL::GetTexture(std::span<const std::uint8_t> data) {
    Result result;
    if (!IsInNBLFormat(data)) {
        result.error = kNotNbl;
        return result;
    }
    if (data.size() > kMaxFileBytes) {
        result.error = fmt::format("[IMGNBL] The file is {} bytes, more than the {} a texture file may have",
                                   data.size(), kMaxFileBytes);
        return result;
    }
    if (data.size() < kMagicBytes + 1) {
        result.error = "[IMGNBL] The file ends before its format version";
        return result;
    }
    // The version is judged before the header's full length, so a short file of another version is
    // reported for its version and not for its size.
    const std::uint8_t version = data[kMagicBytes];
    if (version != FORMAT_VERSION) {
        result.error = fmt::format("[IMGNBL] The file is of format version {}, this handler reads version {}",
                                   static_cast<int>(version), static_cast<int>(FORMAT_VERSION));
        return result;
    }
    if (data.size() < kHeaderBytes) {
        result.error = fmt::format("[IMGNBL] The file ends inside its header ({} bytes, the header has {})",
                                   data.size(), kHeaderBytes);
        return result;
    }
    const std::int32_t code = NblReadI32(data.data() + 7);
    const int width = NblReadU16(data.data() + 11);
    const int height = NblReadU16(data.data() + 13);
    const std::int32_t levels = NblReadI32(data.data() + 15);
    const auto format = FormatOf(code);
    if (!format) {
        result.error = fmt::format("[IMGNBL] Unknown texture format {} (known: 1 grey, 3 RGB, 4 RGBA)", code);
        return result;
    }
    const int maxLevels = FullChainLength(width, height);
    if (levels < 1 || levels > maxLevels) {
        result.error = fmt::format("[IMGNBL] A {}x{} texture cannot have {} mip levels (1 to {})", width, height,
                                   levels, maxLevels);
        return result;
    }
    // At most 15 levels of at most 65535 x 65535 x 4 bytes: no overflow in 64 bits.
    const std::size_t pixelBytes = static_cast<std::size_t>(eng::ChannelCount(*format));
    // Example: 4 x 2 RGBA with 3 levels needs 32 + 8 + 4 = 44 bytes, so the whole file must be 63
    // bytes long.
    std::size_t expected = 0;
    for (int level = 0; level < levels; ++level) {
        NblLevelSize size = NblLevel(width, height, level);
        expected += static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * pixelBytes;
    }
    const std::size_t present = data.size() - kHeaderBytes;
    // Both missing and surplus bytes are refused. The copies below have no bounds check of their
    // own and rely on this equality.
    if (present != expected) {
        result.error = fmt::format(
            "[IMGNBL] The pixel data is {} bytes; a {}x{} texture of format {} with {} mip levels needs {}", present,
            width, height, code, levels, expected);
        return result;
    }

    const std::uint8_t* at = data.data() + kHeaderBytes;
    // Each call copies one level and moves the read position past it, so the levels must be taken
    // once each and in ascending order.
    auto take = [&](int level) {
        NblLevelSize size = NblLevel(width, height, level);
        eng::Image pixels(size.width, size.height, *format);
        const std::size_t bytes = pixels.Pixels().size();
        if (bytes > 0) std::memcpy(pixels.Pixels().data(), at, bytes);
        at += bytes;
        return pixels;
    };
    IMGNBL texture(take(0));
    for (int level = 1; level < levels; ++level) texture.mipmaps.push_back(take(level));
    result.texture = std::move(texture);
    return result;
}

const eng::Image& IMGNBL::MipLevel(int level) const {
    if (level == 0) return *image;
    if (level < 0 || level >= MipmapCount())
        throw std::out_of_range(fmt::format("mip level {} of a texture with {}", level, MipmapCount()));
    return mipmaps[static_cast<std::size_t>(level - 1)];
}

void IMGNBL::BuildMipChain() {
    mipmaps.clear();
    const int levels = FullChainLength(image->Width(), image->Height());
    const eng::Image* previous = image.get();
    for (int level = 1; level < levels; ++level) {
        // Sizing from level 0 agrees with halving the previous level, since shifting by 1 twice
        // equals shifting by 2.
        NblLevelSize size = NblLevel(image->Width(), image->Height(), level);
        mipmaps.push_back(NblHalve(*previous, size.width, size.height));
        // push_back may move the earlier images, so the pointer is taken again after each one. The
        // old pointer was last used while building the argument, before the vector could grow.
        previous = &mipmaps.back();
    }
}

std::vector<std::uint8_t> IMGNBL::GetImageData() const {
    const eng::Image& level0 = *image;
    // Without this the 16-bit casts below would wrap, and a width of 65536 would be written as 0.
    if (level0.Width() > 0xffff || level0.Height() > 0xffff) {
        eng::Log::Error("[IMGNBL] A {}x{} texture does not fit the file (sides of at most 65535)", level0.Width(),
                        level0.Height());
        return {};
    }
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderBytes);
    for (std::size_t i = 0; i < kMagicBytes; ++i) out.push_back(static_cast<std::uint8_t>(FORMAT_HEADER[i]));
    out.push_back(FORMAT_VERSION);
    NblWriteI32(out, FormatCode(level0.Format()));
    NblWriteU16(out, static_cast<std::uint16_t>(level0.Width()));
    NblWriteU16(out, static_cast<std::uint16_t>(level0.Height()));
    NblWriteI32(out, MipmapCount());
    std::size_t total = kHeaderBytes + level0.Pixels().size();
    for (auto& m : mipmaps) total += m.Pixels().size();
    // resize keeps the header bytes already written and makes room for every level at once; append
    // then fills the space from offset 19 on.
    out.resize(total);
    std::size_t at = kHeaderBytes;
    auto append = [&](const eng::Image& level) {
        if (level.Pixels().empty()) return;
        std::memcpy(out.data() + at, level.Pixels().data(), level.Pixels().size());
        at += level.Pixels().size();
    };
    append(level0);
    for (auto& m : mipmaps) append(m);
    return out;
}

// The temporary container has no mip chain, so the file always holds a single level.
std::vector<std::uint8_t> IMGNBL::GetImageData(const eng::Image& texture) { return IMGNBL(texture).GetImageData(); }

std::vector<std::uint8_t> IMGNBL::GetPNG() const { return eng::ImageCodec::EncodePng(*image); }

std::vector<std::uint8_t> IMGNBL::GetJPG(int quality) const { return eng::ImageCodec::EncodeJpeg(*image, quality); }
