#pragma once
// The kit's raw texture container and its file, "IMGNBL" (numbers little-endian):
//
//   offset  size  field
//   0       6     magic, the ASCII text "IMGNBL"
//   6       1     format version, 1
//   7       4     texture format code, signed 32-bit (below)
//   11      2     width in pixels, unsigned 16-bit
//   13      2     height in pixels, unsigned 16-bit
//   15      4     mip level count, signed 32-bit (1: no mip chain)
//   19      rest  the pixels of every level, level 0 first, each level's rows top to bottom,
//                 packed (row bytes = width * bytes per pixel); level i is max(1, w >> i) by
//                 max(1, h >> i)
//
// Texture format codes (the engine's pixel formats): 1 one 8-bit grey channel, 3 RGB 8-bit,
// 4 RGBA 8-bit. Any other code is refused.
//
// Reading checks every length against the data before it takes memory: the file must hold exactly
// the pixels its header names, the level count must fit the size, and a file is at most
// kMaxFileBytes. A zero-sized texture (0 pixels of data) is allowed. The container can also be
// made from an ordinary picture (PNG or JPEG, decoded to RGBA with the engine's limits), with a
// mip chain of 2 x 2 averages when asked for.
//
//   auto read = IMGNBL::Read(bytes, /*useMipMaps=*/false);
//   if (!read.texture) eng::Log::Error(read.error);

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/image/Image.h"

struct IMGNBLResult;

class IMGNBL {
public:
    static constexpr char FORMAT_HEADER[] = "IMGNBL";
    static constexpr std::size_t kMagicBytes = 6;
    static constexpr std::uint8_t FORMAT_VERSION = 1;
    static constexpr std::size_t kHeaderBytes = 19;
    static constexpr std::size_t kMaxFileBytes = 256u * 1024u * 1024u;

    static constexpr const char* kNotNbl =
        "[IMGNBL] You're trying to get texture form the file which is not in NBL texture format";
    static constexpr const char* kLoadError = "[IMGNBL] Error loading image";

    using Result = IMGNBLResult;

    // Thrown by the constructor that reads data, with the error line as its message.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // A 16 x 16 RGBA texture of zeros, without mipmaps.
    IMGNBL();
    // A copy of `texture` (no mip chain).
    explicit IMGNBL(const eng::Image& texture);
    // An IMGNBL file, or an ordinary picture (with a mip chain when `useMipMaps`); throws Error.
    IMGNBL(std::span<const std::uint8_t> imageData, bool useMipMaps);

    // Either kind of data, as the constructor, without throwing.
    static Result Read(std::span<const std::uint8_t> imageData, bool useMipMaps);
    // An IMGNBL file only.
    static Result GetTexture(std::span<const std::uint8_t> imageData);
    static bool IsInNBLFormat(std::span<const std::uint8_t> data);

    // The held texture (level 0).
    const std::shared_ptr<const eng::Image>& GetTexture() const { return image; }
    int MipmapCount() const { return 1 + static_cast<int>(mipmaps.size()); }
    // Level 0 is the texture itself.
    const eng::Image& MipLevel(int level) const;

    // The IMGNBL file of this texture, mip chain included; empty (with an error line) for a side
    // over 65535.
    std::vector<std::uint8_t> GetImageData() const;
    static std::vector<std::uint8_t> GetImageData(const eng::Image& texture);
    // Level 0 as a PNG or JPEG file (empty on failure).
    std::vector<std::uint8_t> GetPNG() const;
    std::vector<std::uint8_t> GetJPG(int quality = 90) const;

    // The format code of a pixel format, and back (nullopt for an unknown code).
    static std::int32_t FormatCode(eng::PixelFormat format);
    static std::optional<eng::PixelFormat> FormatOf(std::int32_t code);
    // How many levels a full chain of a w x h texture has.
    static int FullChainLength(int width, int height);

private:
    void BuildMipChain();

    std::shared_ptr<const eng::Image> image;
    std::vector<eng::Image> mipmaps;  // levels 1 and up
};

// What reading gave: a container, or the error line (and for a picture that did not decode, the
// decoder's reason in `detail`).
struct IMGNBLResult {
    std::optional<IMGNBL> texture;
    std::string error;
    std::string detail;
};
