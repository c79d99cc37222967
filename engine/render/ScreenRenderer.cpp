/*
 * Paints the user interface of the loaded scenes into one off-screen Cairo surface and hands it
 * back as an RGB picture. Each render lays down the backdrop, collects the root canvases in
 * sorting order, and walks each canvas's tree depth first, so a parent's graphics lie under its
 * children's. Opacity and mask clips are passed down the walk, while each graphic's matrix is set
 * afresh from its own transform. Tinted pictures and laid-out texts are kept in two caches stamped
 * with the render counter, which a sweep after drawing trims. Local and screen space have y up and
 * Cairo has y down, so the drawing helpers flip pictures and text back upright.
 */
#include "engine/render/ScreenRenderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/render/CairoImage.h"
#include "engine/render/PinnedFonts.h"
#include "engine/render/SpriteLibrary.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIImage.h"
#include "engine/xr/CameraImageMapping.h"

namespace eng {

namespace {

// Entries not drawn for this many renders are dropped.
constexpr std::uint64_t kScreenCacheFrames = 120;
// Below this the renderer draws nothing: the eye cannot tell it from nothing.
constexpr float kScreenInvisibleAlpha = 1.0f / 512.0f;
// Deeper trees than this are cut (and logged): no screen of the app comes near it.
constexpr int kScreenMaxDepth = 256;
// Longer texts are laid out up to here: far more than any box on a phone shows.
constexpr std::size_t kScreenMaxTextBytes = 64 * 1024;

// The weak pointer lets renderers alive at the same time share one set of fonts without keeping it
// for good: when the last holder goes, the set goes too, and the next call builds a new one.
std::shared_ptr<const PinnedFonts> ScreenDefaultFonts() {
    static std::weak_ptr<const PinnedFonts> shared;
    auto fonts = shared.lock();
    if (!fonts) {
        fonts = std::make_shared<const PinnedFonts>();
        shared = fonts;
    }
    return fonts;
}

// The limit matches the rounding in ScreenByte: 0.999 * 255 is 254.7, which becomes 255, so
// treating such a colour as white changes no byte of the tint. Alpha is not looked at.
bool ScreenIsWhite(Color c) { return c.r >= 0.999f && c.g >= 0.999f && c.b >= 0.999f; }

// Clamps first, so a value outside 0 to 1 cannot wrap round in the byte; 0.5 gives 127.5, which
// rounds to 128.
std::uint8_t ScreenByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// `alpha` is the opacity gathered from the canvas groups and multiplies the colour's own.
void ScreenSetColour(cairo_t* cr, Color c, float alpha) {
    cairo_set_source_rgba(cr, std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
                          std::clamp(c.a * alpha, 0.0f, 1.0f));
}

// The radius is cut to half the shorter side, so opposite corners never overlap: a 100 by 40 box
// with radius 30 gets 20 and ends in half circles. The path is only laid down here; the caller
// fills or strokes it.
void ScreenRoundedPath(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    if (r <= 0.01) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    const double pi = 3.14159265358979323846;
    // Without a new sub-path Cairo would draw a line from the current point to the first arc.
    // Between the arcs that joining line is wanted: it makes the straight sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

PangoAlignment ScreenHorizontal(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::MiddleLeft:
        case TextAnchor::LowerLeft: return PANGO_ALIGN_LEFT;
        case TextAnchor::UpperRight:
        case TextAnchor::MiddleRight:
        case TextAnchor::LowerRight: return PANGO_ALIGN_RIGHT;
        default: return PANGO_ALIGN_CENTER;
    }
}

// 0 top, 1 middle, 2 bottom.
int ScreenVertical(TextAnchor a) { return static_cast<int>(a) / 3; }

}  // namespace

// A picture already tinted and converted for Cairo. The weak pointer does not keep the picture
// alive, and it tells whether the entry still belongs to the picture now at that address. The
// entry owns the surface, which is null when the conversion failed.
struct ScreenRenderer::SurfaceEntry {
    std::weak_ptr<const Image> picture;
    cairo_surface_t* surface = nullptr;
    std::uint64_t lastUsed = 0;
    ~SurfaceEntry() {
        if (surface) cairo_surface_destroy(surface);
    }
};

// A text laid out once and drawn again while nothing that shapes it changes. The entry owns one
// reference to the layout, and the height is kept so that vertical alignment needs no new
// measuring.
struct ScreenRenderer::LayoutEntry {
    PangoLayout* layout = nullptr;
    int height = 0;  // logical height in pixels
    std::uint64_t lastUsed = 0;
    ~LayoutEntry() {
        if (layout) g_object_unref(layout);
    }
};

ScreenRenderer::ScreenRenderer(SpriteLibrary& spritesIn, std::shared_ptr<const PinnedFonts> fontsIn)
    : sprites(spritesIn), fonts(fontsIn ? std::move(fontsIn) : ScreenDefaultFonts()) {
    // One context serves all the layouts of this renderer, so they share the pinned glyph options
    // set in NewContext.
    pango = fonts->NewContext();
}

// The surface and its context are null when no render got past the size check, hence the tests.
ScreenRenderer::~ScreenRenderer() {
    layouts.clear();
    surfaces.clear();
    if (cr) cairo_destroy(cr);
    if (target) cairo_surface_destroy(target);
    if (pango) g_object_unref(pango);
}

// An empty string means the size is accepted; both limits are themselves allowed. Render turns any
// other answer into a ScreenSizeError.
std::string ScreenRenderer::CheckSize(int w, int h) {
    if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide)
        return "the screen size " + std::to_string(w) + "x" + std::to_string(h) + " is out of the limits: each side " +
               std::to_string(kMinSide) + " to " + std::to_string(kMaxSide) + " pixels";
    return {};
}

