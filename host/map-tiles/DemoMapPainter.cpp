/*
 * Draws the PNG tiles of a demo town map laid out around a given centre. The constructor turns
 * outlines given in metres from that centre into latitude and longitude and keeps them in one
 * list. Painting a tile projects those points to pixels of the whole world, shifts them by the
 * tile's corner and draws them in list order, so the order in which shapes are added decides what
 * covers what. Since neighbouring tiles share the same world pixels, lines continue across their
 * edges. A label goes on top before the image is encoded in memory.
 */
#include "host/map-tiles/DemoMapPainter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include "engine/render/PinnedFonts.h"

#include <cmath>
#include <numbers>

namespace maptiles {

namespace {
constexpr double kEarthRadius = 6378137.0;
constexpr double kMetresPerDegreeLatitude = 111132.0;

// The parts run from 0 to 1, as cairo takes them, not from 0 to 255.
struct PainterColour {
    double r, g, b;
};
constexpr PainterColour kLand{0.953, 0.937, 0.902};
constexpr PainterColour kOldTown{0.914, 0.882, 0.827};
constexpr PainterColour kPark{0.800, 0.890, 0.710};
constexpr PainterColour kParkEdge{0.690, 0.800, 0.600};
constexpr PainterColour kWater{0.659, 0.812, 0.878};
constexpr PainterColour kSquare{0.949, 0.914, 0.835};
constexpr PainterColour kSquareEdge{0.820, 0.760, 0.650};
constexpr PainterColour kCasing{0.780, 0.745, 0.690};
constexpr PainterColour kStreet{1.0, 1.0, 1.0};
constexpr PainterColour kMainRoad{0.988, 0.898, 0.690};
constexpr PainterColour kPath{0.690, 0.580, 0.440};
constexpr PainterColour kLabel{0.420, 0.380, 0.340};

void PainterSetColour(cairo_t* cr, PainterColour c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Cairo may hand over the PNG in several pieces, so each one is appended to the string passed as
// `closure`. Any status but success would make cairo stop writing.
cairo_status_t PainterAppendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Pixels of the whole world at zoom z, from the north-west corner.
struct PainterPixel {
    double x, y;
};
// The Web Mercator projection. The world is 2^z tiles wide and high, x grows eastwards and y
// southwards. At zoom 1, latitude 0 and longitude 0 land exactly one tile size from the left and
// from the top. The square ends near 85.05 degrees north and south; points nearer the poles fall
// outside it.
PainterPixel PainterProject(eng::LatLon p, int z) {
    const double world = DemoMapPainter::kTileSize * std::ldexp(1.0, z);
    const double phi = p.latitude * std::numbers::pi / 180;
    return {(p.longitude + 180) / 360 * world, (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * world};
}

// A closed outline of `count` points on an ellipse, in metres.
std::vector<std::pair<double, double>> PainterEllipse(double east, double north, double rx, double ry, int count) {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i <= count; ++i) {
        const double a = 2 * std::numbers::pi * i / count;
        // A little unevenness so that the outlines look drawn, not machined.
        const double wobble = 1 + 0.06 * std::sin(3 * a) + 0.04 * std::cos(5 * a);
        // Both waves in the wobble fit a whole number of times into the circle, so the outline
        // meets itself at the end. At angle 0 the factor is 1.04, which puts the ring road's
        // radius of 560 at 582.4 metres.
        points.emplace_back(east + rx * wobble * std::cos(a), north + ry * wobble * std::sin(a));
    }
    return points;
}
}  // namespace

DemoMapPainter::DemoMapPainter(eng::LatLon centreIn) : centre(centreIn) {
    using Kind = Shape::Kind;
    using Metres = std::vector<std::pair<double, double>>;
    // Converts each point with FromMetres and appends the shape. Paint goes through `shapes` in
    // this order, so moving a call to `add` changes what is drawn on top.
    auto add = [this](Kind kind, const Metres& metres) {
        Shape shape{kind, {}};
        for (auto [east, north] : metres) shape.points.push_back(FromMetres(east, north));
        shapes.push_back(std::move(shape));
    };
    // The first corner is repeated at the end. Filling would close the shape by itself, but the
    // stroke that follows does not, and the west edge would have no outline.
    auto rectangle = [](double west, double south, double east, double north) {
        return Metres{{west, south}, {east, south}, {east, north}, {west, north}, {west, south}};
    };

    // The areas first: they are drawn under the lines.
    add(Kind::OldTown, PainterEllipse(-20, -10, 470, 430, 48));
    add(Kind::Park, PainterEllipse(-736, 719, 320, 260, 40));           // the lookout hill's wood
    add(Kind::Park, PainterEllipse(-2100, 1500, 900, 700, 48));         // the forest beyond the town
    add(Kind::Park, PainterEllipse(1600, -1300, 600, 380, 40));         // the meadows downstream
    add(Kind::Park, rectangle(-215, 168, -118, 240));                   // the monastery garden
    add(Kind::Park, rectangle(-360, 70, -250, 138));                    // the castle terrace
    add(Kind::Park, {{150, -300}, {300, -345}, {470, -385}, {520, -300}, {400, -250}, {220, -240}, {150, -300}});
    add(Kind::Square, rectangle(-62, -38, 62, 46));                     // the town square
    add(Kind::Square, rectangle(62, 128, 112, 172));                    // before the upper gate
    add(Kind::Square, rectangle(-128, 58, -78, 98));                    // St James's churchyard
    add(Kind::Square, rectangle(172, -96, 222, -58));                   // by the synagogue

    // The river is an open line that Paint strokes with a width, not an area to fill. It comes
    // after the parks and before the streets and roads, so it covers the first and is crossed by
    // the others.
    add(Kind::Water, {{-3000, -60}, {-2200, -120}, {-1500, -230}, {-1000, -250}, {-600, -330}, {-250, -300},
                      {58, -268}, {300, -370}, {700, -430}, {1100, -380}, {1500, -520}, {2100, -900}, {3000, -1000}});

    // Streets of the new quarters: a loose grid north-east and south of the old town.
    for (double east = 560; east <= 1800; east += 170) add(Kind::Street, {{east, 120}, {east + 60, 1400}});
    for (double north = 160; north <= 1400; north += 170) add(Kind::Street, {{540, north}, {1860, north + 20}});
    for (double east = -900; east <= 900; east += 210) add(Kind::Street, {{east, -520}, {east - 40, -1500}});
    // Steps southwards, hence the falling count: -620, -810, -1000, -1190 and -1380 make five
    // streets, and the next, -1570, is past the limit. Each one ends 30 metres further south than
    // it starts, which gives the grid its slant.
    for (double north = -620; north >= -1500; north -= 190) add(Kind::Street, {{-950, north}, {950, north - 30}});
    // Lanes of the old town.
    add(Kind::Street, {{-62, 20}, {-180, 40}, {-296, 105}});
    add(Kind::Street, {{-40, 46}, {-101, 77}, {-164, 201}});
    add(Kind::Street, {{62, -20}, {196, -77}, {330, -110}});
    add(Kind::Street, {{-62, -38}, {-150, -100}, {-237, -168}, {-330, -220}});
    add(Kind::Street, {{0, 46}, {10, 180}, {-40, 330}});
    add(Kind::Street, {{-120, -160}, {60, -150}, {240, -170}});
    add(Kind::Street, {{-300, 300}, {-100, 330}, {150, 300}, {300, 250}});
    // Starts where the lane by the monastery garden ends and stops at (-736, 719), the centre of
    // the lookout hill's wood.
    add(Kind::Path, {{-164, 201}, {-330, 420}, {-520, 600}, {-736, 719}});
    add(Kind::Path, {{150, -250}, {288, -315}, {500, -330}});

    // The ring road round the old town and the roads out of it, one over the stone bridge.
    add(Kind::MainRoad, PainterEllipse(-20, -10, 560, 500, 48));
    add(Kind::MainRoad, {{30, 46}, {85, 151}, {150, 420}, {320, 1200}, {420, 3000}});
    // The second point lies 5 metres from the river's bend at (58, -268), which is where the road
    // crosses the water. Being added later, the road is drawn over it.
    add(Kind::MainRoad, {{20, -38}, {58, -263}, {90, -620}, {150, -1600}, {200, -3000}});
    add(Kind::MainRoad, {{-62, 0}, {-520, 60}, {-1400, 250}, {-3000, 400}});
    add(Kind::MainRoad, {{62, 10}, {600, -60}, {1500, -40}, {3000, 150}});
}

// Treats the ground near the centre as flat. A degree of longitude shrinks with the cosine of the
// latitude: at 60 degrees it is 55566 metres, so 1000 metres east adds about 0.018 degrees. The
// centre must stay away from the poles, where that divisor goes to zero.
eng::LatLon DemoMapPainter::FromMetres(double east, double north) const {
    const double metresPerDegreeLongitude = kMetresPerDegreeLatitude * std::cos(centre.latitude * std::numbers::pi / 180);
    return {centre.latitude + north / kMetresPerDegreeLatitude, centre.longitude + east / metresPerDegreeLongitude};
}

// `north` is the north-west corner of the square and `south` the south-east one. Tile rows count
// southwards, so the northern row is the smaller and comes first. If either corner has no tile,
// the result is a default range.
eng::TileRange DemoMapPainter::Around(int z, double radiusMetres) const {
    auto north = eng::TileId::Containing(FromMetres(-radiusMetres, radiusMetres), z);
    auto south = eng::TileId::Containing(FromMetres(radiusMetres, -radiusMetres), z);
    if (!north || !south) return {};
    return {z, north->x, south->x, north->y, south->y};
}

std::string DemoMapPainter::Paint(const eng::TileId& tile) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTileSize, kTileSize);
    cairo_t* cr = cairo_create(surface);
    PainterSetColour(cr, kLand);
    cairo_paint(cr);

