/*
 * Both operations check the source and the requested size first, then fill a separate output image
 * row by row: Crop copies bytes, while Resize blends each channel from four neighbouring source
 * pixels. Resize moves its output over the caller's image only after the last pixel is written, so
 * no refusal can leave a half-scaled picture.
 */
#include "app/content/TextureUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <fmt/core.h>

namespace {

// The upper bound is inclusive: a side of 8192 passes and 8193 is refused.
bool TextureSizeOk(int width, int height, std::string& error) {
    if (width < 1 || height < 1 || width > TextureUtilities::kMaxSide || height > TextureUtilities::kMaxSide) {
        error = fmt::format("the size {} x {} is outside 1 .. {} a side", width, height, TextureUtilities::kMaxSide);
        return false;
    }
    return true;
}

}  // namespace

std::optional<eng::Image> TextureUtilities::Crop(const eng::Image& tex, int width, int heigth, std::string& error) {
    if (tex.Empty()) {
        error = "cannot crop an empty texture";
        return std::nullopt;
    }
    if (!TextureSizeOk(width, heigth, error)) return std::nullopt;
    // Once both sides fit the source, left and top below cannot be negative and the copied rows
    // stay inside it.
    if (width > tex.Width() || heigth > tex.Height()) {
        error = fmt::format("a crop of {} x {} does not fit in a texture of {} x {}", width, heigth, tex.Width(),
                            tex.Height());
        return std::nullopt;
    }
    // Half the source minus half the crop, in real numbers: integer halves would shift an odd
    // crop of an even source by one pixel.
    const int left = static_cast<int>(std::floor(tex.Width() / 2.0 - width / 2.0));
    // For a source 5 high and a crop of 2 this is floor(2.5 - 1) = 1, leaving one row above the
    // crop and two below.
    const int top = static_cast<int>(std::floor(tex.Height() / 2.0 - heigth / 2.0));
    eng::Image out(width, heigth, tex.Format());
    const std::size_t channels = static_cast<std::size_t>(tex.Channels());
    for (int y = 0; y < heigth; ++y)
        std::memcpy(out.Row(y), tex.Row(top + y) + static_cast<std::size_t>(left) * channels, out.RowBytes());
    return out;
}

bool TextureUtilities::Resize(eng::Image& tex, int newWidth, int newHeight, std::string& error) {
    if (tex.Empty()) {
        error = "cannot resize an empty texture";
        return false;
    }
    if (!TextureSizeOk(newWidth, newHeight, error)) return false;
    const int w = tex.Width();
    const int h = tex.Height();
    const int channels = tex.Channels();
    // Dividing by the new size keeps every position below w - 1 when w is over 1. From 4 wide to 2
    // the step is 1.5, so x = 1 lands halfway between source pixels 1 and 2. The cast prevents an
    // integer division that would drop the fraction.
    const double ratioX = static_cast<double>(w - 1) / newWidth;
    const double ratioY = static_cast<double>(h - 1) / newHeight;
    eng::Image out(newWidth, newHeight, tex.Format());
    for (int y = 0; y < newHeight; ++y) {
        const double fyAt = y * ratioY;
        const int sy = static_cast<int>(std::floor(fyAt));
        const double fy = fyAt - sy;
        // A source one row high has no row below: its edge stands in for it.
        const int sy1 = std::min(sy + 1, h - 1);
        const std::uint8_t* row0 = tex.Row(sy);
        const std::uint8_t* row1 = tex.Row(sy1);
        std::uint8_t* target = out.Row(y);
        for (int x = 0; x < newWidth; ++x) {
            const double fxAt = x * ratioX;
            const int sx = static_cast<int>(std::floor(fxAt));
            const double fx = fxAt - sx;
            const int sx1 = std::min(sx + 1, w - 1);
            for (int c = 0; c < channels; ++c) {
                // Blends across both rows first, then down between them. With 10 and 30 above, 50
                // and 70 below, fx 0.5 and fy 0.25, top is 20, bottom is 60 and the value is 30.
                const double top = row0[sx * channels + c] + (row0[sx1 * channels + c] - row0[sx * channels + c]) * fx;
                const double bottom =
                    row1[sx * channels + c] + (row1[sx1 * channels + c] - row1[sx * channels + c]) * fx;
                const double value = top + (bottom - top) * fy;
                // A blend of bytes stays within them; rounding as a byte colour is stored.
                target[x * channels + c] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
            }
        }
    }
    tex = std::move(out);
    return true;
}
