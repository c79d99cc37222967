/*
 * Derives a picture's printed height from its width and pixel aspect, and gives a job handle
 * without state an empty detail.
 */
#include "engine/xr/ReferenceImageLibrary.h"

namespace eng {

Vector2 ReferenceImage::SizeMetres() const {
    if (!widthMetres || pixelWidth <= 0) return {0, 0};
    float w = *widthMetres;
    return {w, w * static_cast<float>(pixelHeight) / static_cast<float>(pixelWidth)};
}

const std::string& AddReferenceImageJob::Detail() const {
    static const std::string none;
    return state ? state->detail : none;
}

}  // namespace eng