    // The tile's north-west corner in world pixels. The index becomes a double before the
    // multiplication, so a large index at a deep zoom cannot overflow an integer.
    const double originX = double(tile.x) * kTileSize;
    const double originY = double(tile.y) * kTileSize;
    // Pixels per metre at the town's latitude: Web Mercator stretches a metre by 1/cos(latitude).
    const double pixelsPerMetre = kTileSize * std::ldexp(1.0, tile.z) / (2 * std::numbers::pi * kEarthRadius) /
                                  std::cos(centre.latitude * std::numbers::pi / 180);
    // With no current point, `cairo_line_to` acts as a move, so the first point needs no special
    // case. The path is left open, which is why outlines that need a full border repeat their
    // first point.
    auto trace = [&](const Shape& shape) {
        cairo_new_path(cr);
        for (const auto& point : shape.points) {
            auto pixel = PainterProject(point, tile.z);
            cairo_line_to(cr, pixel.x - originX, pixel.y - originY);
        }
    };
    // Line widths follow the ground scale but never drop below a minimum, so lines stay visible
    // when zoomed out. At 0.1 pixels per metre a main road gets 1.6 pixels, while a street would
    // get 1 and is raised to 1.2.
    auto width = [&](double metres, double minPixels) { return std::max(metres * pixelsPerMetre, minPixels); };

    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    using Kind = Shape::Kind;
    for (const auto& shape : shapes) {
        switch (shape.kind) {
            case Kind::OldTown:
                trace(shape);
                PainterSetColour(cr, kOldTown);
                cairo_fill(cr);
                break;
            case Kind::Park:
            case Kind::Square:
                trace(shape);
                PainterSetColour(cr, shape.kind == Kind::Park ? kPark : kSquare);
                // Keeps the path after filling, so that the border can be stroked along the same
                // outline.
                cairo_fill_preserve(cr);
                PainterSetColour(cr, shape.kind == Kind::Park ? kParkEdge : kSquareEdge);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
                break;
            case Kind::Water:
                trace(shape);
                PainterSetColour(cr, kWater);
                cairo_set_line_width(cr, width(32, 2.5));
                cairo_stroke(cr);
                break;
            case Kind::Street:
                // Streets are left out below zoom 14 and paths below zoom 15.
                if (tile.z < 14) break;
                trace(shape);
                PainterSetColour(cr, kCasing);
                // The casing is stroked 2 pixels wider than the street and then covered by it,
                // which leaves a 1 pixel border on each side. Main roads work the same way, with
                // half a pixel per side below zoom 14.
                cairo_set_line_width(cr, width(10, 1.2) + 2);
                cairo_stroke_preserve(cr);
                PainterSetColour(cr, kStreet);
                cairo_set_line_width(cr, width(10, 1.2));
                cairo_stroke(cr);
                break;
            case Kind::MainRoad:
                trace(shape);
                PainterSetColour(cr, kCasing);
                cairo_set_line_width(cr, width(16, 1.5) + (tile.z >= 14 ? 2 : 1));
                cairo_stroke_preserve(cr);
                PainterSetColour(cr, kMainRoad);
                cairo_set_line_width(cr, width(16, 1.5));
                cairo_stroke(cr);
                break;
            case Kind::Path: {
                if (tile.z < 15) break;
                trace(shape);
                PainterSetColour(cr, kPath);
                cairo_set_line_width(cr, width(2.5, 1.2));
                const double dash[] = {4, 3};
                cairo_set_dash(cr, dash, 2, 0);
                cairo_stroke(cr);
                // The dash pattern belongs to the drawing context, not to the path. Without this
                // reset, later strokes, the label's halo among them, would be dashed as well.
                cairo_set_dash(cr, nullptr, 0, 0);
                break;
            }
        }
    }

