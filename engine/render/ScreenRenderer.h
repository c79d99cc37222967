#pragma once
// Draws the UI of the loaded scenes as the phone's screen shows it, with Cairo (shapes, pictures)
// and Pango (text): every root canvas in its sorting order (equal orders in scene and hierarchy
// order), each object below it in hierarchy order, a parent before its children.
//
// - Rectangles come from the RectTransforms (anchors, pivots, rotation and scale), at the
//   platform's screen size (Platform::ScreenWidth/Height): the renderer reads the UI's state and
//   changes nothing in it, so a tween shows at the value it has reached.
// - Colours are multiplied by the alpha of the opacity groups (CanvasGroup) above.
// - UIImage: a texture when one is set, else the sprite of its name from the SpriteLibrary (a
//   shape, a sliced or a whole picture), else a plain rectangle in its colour; a sprite that is
//   found nowhere is drawn as a hatched box. RawImage: its texture's uvRect part.
// - Text: wrapped at the rectangle's width, aligned by its TextAnchor, ellipsized where it would
//   run out of the rectangle's height; fonts from PinnedFonts.
// - RectMask2D clips what lies below it; a disabled canvas hides what lies below it.
// - The backdrop (the AR camera's frame, or the map mode's picture) is aspect-filled behind the
//   UI as CameraImageMapping says, over a plain colour.
//
//   eng::SpriteLibrary sprites;
//   eng::ScreenRenderer renderer(sprites);
//   eng::Image screen = renderer.Render(engine.Scenes(), {.colour = calm, .picture = frame.image});
//
// Pictures (as Cairo surfaces), tinted copies and text layouts are kept between frames; what
// was not drawn for a while is dropped. Used on the main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/image/Image.h"
#include "engine/math/Color.h"

struct _cairo;
struct _cairo_surface;
struct _PangoContext;
struct _PangoLayout;

namespace eng {

class Canvas;
class PinnedFonts;
class RawImage;
class Rect;
class RectTransform;
class SceneManager;
class SceneObject;
class SpriteLibrary;
class Text;
class UIImage;
struct Sprite;

// What lies behind the UI.
struct ScreenBackdrop {
    Color colour{0.93f, 0.91f, 0.87f, 1.0f};
    // Drawn aspect-filled and centred over the colour when set (any format, row 0 at the top).
    std::shared_ptr<const Image> picture;
};

// A screen size out of the renderer's limits.
class ScreenSizeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class ScreenRenderer {
public:
    static constexpr int kMinSide = 16;
    static constexpr int kMaxSide = 8192;

    // `fonts` null: the default pinned fonts (made once and shared).
    explicit ScreenRenderer(SpriteLibrary& sprites, std::shared_ptr<const PinnedFonts> fonts = nullptr);
    ~ScreenRenderer();
    ScreenRenderer(const ScreenRenderer&) = delete;
    ScreenRenderer& operator=(const ScreenRenderer&) = delete;

    // The error text for a screen size out of the limits; empty when it is fine.
    static std::string CheckSize(int width, int height);

    // The screen, Rgb24, of the platform's screen size. Throws ScreenSizeError when that size is
    // out of the limits.
    Image Render(const SceneManager& scenes, const ScreenBackdrop& backdrop = {});

    // What the last Render drew.
    struct Stats {
        int canvases = 0;
        int graphics = 0;
        int texts = 0;
        int placeholders = 0;
        int layoutsMade = 0;  // text layouts made anew (the rest came from the cache)
    };
    const Stats& LastStats() const { return stats; }

private:
    struct SurfaceEntry;
    struct LayoutEntry;

    void DrawBackdrop(const ScreenBackdrop& backdrop);
    void DrawCanvas(Canvas& canvas);
    void DrawObject(SceneObject& object, float alpha, int depth);
    // Sets the cairo matrix to the rectangle's local space (y up); false when it is flat.
    bool EnterLocalSpace(const RectTransform& rect);
    void DrawImage(UIImage& image, float alpha);
    void DrawRawImage(RawImage& image, float alpha);
    void DrawText(Text& text, float alpha);
    void DrawPicture(const std::shared_ptr<const Image>& picture, const Rect& rect, Color colour, float alpha,
                     bool preserveAspect);
    void DrawSliced(const Sprite& sprite, const Rect& rect, Color colour, float alpha, float pixelsPerUnit);
    void DrawShape(const Sprite& sprite, const Rect& rect, Color colour, float alpha, float pixelsPerUnit);
    void DrawPlaceholder(const Rect& rect, float alpha);
    // The picture as a premultiplied Cairo surface, tinted by `colour`'s rgb unless it is white.
    _cairo_surface* SurfaceOf(const std::shared_ptr<const Image>& picture, Color colour);
    _PangoLayout* LayoutOf(const Text& text, int width, int height, int& layoutHeight);
    void Sweep();
    void Unrooted(const SceneObject& object);

    SpriteLibrary& sprites;
    std::shared_ptr<const PinnedFonts> fonts;
    _PangoContext* pango = nullptr;
    _cairo_surface* target = nullptr;
    _cairo* cr = nullptr;
    int width = 0;
    int height = 0;
    std::uint64_t frame = 0;
    Stats stats;
    std::unordered_map<std::string, std::unique_ptr<SurfaceEntry>> surfaces;
    std::unordered_map<std::string, std::unique_ptr<LayoutEntry>> layouts;
    std::set<const SceneObject*> reportedUnrooted;
};

}  // namespace eng
