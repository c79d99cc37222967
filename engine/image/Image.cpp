/*
 * Allocates, converts and flips images whose rows lie packed one after another, which lets
 * Converted run over all the pixels in a single loop without regard to rows.
 */
#include "engine/image/Image.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace eng {

Image::Image(int widthIn, int heightIn, PixelFormat formatIn) : width(widthIn), height(heightIn), format(formatIn) {
    // Checked before the casts below, which would turn a negative side into a huge positive one.
    if (width < 0 || height < 0) throw std::invalid_argument("Image: negative size");
    // Two int sides and at most 4 channels stay below 2^64, so the product cannot wrap before it
    // is compared.
    const auto bytes = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) *
                       static_cast<unsigned long long>(ChannelCount(format));
    if (bytes > std::numeric_limits<std::size_t>::max() / 2) throw std::invalid_argument("Image: size overflows");
    pixels.assign(static_cast<std::size_t>(bytes), 0);
}

namespace {

// The weights add up to 1024, so the shift by 10 divides by their sum and 0x200 rounds to nearest.
// White stays white: (255 * 1024 + 512) >> 10 = 255.
uint8_t Luma(unsigned r, unsigned g, unsigned b) { return static_cast<uint8_t>((306 * r + 601 * g + 117 * b + 0x200) >> 10); }

}  // namespace

Image Image::Converted(PixelFormat target) const {
    if (target == format) return *this;
    Image out(width, height, target);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const int inChannels = Channels();
    const int outChannels = out.Channels();
    const uint8_t* in = pixels.data();
    uint8_t* o = out.pixels.data();
    for (std::size_t i = 0; i < count; ++i, in += inChannels, o += outChannels) {
        // Equal formats have returned already, so the source is a colour format here and in[2]
        // exists.
        if (target == PixelFormat::Grey8) {
            o[0] = Luma(in[0], in[1], in[2]);
            continue;
        }
        if (format == PixelFormat::Grey8) {
            o[0] = o[1] = o[2] = in[0];
        } else {
            o[0] = in[0];
            o[1] = in[1];
            o[2] = in[2];
        }
        if (outChannels == 4) o[3] = 255;
    }
    return out;
}

void Image::FlipRows() {
    const std::size_t rowBytes = RowBytes();
    // The middle row of an odd height stays where it is, and with height 0 the loop does not run.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(Row(top), Row(top) + rowBytes, Row(bottom));
}

}  // namespace eng