    // The label, with a light halo so that it reads over streets and water alike; in the packaged
    // fonts, so that the tiles come out the same on every machine.
    static const eng::PinnedFonts fonts;
    // The fonts are built on the first call and shared by later ones, while this context belongs
    // to the one call and is released below.
    PangoContext* context = fonts.NewContext();
    pango_cairo_update_context(cr, context);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans Bold");
    // An absolute size is in device units, so the text is 15 pixels high whatever the resolution
    // setting; the factor converts to Pango's units.
    pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "Demo map", -1);
    int textWidth = 0;
    int textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    cairo_new_path(cr);
    cairo_move_to(cr, (kTileSize - textWidth) / 2.0, (kTileSize - textHeight) / 2.0);
    pango_cairo_layout_path(cr, layout);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    // The stroke is centred on the letters' outline, so about 1.5 pixels show around them and the
    // fill then covers the inner half. Filling first would let the halo eat into the letters.
    cairo_set_line_width(cr, 3);
    cairo_stroke_preserve(cr);
    PainterSetColour(cr, kLabel, 0.85);
    cairo_fill(cr);
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(context);

    // Only the drawing context ends here. The surface has its own reference and stays valid until
    // it has been written out and destroyed below.
    cairo_destroy(cr);
    std::string png;
    cairo_surface_flush(surface);
    cairo_surface_write_to_png_stream(surface, PainterAppendPng, &png);
    cairo_surface_destroy(surface);
    return png;
}

}  // namespace maptiles