// The size is checked before anything is touched, so a render that throws leaves the target, the
// counters and the caches as they were.
Image ScreenRenderer::Render(const SceneManager& scenes, const ScreenBackdrop& backdrop) {
    const int w = Platform::ScreenWidth(), h = Platform::ScreenHeight();
    if (auto error = CheckSize(w, h); !error.empty()) throw ScreenSizeError(error);
    // The target is kept from render to render and made again only when the screen size changes.
    // The old drawing context goes with it, since it is bound to the old surface.
    if (w != width || h != height || !target) {
        if (cr) cairo_destroy(cr);
        if (target) cairo_surface_destroy(target);
        target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cr = cairo_create(target);
        width = w;
        height = h;
    }
    // Counted up before any drawing, so that whatever this render uses is stamped with the new
    // number and has age 0 in Sweep.
    ++frame;
    stats = {};
    // The drawing context outlives a render, so the clip and matrix are put back to the full
    // screen before the backdrop is painted.
    cairo_reset_clip(cr);
    cairo_identity_matrix(cr);
    DrawBackdrop(backdrop);

    // The root canvases of every scene in sorting order; a stable sort keeps scene and hierarchy order.
    std::vector<Canvas*> roots;
    for (Scene* scene : scenes.LoadedScenes()) {
        for (size_t i = 0; i < scene->RootCount(); ++i) {
            SceneObject& root = scene->Root(i);
            if (!root.IsAlive() || !root.ActiveInHierarchy()) continue;
            if (!root.GetComponentInChildren<Canvas>()) {
                // Graphics no canvas draws: nothing of them shows on a phone either.
                if (root.GetComponentInChildren<Graphic>()) Unrooted(root);
                continue;
            }
            // Nested canvases are found here too, but only root ones are collected: DrawObject
            // reaches the nested ones in their place in the hierarchy, and listing them would draw
            // them twice.
            for (Canvas* canvas : root.GetComponentsInChildren<Canvas>())
                if (canvas->IsRootCanvas()) roots.push_back(canvas);
        }
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (Canvas* canvas : roots) DrawCanvas(*canvas);
    // Runs after the drawing, so a picture or layout that is needed again in this render is
    // stamped before its age is judged.
    Sweep();

    return CairoImage::ToRgb(target);
}

// The insert fails for an object already in the set, which keeps the warning to one per object
// instead of one per render.
void ScreenRenderer::Unrooted(const SceneObject& object) {
    if (!reportedUnrooted.insert(&object).second) return;
    Log::Warning("[RENDER] {} has graphics but no canvas: it is not drawn", object.Name());
}

// The colour is painted opaque over the whole target first. This also wipes the previous render,
// since the surface is reused.
void ScreenRenderer::DrawBackdrop(const ScreenBackdrop& backdrop) {
    ScreenSetColour(cr, {backdrop.colour.r, backdrop.colour.g, backdrop.colour.b, 1}, 1);
    cairo_paint(cr);
    if (!backdrop.picture || backdrop.picture->Empty()) return;
    const Image& picture = *backdrop.picture;
    auto mapping = CameraImageMapping::AspectFill(width, height, picture.Width(), picture.Height());
    // The image's top-left edge on the screen (origin bottom left), then as Cairo's device pixels.
    Vector2 corner = mapping.ImageToScreen({-0.5f, -0.5f});
    cairo_surface_t* surface = SurfaceOf(backdrop.picture, Color::White);
    if (!surface) return;
    cairo_save(cr);
    // The mapping has y up, so the corner is flipped: on a screen 1920 high, a corner at y 2000
    // lands at -80, and the top 80 pixels of the scaled picture are cut off.
    cairo_translate(cr, corner.x, height - corner.y);
    cairo_scale(cr, mapping.Scale(), mapping.Scale());
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // Repeats the edge pixels outwards, so filtering at the picture's border does not blend with
    // transparency and leave a faint seam at the screen's edge.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The opacity starts from the parent because DrawObject multiplies in the groups on the canvas
// object itself; starting at the object would count them twice.
void ScreenRenderer::DrawCanvas(Canvas& canvas) {
    if (!canvas.IsDrawn()) return;
    ++stats.canvases;
    SceneObject& object = canvas.GetSceneObject();
    // The opacity groups above the canvas count as well.
    float alpha = object.Parent() ? CanvasGroup::EffectiveAlpha(*object.Parent()) : 1.0f;
    cairo_save(cr);
    DrawObject(object, alpha, 0);
    cairo_restore(cr);
}

// Replaces the matrix rather than adding to it, as LocalToWorld already holds the whole chain of
// parents. On a screen 1920 high, a rectangle moved to (100, 200) without scaling puts local (0,
// 50) at device (100, 1670). False means that nothing can be drawn in this space, and the matrix
// is then left as it was.
bool ScreenRenderer::EnterLocalSpace(const RectTransform& rect) {
    Matrix4x4 m = rect.LocalToWorld();
    // Local (x, y) -> screen (x', y') with y up -> device pixels with y down.
    cairo_matrix_t local;
    cairo_matrix_init(&local, m(0, 0), -m(1, 0), m(0, 1), -m(1, 1), m(0, 3), height - m(1, 3));
    // A transform scaled to zero in one direction has no inverse, and Cairo puts a context given
    // such a matrix into an error state in which all later drawing is lost. Values that are not
    // finite are refused for the same reason.
    const double det = local.xx * local.yy - local.xy * local.yx;
    if (!std::isfinite(det) || std::abs(det) < 1e-9 || !std::isfinite(local.x0) || !std::isfinite(local.y0))
        return false;
    cairo_set_matrix(cr, &local);
    return true;
}

// Draws the object's own graphics in component order and then its children, so later siblings
// cover earlier ones. `alpha` is the opacity from above, without this object's groups.
void ScreenRenderer::DrawObject(SceneObject& object, float alpha, int depth) {
    if (!object.IsAlive() || !object.ActiveInHierarchy()) return;
    if (depth > kScreenMaxDepth) {
        Log::Warning("[RENDER] {} lies deeper than {} levels: not drawn", object.Name(), kScreenMaxDepth);
        return;
    }
    // A switched-off nested canvas hides its whole subtree. At depth 0 the canvas was already
    // checked by DrawCanvas.
    if (depth > 0)
        if (auto* nested = object.GetComponent<Canvas>(); nested && !nested->IsEnabled()) return;
    // The groups scale each graphic's opacity separately; the subtree is not blended as one layer,
    // so overlapping graphics in a half-clear group show through each other.
    for (auto* group : object.GetComponents<CanvasGroup>())
        if (group->IsEnabled()) alpha *= group->alpha;
    // Leaves out the whole subtree. At the limit an opacity is worth 255 / 512, about 0.498 of a
    // colour step, which rounds to none.
    if (alpha < kScreenInvisibleAlpha) return;

    auto* rect = object.GetComponent<RectTransform>();
    for (const auto& component : object.Components()) {
        auto* graphic = dynamic_cast<Graphic*>(component.get());
        if (!graphic || !graphic->IsAlive() || !graphic->IsEnabled() || !rect) continue;
        if (graphic->color.a * alpha < kScreenInvisibleAlpha) continue;
        // Each graphic gets its own saved state, because the helpers change the matrix, clip and
        // line settings and leave it to the restore below to undo them.
        cairo_save(cr);
        if (EnterLocalSpace(*rect)) {
            ++stats.graphics;
            if (auto* image = dynamic_cast<UIImage*>(graphic)) DrawImage(*image, alpha);
            else if (auto* raw = dynamic_cast<RawImage*>(graphic)) DrawRawImage(*raw, alpha);
            else if (auto* text = dynamic_cast<Text*>(graphic)) DrawText(*text, alpha);
            else {
                // A graphic of some other type is shown as its plain rectangle in its colour.
                Rect r = rect->GetRect();
                cairo_rectangle(cr, r.XMin(), r.YMin(), r.width, r.height);
                ScreenSetColour(cr, graphic->color, alpha);
                cairo_fill(cr);
            }
        }
        cairo_restore(cr);
    }

    if (object.ChildCount() == 0) return;
    // Keeps the mask's clip to this object's children: the restore at the end lifts it before the
    // next sibling is drawn. The object's own graphics were drawn above and are not clipped by its
    // mask.
    cairo_save(cr);
    bool visible = true;
    if (auto* mask = object.GetComponent<RectMask2D>(); mask && mask->IsEnabled() && rect) {
        Rect clip = mask->ClipRect();
        // An empty mask, or one whose space has collapsed, hides all the children instead of
        // leaving them unclipped.
        if (clip.width <= 0 || clip.height <= 0 || !EnterLocalSpace(*rect)) {
            visible = false;
        } else {
            // Cairo turns path points into device pixels as they are added, so the rectangle keeps
            // its place and rotation when the matrix is reset. The clip is cut with the one
            // already in force, so nested masks can only narrow the visible area.
            cairo_rectangle(cr, clip.XMin(), clip.YMin(), clip.width, clip.height);
            cairo_identity_matrix(cr);
            cairo_clip(cr);
        }
    }
    if (visible)
        for (size_t i = 0; i < object.ChildCount(); ++i) DrawObject(object.Child(i), alpha, depth + 1);
    cairo_restore(cr);
}

// The first source that applies wins: a texture set directly, then a plain coloured rectangle when
// no sprite is named, then the named sprite. A name the library does not find shows the
// placeholder, so the gap is seen.
void ScreenRenderer::DrawImage(UIImage& image, float alpha) {
    Rect r = image.GetRectTransform()->GetRect();
    if (image.texture && !image.texture->Empty()) {
        DrawPicture(image.texture, r, image.color, alpha, image.preserveAspect);
        return;
    }
    if (image.sprite.empty()) {
        cairo_rectangle(cr, r.XMin(), r.YMin(), r.width, r.height);
        ScreenSetColour(cr, image.color, alpha);
        cairo_fill(cr);
        return;
    }
    auto sprite = sprites.Find(image.sprite);
    // Divides borders, radii and strokes, so a larger value draws them thinner: a border of 24 at
    // 2 is drawn 12 wide. Zero or a negative value counts as 1, which keeps the divisions valid.
    const float ppu = image.pixelsPerUnitMultiplier > 0 ? image.pixelsPerUnitMultiplier : 1;
    if (!sprite) DrawPlaceholder(r, alpha);
    else if (sprite->IsShape()) DrawShape(*sprite, r, image.color, alpha, ppu);
    else if (sprite->border.x > 0 || sprite->border.y > 0 || sprite->border.z > 0 || sprite->border.w > 0)
        DrawSliced(*sprite, r, image.color, alpha, ppu);
    else DrawPicture(sprite->image, r, image.color, alpha, image.preserveAspect);
}

// Stretches the part of the texture chosen by `uvRect` over the whole rectangle; without a texture
// the rectangle is filled with the colour.
void ScreenRenderer::DrawRawImage(RawImage& image, float alpha) {
    Rect r = image.GetRectTransform()->GetRect();
    if (!image.texture || image.texture->Empty()) {
        cairo_rectangle(cr, r.XMin(), r.YMin(), r.width, r.height);
        ScreenSetColour(cr, image.color, alpha);
        cairo_fill(cr);
        return;
    }
    cairo_surface_t* surface = SurfaceOf(image.texture, image.color);
    if (!surface) return;
    const double iw = image.texture->Width(), ih = image.texture->Height();
    const Rect uv = image.uvRect;
    // The sizes divide the scale below, so a part with next to no width or height is not drawn.
    // Negative sizes pass and mirror the picture.
    if (std::abs(uv.width) < 1e-6f || std::abs(uv.height) < 1e-6f) return;
    // uv runs from the bottom left of the texture; its rows run from the top.
    const double u0 = uv.x * iw, vTop = (1.0 - (uv.y + uv.height)) * ih;
    const double sw = uv.width * iw, sh = uv.height * ih;
    cairo_rectangle(cr, r.XMin(), r.YMin(), r.width, r.height);
    cairo_clip(cr);
    // Puts the part's top left pixel on the rectangle's top left corner. For a 200 by 100 texture
    // with uv x 0.5, y 0, width 0.5 and height 0.5, `u0` is 100, `vTop` is 50 and the part is 100
    // by 50, so pixel (100, 50) lands on that corner and (200, 100) on the bottom right one.
    cairo_translate(cr, r.XMin(), r.YMax());
    cairo_scale(cr, r.width / sw, -r.height / sh);
    cairo_translate(cr, -u0, -vTop);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Where uv goes outside 0 to 1 the edge pixels are drawn out; the texture is not repeated.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // The tint is already in the surface, and opacity is applied only here, so a fading picture
    // keeps using one cached surface.
    cairo_paint_with_alpha(cr, std::clamp(image.color.a * alpha, 0.0f, 1.0f));
}

void ScreenRenderer::DrawPicture(const std::shared_ptr<const Image>& picture, const Rect& rect, Color colour,
                                 float alpha, bool preserveAspect) {
    cairo_surface_t* surface = SurfaceOf(picture, colour);
    if (!surface) return;
    const double iw = picture->Width(), ih = picture->Height();
    double x = rect.XMin(), y = rect.YMin(), w = rect.width, h = rect.height;
    if (preserveAspect) {
        // The smaller ratio fits the whole picture inside, centred: a 50 by 50 picture in a 200 by
        // 100 rectangle gets min(4, 2) = 2, is drawn 100 by 100 and moves 50 to the right.
        const double s = std::min(w / iw, h / ih);
        x += (w - iw * s) / 2;
        y += (h - ih * s) / 2;
        w = iw * s;
        h = ih * s;
    }
    if (w <= 0 || h <= 0) return;
    // The clip is needed because a paint covers everything, and with padding the edge pixels would
    // run on over the whole screen.
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    // The origin goes to the top edge and y is turned downwards, since picture rows run from the
    // top while local y goes up.
    cairo_translate(cr, x, y + h);
    cairo_scale(cr, w / iw, -h / ih);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, std::clamp(colour.a * alpha, 0.0f, 1.0f));
}

// Draws the sprite as nine patches: corners at their border size, edges stretched one way, the
// middle both ways. A 48 by 48 image with borders of 16 and `ppu` 2, in a 100 by 60 rectangle,
// gets corners of 8 by 8 and a middle of 84 by 44.
void ScreenRenderer::DrawSliced(const Sprite& sprite, const Rect& rect, Color colour, float alpha, float ppu) {
    cairo_surface_t* surface = SurfaceOf(sprite.image, colour);
    if (!surface) return;
    const double iw = sprite.image->Width(), ih = sprite.image->Height();
    // Image borders (left, bottom, right, top) in its pixels, and as drawn on the screen.
    const double bl = std::min<double>(sprite.border.x, iw), bb = std::min<double>(sprite.border.y, ih);
    // The right and top borders get at most what the left and bottom ones leave: in an image 40
    // wide, a left border of 30 cuts a right one of 20 down to 10. The middle is therefore never
    // negative in image pixels.
    const double br = std::min<double>(sprite.border.z, iw - bl), bt = std::min<double>(sprite.border.w, ih - bb);
    double sl = bl / ppu, sr = br / ppu, sb = bb / ppu, st = bt / ppu;
    // Borders wider than the rectangle shrink together, as a phone draws them.
    if (sl + sr > rect.width && sl + sr > 0) {
        // With borders of 30 and 10 in a width of 20 the factor is 0.5, giving 15 and 5; the
        // middle column then has no width and is skipped below.
        const double k = rect.width / (sl + sr);
        sl *= k;
        sr *= k;
    }
    if (sb + st > rect.height && sb + st > 0) {
        const double k = rect.height / (sb + st);
        sb *= k;
        st *= k;
    }
    // Columns and rows in image pixels (x from the left, y from the top) and on the screen (local
    // space: x from the left, y up).
    const double ix[4] = {0, bl, iw - br, iw};
    const double iy[4] = {0, bt, ih - bb, ih};
    const double dx[4] = {rect.XMin(), rect.XMin() + sl, rect.XMax() - sr, rect.XMax()};
    // Falls while `iy` rises, so row 0 is the top row in both, and a row's height on the screen is
    // the upper value minus the lower.
    const double dy[4] = {rect.YMax(), rect.YMax() - st, rect.YMin() + sb, rect.YMin()};
    const double a = std::clamp(colour.a * alpha, 0.0f, 1.0f);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const double sw = ix[col + 1] - ix[col], sh = iy[row + 1] - iy[row];
            const double dw = dx[col + 1] - dx[col], dh = dy[row] - dy[row + 1];
            // Passes over empty patches, such as the missing sides of a sprite with only some
            // borders, and keeps zero out of the scale's divisions.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
            cairo_save(cr);
            cairo_rectangle(cr, dx[col], dy[row + 1], dw, dh);
            cairo_clip(cr);
            cairo_translate(cr, dx[col], dy[row]);
            cairo_scale(cr, dw / sw, -dh / sh);
            // A patch of its own, so that the stretched middle does not bleed the frame's colour.
            cairo_surface_t* patch = cairo_surface_create_for_rectangle(surface, ix[col], iy[row], sw, sh);
            cairo_set_source_surface(cr, patch, 0, 0);
            // The source pattern holds its own reference, so the patch lives until the source is
            // replaced or the state is restored.
            cairo_surface_destroy(patch);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_paint_with_alpha(cr, a);
            cairo_restore(cr);
        }
    }
}

