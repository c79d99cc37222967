#pragma once
// PNG and JPEG files to and from Image. Decoding checks the size in the file's header against
// limits before any pixel memory is taken, so a hostile or broken file costs at most the limits.
//
//     auto decoded = eng::ImageCodec::DecodeFile("code.jpg", eng::PixelFormat::Rgb24);
//     if (!decoded.image) std::puts(decoded.error.c_str());

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/image/Image.h"

namespace eng {

struct ImageLimits {
    int maxWidth = 20000;
    int maxHeight = 20000;
    long long maxPixels = 50'000'000;
    long long maxFileBytes = 256LL * 1024 * 1024;
};

struct DecodedImage {
    std::optional<Image> image;  // top row first, in the requested format
    std::string error;           // set when image is empty
};

enum class ImageFileType { Unknown, Png, Jpeg };

class ImageCodec {
public:
    // The type from the first bytes (signature), never from a file name.
    static ImageFileType Sniff(std::span<const uint8_t> bytes);
    // "image/png", "image/jpeg", or "application/octet-stream" for Unknown.
    static const char* MimeType(ImageFileType type);

    static DecodedImage Decode(std::span<const uint8_t> bytes, PixelFormat format, const ImageLimits& limits = {});
    static DecodedImage DecodeFile(const std::filesystem::path& path, PixelFormat format,
                                   const ImageLimits& limits = {});

    // Empty on failure. Grey, RGB and RGBA images are written as they are.
    static std::vector<uint8_t> EncodePng(const Image& image);
    // Empty on failure; RGBA loses its alpha. quality 1..100.
    static std::vector<uint8_t> EncodeJpeg(const Image& image, int quality = 90);
};

}  // namespace eng
