#pragma once
// A non-owning view of 8-bit luminance with strides, so that one channel of an interleaved image,
// or an image stored bottom row first, is read in place: the red channel of an RGB frame stored
// bottom row first, seen top row first, is
//     GreyView{rgb + (height - 1) * width * 3, width, height, -width * 3, 3}.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace eng {

struct GreyView {
    const uint8_t* data = nullptr;  // pixel (0, 0)
    int width = 0;
    int height = 0;
    std::ptrdiff_t rowStride = 0;  // bytes from one row to the next, may be negative
    int pixelStride = 1;           // bytes from one pixel to the next

    static GreyView Packed(const uint8_t* grey, int width, int height) { return {grey, width, height, width, 1}; }

    const uint8_t* Row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * rowStride; }
    uint8_t At(int x, int y) const { return Row(y)[static_cast<std::ptrdiff_t>(x) * pixelStride]; }
    bool Empty() const { return data == nullptr || width <= 0 || height <= 0; }

    // Throws std::invalid_argument for a null view, a size below 1 or a stride below one pixel.
    void Validate() const {
        if (data == nullptr) throw std::invalid_argument("GreyView: no pixels");
        if (width <= 0 || height <= 0) throw std::invalid_argument("GreyView: empty size");
        if (pixelStride <= 0) throw std::invalid_argument("GreyView: bad pixel stride");
        const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width - 1) * pixelStride + 1;
        if ((rowStride < 0 ? -rowStride : rowStride) < rowBytes && height > 1)
            throw std::invalid_argument("GreyView: rows overlap");
    }
};

}  // namespace eng
