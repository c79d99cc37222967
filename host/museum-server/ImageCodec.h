#pragma once
// Pictures of the "/download/image/" route: PNG and JPEG decoding with size limits, resampling
// to a requested size, and encoding back to the picture's own format.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace museum {

struct PixelImage {
    int width = 0;
    int height = 0;
    int channels = 0;  // 3 (RGB) or 4 (RGBA)
    std::vector<std::uint8_t> pixels;  // rows top to bottom, tightly packed
};

class ImageCodec {
public:
    enum class Format { Unknown, Png, Jpeg };

    static constexpr int kMaxDecodeSide = 8192;
    static constexpr int kMaxOutputSide = 4096;

    // By the file's first bytes, never by its name.
    static Format Detect(std::string_view bytes);
    static const char* MimeType(Format format);

    // Fails (with `error`) on damaged data and on pictures wider or higher than kMaxDecodeSide.
    static std::optional<PixelImage> Decode(std::string_view bytes, std::string& error);
    static std::optional<std::string> Encode(const PixelImage& image, Format format, std::string& error);

    // Separable resampling: area averaging when shrinking, so that every source pixel
    // contributes (no aliasing when a large picture becomes a thumbnail), bilinear when enlarging.
    static PixelImage Resize(const PixelImage& source, int width, int height);

    // The output size for a request: both given -> exactly that; one given -> the other in
    // proportion (rounded, at least 1); none -> the stored size. Nothing when the proportional
    // side would exceed kMaxOutputSide.
    static std::optional<std::pair<int, int>> TargetSize(int sourceWidth, int sourceHeight,
                                                         std::optional<int> width, std::optional<int> height);
};

}  // namespace museum