// A stroke above 0 draws the outline and a stroke of 0 fills the shape, except for the brackets,
// which are always lines.
void ScreenRenderer::DrawShape(const Sprite& sprite, const Rect& rect, Color colour, float alpha, float ppu) {
    const SpriteShape& shape = sprite.shape;
    const double x = rect.XMin(), y = rect.YMin(), w = rect.width, h = rect.height;
    if (w <= 0 || h <= 0) return;
    const double stroke = shape.stroke / ppu;
    ScreenSetColour(cr, colour, alpha);
    switch (shape.kind) {
        case SpriteShape::Kind::RoundedRect: {
            if (stroke > 0) {
                // Cairo centres a line on its path, so the path moves in by half the stroke to
                // keep the outline inside the rectangle. With width 100, stroke 4 and radius 12
                // the path is 96 wide with radius 10, and the outer edge comes out at 100 and 12.
                ScreenRoundedPath(cr, x + stroke / 2, y + stroke / 2, w - stroke, h - stroke, shape.radius / ppu - stroke / 2);
                cairo_set_line_width(cr, stroke);
                cairo_stroke(cr);
            } else {
                ScreenRoundedPath(cr, x, y, w, h, shape.radius / ppu);
                cairo_fill(cr);
            }
            break;
        }
        case SpriteShape::Kind::Ellipse: {
            // The scale turns a unit circle into the ellipse. It is undone before stroking,
            // because the pen would be stretched as well; the path is not part of the saved state
            // and stays.
            cairo_save(cr);
            cairo_translate(cr, x + w / 2, y + h / 2);
            cairo_scale(cr, w / 2, h / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979323846);
            cairo_restore(cr);
            if (stroke > 0) {
                cairo_set_line_width(cr, stroke);
                cairo_stroke(cr);
            } else {
                cairo_fill(cr);
            }
            break;
        }
        case SpriteShape::Kind::CornerBrackets: {
            const double s = stroke > 0 ? stroke : 4;
            // The radius serves as the arm length here, or a quarter of the width when there is
            // none. Half of each side is the limit, so that arms do not run past each other: 200
            // by 60 without a radius gives min(50, 100, 30) = 30.
            const double len = std::min({shape.radius > 0 ? shape.radius / ppu : w / 4, w / 2, h / 2});
            const double l = x + s / 2, r = x + w - s / 2, b = y + s / 2, t = y + h - s / 2;
            cairo_move_to(cr, l, t - len);
            cairo_line_to(cr, l, t);
            cairo_line_to(cr, l + len, t);
            cairo_move_to(cr, r - len, t);
            cairo_line_to(cr, r, t);
            cairo_line_to(cr, r, t - len);
            cairo_move_to(cr, r, b + len);
            cairo_line_to(cr, r, b);
            cairo_line_to(cr, r - len, b);
            cairo_move_to(cr, l + len, b);
            cairo_line_to(cr, l, b);
            cairo_line_to(cr, l, b + len);
            cairo_set_line_width(cr, s);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
            break;
        }
    }
}

