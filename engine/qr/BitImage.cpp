/*
 * Creates the pixel buffer and provides the bounds-checked ways to read and write single pixels.
 */
#include "engine/qr/BitImage.h"

#include <stdexcept>
#include <string>

namespace eng {

BitImage::BitImage(int widthIn, int heightIn) : width(widthIn), height(heightIn) {
    // Checked before the casts below, which would turn a negative side into a huge size.
    if (width < 0 || height < 0) throw std::invalid_argument("BitImage: negative size");
    bits.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
}

bool BitImage::At(int x, int y) const {
    if (!Contains(x, y))
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the " +
                                std::to_string(width) + " x " + std::to_string(height) + " image");
    return Black(x, y);
}

void BitImage::Set(int x, int y, bool black) {
    // Row() does no checking, so a bad position has to be stopped here.
    if (!Contains(x, y)) throw std::out_of_range("BitImage::Set outside the image");
    Row(y)[x] = black ? 0 : 255;
}

}  // namespace eng
