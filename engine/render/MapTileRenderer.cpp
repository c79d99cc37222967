/*
 * Paints a range of map tiles as the camera sees them into an RGB image, using cairo. Each tile is
 * projected to a pixel rectangle and filled with its own picture, else with the matching part of
 * the nearest ancestor the source has, else with a light grid. The outcome counts which of the
 * three each visible tile got.
 */
#include "engine/render/MapTileRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/render/CairoImage.h"

namespace eng {

namespace {
// The light grid of tiles that have not arrived.
constexpr double kTileGridBackground = 0.93;
constexpr double kTileGridLine = 0.82;
constexpr int kTileGridCells = 4;

struct TilePixelRect {
    double x0, y0, x1, y1;
    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
};
}  // namespace

Image MapTileRenderer::Draw(const MapView& view, const Camera& camera, const TileRange& range,
                            const TileSource& source, int width, int height, int parentLevels, Outcome* outcome) {
    // At least one pixel each way, so that cairo gets a surface with an area.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width, 1), std::max(height, 1));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, kTileGridBackground, kTileGridBackground, kTileGridBackground);
    cairo_paint(cr);

    // Scales from the camera's screen to the output, which may differ in size: an output 540 wide
    // for a 1080 wide screen gives 0.5.
    const double sx = double(width) / std::max(camera.PixelWidth(), 1);
    const double sy = double(height) / std::max(camera.PixelHeight(), 1);
    // A tile's rectangle in output pixels (row 0 at the top): the camera looks straight down, so
    // the two corners are enough.
    auto pixels = [&](const TileId& tile) {
        auto corner = [&](int x, int y) {
            // The north-west corner of the tile at (x, y) is this tile's corner (x, y may be one past the edge).
            TileId at{tile.z, x, y};
            const MapPoint point = view.GeoToMap(at.NorthWest());
            const Vector3 screen = camera.WorldToScreenPoint({float(point.x), 0, float(point.z)});
            // Screen y counts from the bottom and image rows from the top, hence the flip.
            return std::pair{screen.x * sx, height - screen.y * sy};
        };
        auto [ax, ay] = corner(tile.x, tile.y);
        // The north-west corner of the diagonal neighbour is this tile's south-east corner. The
        // min and max below sort the two, whichever way round they land on the screen.
        auto [bx, by] = corner(tile.x + 1, tile.y + 1);
        // Whole pixels: neighbours then meet on one edge instead of blending two half-covered ones
        // into a seam.
        return TilePixelRect{std::round(std::min(ax, bx)), std::round(std::min(ay, by)), std::round(std::max(ax, bx)),
                             std::round(std::max(ay, by))};
    };
    auto paint = [&](const Image& picture, const TilePixelRect& rect) {
        cairo_surface_t* tile = CairoImage::ToSurface(picture);
        // An empty picture is skipped, as the scale below divides by its size.
        if (cairo_surface_status(tile) == CAIRO_STATUS_SUCCESS && picture.Width() > 0 && picture.Height() > 0) {
            cairo_save(cr);
            cairo_translate(cr, rect.x0, rect.y0);
            cairo_scale(cr, rect.Width() / picture.Width(), rect.Height() / picture.Height());
            cairo_set_source_surface(cr, tile, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            // Without padding, bilinear sampling at the picture's rim would blend in transparent
            // pixels and leave faint seams between tiles.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_rectangle(cr, 0, 0, picture.Width(), picture.Height());
            cairo_fill(cr);
            cairo_restore(cr);
        }
        cairo_surface_destroy(tile);
    };

    Outcome counted;
    for (const TileId& tile : range.Tiles()) {
        const TilePixelRect rect = pixels(tile);
        // Tiles wholly outside the output are neither requested from the source nor counted.
        if (rect.x1 < 0 || rect.y1 < 0 || rect.x0 > width || rect.y0 > height) continue;
        if (auto picture = source(tile)) {
            paint(*picture, rect);
            ++counted.drawn;
            continue;
        }
        bool covered = false;
        // Goes up from the closest level, so the sharpest ancestor wins, and stops at level 0 at
        // the latest.
        for (int up = 1; up <= parentLevels && up <= tile.z && !covered; ++up) {
            // Each level up halves the tile coordinates: tile (5, 13, 6) has (3, 3, 1) two levels
            // up.
            const TileId parent{tile.z - up, tile.x >> up, tile.y >> up};
            auto picture = source(parent);
            if (!picture) continue;
            cairo_save(cr);
            // The ancestor is painted at its full extent, 2^up tiles a side, so it must be clipped
            // to this tile or it would cover neighbours already drawn. The restore lifts the clip
            // again.
            cairo_rectangle(cr, rect.x0, rect.y0, rect.Width(), rect.Height());
            cairo_clip(cr);
            paint(*picture, pixels(parent));
            cairo_restore(cr);
            covered = true;
        }
        if (covered) {
            ++counted.fromParent;
            continue;
        }
        cairo_save(cr);
        cairo_set_source_rgb(cr, kTileGridLine, kTileGridLine, kTileGridLine);
        cairo_set_line_width(cr, 1);
        // Inclusive, so four cells get five lines each way and the outer edges are drawn too.
        for (int i = 0; i <= kTileGridCells; ++i) {
            const double fx = rect.x0 + rect.Width() * i / kTileGridCells;
            const double fy = rect.y0 + rect.Height() * i / kTileGridCells;
            cairo_move_to(cr, fx, rect.y0);
            cairo_line_to(cr, fx, rect.y1);
            cairo_move_to(cr, rect.x0, fy);
            cairo_line_to(cr, rect.x1, fy);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
        ++counted.grid;
    }
    cairo_destroy(cr);
    // The surface must stay alive until its pixels have been converted; destroying the context
    // released only the context's own reference.
    Image out = CairoImage::ToRgb(surface);
    cairo_surface_destroy(surface);
    if (outcome) *outcome = counted;
    return out;
}

}  // namespace eng
