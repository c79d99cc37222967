#pragma once
// Engine pictures to Cairo surfaces and back, for the renderers that draw with Cairo.

#include "engine/image/Image.h"
#include "engine/math/Color.h"

typedef struct _cairo_surface cairo_surface_t;

namespace eng {

class CairoImage {
public:
    // A picture as Cairo's premultiplied native-endian ARGB32, each pixel's colour multiplied by
    // `tint`. The caller destroys the surface (check its status: a huge picture fails).
    static cairo_surface_t* ToSurface(const Image& picture, Color tint = Color::White);
    // An image surface's pixels as RGB, the alpha left out.
    static Image ToRgb(cairo_surface_t* surface);
};

}  // namespace eng
