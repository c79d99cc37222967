#pragma once
// A binarized image: one byte per pixel, 0 for black and 255 for white, rows top to bottom, so that
// the QR decoder reads it as a picture as it is.
// At() checks its coordinates and throws std::out_of_range, for walks over positions that come
// from outside measurements; Black() does not, for loops that stay inside by construction.

#include <cstdint>
#include <vector>

namespace eng {

class BitImage {
public:
    BitImage() = default;
    BitImage(int width, int height);  // all white

    int Width() const { return width; }
    int Height() const { return height; }
    bool Empty() const { return bits.empty(); }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    bool Black(int x, int y) const { return bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] == 0; }
    bool At(int x, int y) const;
    void Set(int x, int y, bool black);

    uint8_t* Row(int y) { return bits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    const uint8_t* Row(int y) const { return bits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    const std::vector<uint8_t>& Bits() const { return bits; }

private:
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;
};

}  // namespace eng
