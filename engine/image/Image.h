#pragma once
// An owning block of 8-bit pixels, rows top to bottom unless the producer says otherwise (the
// tracker's readback is bottom row first). Rows are packed: the row stride is width * channels.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng {

enum class PixelFormat { Grey8 = 1, Rgb24 = 3, Rgba32 = 4 };

constexpr int ChannelCount(PixelFormat format) { return static_cast<int>(format); }

class Image {
public:
    Image() = default;
    // Zero-filled. Throws std::invalid_argument for a negative size or one that overflows.
    Image(int width, int height, PixelFormat format);

    int Width() const { return width; }
    int Height() const { return height; }
    PixelFormat Format() const { return format; }
    int Channels() const { return ChannelCount(format); }
    bool Empty() const { return pixels.empty(); }
    std::size_t RowBytes() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(Channels()); }

    uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * RowBytes(); }
    const uint8_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * RowBytes(); }
    std::vector<uint8_t>& Pixels() { return pixels; }
    const std::vector<uint8_t>& Pixels() const { return pixels; }

    // The same pixels in another format: grey from colour is the Rec. 601 luma the QR decoder uses,
    // alpha is dropped, grey to colour repeats the value, alpha becomes 255.
    Image Converted(PixelFormat target) const;
    // The rows in reverse order (top row first <-> bottom row first).
    void FlipRows();

private:
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Grey8;
    std::vector<uint8_t> pixels;
};

}  // namespace eng
