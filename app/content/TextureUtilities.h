#pragma once
// Two helpers for textures held as pixels: the centred part of a picture (Crop) and a bilinear
// change of size in place (Resize). Every pixel format of eng::Image works, channels blended each
// on its own, alpha included.
//
// Sizes are checked before memory is taken: a crop larger than its source, a size below 1 or one
// over kMaxSide is refused with the reason and leaves the source as it was. Each call works on
// buffers of its own, so any number of resizes may run at once (on different pictures).
//
//   std::string error;
//   auto part = TextureUtilities::Crop(picture, 64, 64, error);
//   if (!part) eng::Log::Error(error);
//   if (!TextureUtilities::Resize(picture, 350, 200, error)) eng::Log::Error(error);

#include <optional>
#include <string>

#include "engine/image/Image.h"

class TextureUtilities {
public:
    static constexpr int kMaxSide = 8192;

    // A new texture of `width` x `heigth` holding the centred part of `tex`: its left edge at
    // floor(W / 2 - width / 2) in real numbers (so a source of 4 and a crop of 3 start at 0), its
    // top edge likewise. Nothing, with `error`, for an empty source or a size outside 1 .. the
    // source's. The source is kept; a caller that no longer needs it lets it go.
    static std::optional<eng::Image> Crop(const eng::Image& tex, int width, int heigth, std::string& error);

    // Scales `tex` to `newWidth` x `newHeight` by bilinear blending. With source size W x H the
    // steps through the source are (W - 1) / newWidth and (H - 1) / newHeight: target pixel (x, y)
    // blends the four source pixels from (floor(x * step), floor(y * step)) by the fractions. A
    // source one pixel wide or high repeats its edge instead of reading past it. False, with
    // `error` and `tex` unchanged, for an empty source or a size outside 1 .. kMaxSide.
    static bool Resize(eng::Image& tex, int newWidth, int newHeight, std::string& error);
};