void ScreenRenderer::DrawPlaceholder(const Rect& rect, float alpha) {
    ++stats.placeholders;
    const double x = rect.XMin(), y = rect.YMin(), w = rect.width, h = rect.height;
    if (w <= 0 || h <= 0) return;
    const double a = std::clamp(alpha, 0.0f, 1.0f);
    cairo_rectangle(cr, x, y, w, h);
    // Keeps the path for the fill that follows, while the clip holds in the hatching lines that
    // run past the rectangle.
    cairo_clip_preserve(cr);
    cairo_set_source_rgba(cr, 1.0, 0.85, 0.95, 0.85 * a);
    cairo_fill(cr);
    // Magenta hatching every 16 pixels and a frame: nothing the look ever uses.
    cairo_set_source_rgba(cr, 0.85, 0.05, 0.55, a);
    cairo_set_line_width(cr, 3);
    // The lines slant by the full height, so they start at -h to reach the left side too: a 64 by
    // 32 box gets six, from -32 to 48.
    for (double d = -h; d < w; d += 16) {
        cairo_move_to(cr, x + d, y);
        cairo_line_to(cr, x + d + h, y + h);
    }
    cairo_stroke(cr);
    // Half of the 4 wide line is 2, so the frame's outer edge lies on the rectangle's edge.
    cairo_rectangle(cr, x + 2, y + 2, w - 4, h - 4);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

void ScreenRenderer::DrawText(Text& text, float alpha) {
    if (text.text.empty() || text.fontSize <= 0) return;
    ++stats.texts;
    Rect r = text.GetRectTransform()->GetRect();
    // Whole pixels go into the layout's key, so a box that changes by a fraction of a pixel mostly
    // finds its layout again.
    const int w = static_cast<int>(std::lround(r.width)), h = static_cast<int>(std::lround(r.height));
    if (w <= 0 || h <= 0) return;
    int layoutHeight = 0;
    PangoLayout* layout = LayoutOf(text, w, h, layoutHeight);
    if (!layout) return;
    const int vertical = ScreenVertical(text.alignment);
    // For a box of 100 and a text of 40 the offset is 0, 30 or 60. A text taller than its box
    // would get a negative one, which is raised to 0 below so that its beginning stays in view.
    const double offset = vertical == 0 ? 0 : vertical == 1 ? (h - layoutHeight) / 2.0 : h - layoutHeight;
    // Moves the origin to the box's top left and turns y downwards, as Pango expects; otherwise
    // the glyphs would stand on their heads.
    cairo_translate(cr, r.XMin(), r.YMax());
    cairo_scale(cr, 1, -1);
    cairo_move_to(cr, 0, std::max(0.0, offset));
    ScreenSetColour(cr, text.color, alpha);
    pango_cairo_show_layout(cr, layout);
}

// Finds or makes the layout for a text in a box of `w` by `h` pixels. The cache keeps ownership,
// so the caller must not unref the result or hold it past this render.
PangoLayout* ScreenRenderer::LayoutOf(const Text& text, int w, int h, int& layoutHeight) {
    const int size = std::clamp(text.fontSize, 1, 1000);
    const std::string& family = text.font.empty() ? fonts->DefaultFamily() : text.font;
    // The key has to name everything that shapes the layout; a new property used below must be
    // added here, or texts that differ in it would share one layout. Colour is left out because
    // DrawText sets it when drawing. The text comes last, so no character in it can be mistaken
    // for a later field.
    std::string key;
    key.reserve(text.text.size() + family.size() + 48);
    key.append(family).append("\x1f").append(std::to_string(size)).append("\x1f");
    key.append(std::to_string(static_cast<int>(text.fontStyle))).append(text.underline ? "u" : "").append("\x1f");
    key.append(std::to_string(static_cast<int>(text.alignment))).append("\x1f");
    key.append(std::to_string(w)).append("x").append(std::to_string(h)).append("\x1f");
    key.append(std::to_string(std::lround(text.lineSpacing * 100))).append("\x1f").append(text.text);
    auto& entry = layouts[key];
    if (!entry) {
        entry = std::make_unique<LayoutEntry>();
        ++stats.layoutsMade;
        PangoLayout* layout = pango_layout_new(pango);
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, family.c_str());
        // An absolute size is in pixels times PANGO_SCALE and does not depend on the context's
        // resolution.
        pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
        const bool bold = text.fontStyle == FontStyle::Bold || text.fontStyle == FontStyle::BoldAndItalic;
        const bool italic = text.fontStyle == FontStyle::Italic || text.fontStyle == FontStyle::BoldAndItalic;
        pango_font_description_set_weight(description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(description, italic ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        pango_layout_set_width(layout, w * PANGO_SCALE);
        // Together with the ellipsis, a positive height limits the lines to those that fit, with
        // at least one kept, and marks the cut with dots.
        pango_layout_set_height(layout, h * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_alignment(layout, ScreenHorizontal(text.alignment));
        if (text.lineSpacing > 0 && std::abs(text.lineSpacing - 1) > 1e-3f)
            pango_layout_set_line_spacing(layout, std::clamp(text.lineSpacing, 0.5f, 4.0f));
        // Text that is not valid UTF-8 (from a file or a server) shows as far as it is valid.
        // (A text cut at the length limit ends at the last whole character before it.)
        const std::string_view shown = std::string_view(text.text).substr(0, kScreenMaxTextBytes);
        const char* end = nullptr;
        // Only `end` matters: it stops at the first bad byte, or at the end when all is valid. For
        // "ab", a stray 0xFF and "cd" it stops after 2 bytes, and "ab" is shown.
        g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), &end);
        pango_layout_set_text(layout, shown.data(), static_cast<int>(end - shown.data()));
        if (text.underline) {
            PangoAttrList* attributes = pango_attr_list_new();
            // The list takes over the attribute and the layout holds its own reference to the
            // list, so only the list is released here.
            pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            pango_layout_set_attributes(layout, attributes);
            pango_attr_list_unref(attributes);
        }
        PangoRectangle logical;
        // The logical height counts whole lines, not the ink, so aligned texts do not shift up or
        // down with the letters they contain.
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        entry->layout = layout;
        entry->height = logical.height;
    }
    entry->lastUsed = frame;
    layoutHeight = entry->height;
    return entry->layout;
}

// Gives the picture's surface in the colour's tint, or null when there is nothing to draw. The key
// joins the picture's address and the tint's bytes, so (1, 0.5, 0) ends in ff8000, and each tint
// of a picture has its own surface. The cache owns the result.
cairo_surface_t* ScreenRenderer::SurfaceOf(const std::shared_ptr<const Image>& picture, Color colour) {
    if (!picture || picture->Empty()) return nullptr;
    const bool white = ScreenIsWhite(colour);
    char key[64];
    std::snprintf(key, sizeof key, "%p/%02x%02x%02x", static_cast<const void*>(picture.get()),
                  white ? 255 : ScreenByte(colour.r), white ? 255 : ScreenByte(colour.g),
                  white ? 255 : ScreenByte(colour.b));
    auto& entry = surfaces[key];
    // A new picture at the address of one that is gone gets a new surface.
    if (entry && entry->picture.lock() != picture) entry.reset();
    if (!entry) {
        entry = std::make_unique<SurfaceEntry>();
        entry->picture = picture;
        entry->surface = CairoImage::ToSurface(*picture, white ? Color::White : colour);
        if (cairo_surface_status(entry->surface) != CAIRO_STATUS_SUCCESS) {
            Log::Warning("[RENDER] a picture of {}x{} cannot be drawn", picture->Width(), picture->Height());
            cairo_surface_destroy(entry->surface);
            // The entry stays with a null surface, so a picture that failed is neither converted
            // nor logged again on each render while it remains in use.
            entry->surface = nullptr;
        }
    }
    entry->lastUsed = frame;
    return entry->surface;
}

// An entry last used in render 10 survives render 130 and goes in render 131. A surface goes at
// once when its picture is gone, as nothing can ask for it again; layouts hold their own text and
// go by age alone.
void ScreenRenderer::Sweep() {
    for (auto it = surfaces.begin(); it != surfaces.end();) {
        if (frame - it->second->lastUsed > kScreenCacheFrames || it->second->picture.expired()) it = surfaces.erase(it);
        else ++it;
    }
    for (auto it = layouts.begin(); it != layouts.end();) {
        if (frame - it->second->lastUsed > kScreenCacheFrames) it = layouts.erase(it);
        else ++it;
    }
}

}  // namespace eng
