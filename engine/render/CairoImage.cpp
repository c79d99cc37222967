/*
 * Copies pixels between engine images and Cairo's 32-bit surfaces, row by row because the two
 * sides can have different strides. Going to Cairo, the colour is tinted and then multiplied by
 * alpha; coming back, the colour bytes are taken as stored. Flushing before and marking dirty
 * after direct access keeps Cairo's view of the pixels in step.
 */
#include "engine/render/CairoImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace eng {

namespace {
std::uint32_t CairoByte(float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }
}  // namespace

cairo_surface_t* CairoImage::ToSurface(const Image& picture, Color tint) {
    // `rgba` owns the converted copy and must outlive `source`, which refers either to it or to
    // the picture itself.
    Image rgba = picture.Format() == PixelFormat::Rgba32 ? Image() : picture.Converted(PixelFormat::Rgba32);
    const Image& source = rgba.Empty() ? picture : rgba;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, source.Width(), source.Height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const std::uint32_t tr = CairoByte(tint.r), tg = CairoByte(tint.g), tb = CairoByte(tint.b);
    for (int y = 0; y < source.Height(); ++y) {
        const std::uint8_t* in = source.Row(y);
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < source.Width(); ++x, in += 4) {
            const std::uint32_t a = in[3];
            // Adding 127 rounds the tint product, while the alpha step truncates: value 200, tint
            // 128 and alpha 128 give 100, then 50. The result cannot exceed alpha, as
            // premultiplied pixels require.
            const std::uint32_t r = (in[0] * tr + 127) / 255 * a / 255;
            const std::uint32_t g = (in[1] * tg + 127) / 255 * a / 255;
            const std::uint32_t b = (in[2] * tb + 127) / 255 * a / 255;
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

Image CairoImage::ToRgb(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    Image out(w, h, PixelFormat::Rgb24);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint8_t* o = out.Row(y);
        for (int x = 0; x < w; ++x, o += 3) {
            // Reading whole words keeps the shifts right on either byte order. The surface must
            // have 32-bit pixels with red in bits 16 to 23.
            const std::uint32_t p = in[x];
            // Premultiplied colour is not divided by alpha, so half-transparent white comes out as
            // mid grey, as if drawn over black.
            o[0] = static_cast<std::uint8_t>(p >> 16);
            o[1] = static_cast<std::uint8_t>(p >> 8);
            o[2] = static_cast<std::uint8_t>(p);
        }
    }
    return out;
}

}  // namespace eng
