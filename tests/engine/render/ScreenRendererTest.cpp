/*
 * Renders small UI scenes into an in-memory picture and compares pixels with positions worked out
 * by hand. The fixture sets a 200 x 400 screen and loads a scene whose only root is a canvas;
 * tests hang boxes under it, render, and read the result back with y counted from the bottom.
 * Scene state is read at each render, so a test can change a component and render again. One
 * renderer and one sprite library last for a whole test, which lets tests check what carries over
 * between frames, such as text layouts and log lines written once.
 */
#include "engine/render/ScreenRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Quaternion.h"
#include "engine/render/PinnedFonts.h"
#include "engine/render/SpriteLibrary.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIImage.h"
#include "tests/support/EngineFixture.h"

namespace {

struct Px {
    int r, g, b;
};

class ScreenRendererTest : public test::EngineFixture {
protected:
    // The literal coordinates in the tests follow from this size: an anchor of 0.25 up the height
    // is y 100, one of 0.9 across the width is x 180. Changing either number means working them
    // out again.
    static constexpr int kW = 200;
    static constexpr int kH = 400;

    // The engine is already in use here, so the base fixture must have made it before this runs.
    void SetUp() override {
        engine->GetPlatform().screenWidth = kW;
        engine->GetPlatform().screenHeight = kH;
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
            auto& root = s.Object("Canvas");
            root.Add<eng::Canvas>();
            root.Add<eng::RectTransform>();
        });
        canvas = &engine->Scenes().LoadScene("S").Root(0);
    }

    // A child with a rectangle between the given anchors of its parent.
    eng::SceneObject& Box(eng::SceneObject& parent, const std::string& name, eng::Vector2 min, eng::Vector2 max) {
        auto& o = parent.CreateChild(name);
        auto& rect = o.Add<eng::RectTransform>();
        rect.anchorMin = min;
        rect.anchorMax = max;
        // With no extra size the rectangle is exactly the span between the anchors: {0, 0.25} to
        // {1, 0.75} of the screen is 200 x 200. Where min equals max on an axis the box has no
        // extent there until the test sets a sizeDelta.
        rect.sizeDelta = {0, 0};
        return o;
    }
    eng::UIImage& Fill(eng::SceneObject& o, eng::Color c) {
        auto& image = o.Add<eng::UIImage>();
        image.color = c;
        return image;
    }

    // The opaque black backdrop makes untouched pixels {0, 0, 0}. The checks that nothing was
    // drawn, and the expected values of half transparent colours, depend on it.
    eng::Image Render() { return renderer.Render(engine->Scenes(), {.colour = {0, 0, 0, 1}, .picture = nullptr}); }
    // The pixel at screen point (x, y), y from the bottom as the UI counts.
    static Px At(const eng::Image& image, int x, int y) {
        // Row 0 is the top of the picture, so y 0 reads row 399 of 400. The step of 3 fits the
        // rendered picture's three bytes a pixel, not an Rgba32 one. The caller keeps x and y
        // inside the picture.
        const std::uint8_t* p = image.Row(image.Height() - 1 - y) + x * 3;
        return {p[0], p[1], p[2]};
    }
    // The tolerance takes up rounding in blending: half of 255 may come out as 127 or 128. Tests
    // of scaled pictures pass a wider one, for the filtering near colour borders.
    static bool Near(Px p, Px q, int tolerance = 3) {
        return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
    }
    // Pixels with any channel above `level` inside [x0, x1) x [y0, y1).
    static int Lit(const eng::Image& image, int x0, int y0, int x1, int y1, int level = 40) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                Px p = At(image, x, y);
                if (p.r > level || p.g > level || p.b > level) ++n;
            }
        return n;
    }

    eng::SceneObject* canvas = nullptr;
    // Declared before the renderer, which is built with it: members are made in this order and
    // destroyed in reverse.
    eng::SpriteLibrary sprites;
    eng::ScreenRenderer renderer{sprites};
};

TEST_F(ScreenRendererTest, AnchorsPivotsRotationAndScalePlaceTheRectangles) {
    // The lower left quarter of the screen, red.
    Fill(Box(*canvas, "Quarter", {0, 0}, {0.5f, 0.5f}), {1, 0, 0, 1});
    // A 20 x 100 bar at the top right, turned a quarter about its centre: 100 wide, 20 high.
    auto& bar = Box(*canvas, "Bar", {1, 1}, {1, 1});
    auto& barRect = *bar.GetComponent<eng::RectTransform>();
    barRect.sizeDelta = {20, 100};
    // Measured from the corner (200, 400), where both anchors lie, to the bar's centre: (200 - 60,
    // 400 - 60) = (140, 340).
    barRect.anchoredPosition = {-60, -60};
    bar.GetTransform().localRotation = eng::Quaternion::Euler(0, 0, 90);
    Fill(bar, {0, 1, 0, 1});
    // A 10 x 10 box at the centre, scaled 3 times: 30 x 30.
    auto& dot = Box(*canvas, "Dot", {0.5f, 0.5f}, {0.5f, 0.5f});
    dot.GetComponent<eng::RectTransform>()->sizeDelta = {10, 10};
    // Scaling works about the centre too. Unscaled, the box would cover x 95 to 105, so the blue
    // at (87, 213) below shows that the scale was applied.
    dot.GetTransform().localScale = {3, 3, 1};
    Fill(dot, {0, 0, 1, 1});

    auto image = Render();
    ASSERT_EQ(image.Width(), kW);
    ASSERT_EQ(image.Height(), kH);
    // The red quarter covers x 0 to 100 and y 0 to 200, and the four probes lie about 5 pixels to
    // either side of its edges, or well inside.
    EXPECT_TRUE(Near(At(image, 5, 5), {255, 0, 0}));
    EXPECT_TRUE(Near(At(image, 95, 150), {255, 0, 0}));
    EXPECT_TRUE(Near(At(image, 105, 5), {0, 0, 0}));
    EXPECT_TRUE(Near(At(image, 5, 205), {0, 0, 0}));
    // Bar centre (140, 340): now from x 90 to 190, y 330 to 350.
    EXPECT_TRUE(Near(At(image, 95, 340), {0, 255, 0}));
    EXPECT_TRUE(Near(At(image, 185, 340), {0, 255, 0}));
    EXPECT_TRUE(Near(At(image, 140, 355), {0, 0, 0}));
    EXPECT_TRUE(Near(At(image, 140, 325), {0, 0, 0}));
    // Dot: from 85 to 115 around (100, 200).
    EXPECT_TRUE(Near(At(image, 87, 213), {0, 0, 255}));
    // Row 200 is the first one above the red quarter, whose rows end at 199, so the pixel left of
    // the dot is black here and not red.
    EXPECT_TRUE(Near(At(image, 82, 200), {0, 0, 0}));
    EXPECT_TRUE(Near(At(image, 118, 200), {0, 0, 0}));
}

TEST_F(ScreenRendererTest, AlphaMultipliesThroughTheOpacityGroupsAbove) {
    auto& outer = Box(*canvas, "Outer", {0, 0}, {1, 1});
    outer.Add<eng::CanvasGroup>().alpha = 0.5f;
    Fill(Box(outer, "Half", {0, 0}, {0.5f, 1}), {1, 1, 1, 1});
    auto& inner = Box(outer, "Inner", {0.5f, 0}, {1, 1});
    inner.Add<eng::CanvasGroup>().alpha = 0.5f;
    // The colour's own alpha is the third factor, after the two groups. Over black, white at 0.125
    // gives about 32.
    Fill(inner, {1, 1, 1, 0.5f});
    auto& gone = Box(*canvas, "Gone", {0, 0.9f}, {1, 1});
    gone.Add<eng::CanvasGroup>().alpha = 0;
    Fill(gone, {1, 0, 0, 1});

    auto image = Render();
    EXPECT_TRUE(Near(At(image, 50, 100), {128, 128, 128}));
    EXPECT_TRUE(Near(At(image, 150, 100), {32, 32, 32}));  // 0.5 * 0.5 * 0.5
    // The point lies in "Gone", which covers y 360 to 400 and comes after "Outer" among the
    // children. Its group alpha of 0 must leave the grey of "Half" unchanged.
    EXPECT_TRUE(Near(At(image, 50, 395), {128, 128, 128}));
    // A tween that has got halfway shows halfway: the renderer reads the value as it is.
    outer.GetComponent<eng::CanvasGroup>()->alpha = 0.25f;
    image = Render();
    EXPECT_TRUE(Near(At(image, 50, 100), {64, 64, 64}));
}

TEST_F(ScreenRendererTest, AMaskClipsWhatLiesBelowItAndScrolledContentMovesInside) {
    // A viewport over the middle band (y 100..300) and content twice its height, scrolled up 150.
    auto& viewport = Box(*canvas, "Viewport", {0, 0.25f}, {1, 0.75f});
    viewport.Add<eng::RectMask2D>();
    auto& content = Box(viewport, "Content", {0, 1}, {1, 1});
    auto& contentRect = *content.GetComponent<eng::RectTransform>();
    // The top pivot on the viewport's top edge hangs the content down from y 300. Both anchors
    // have the same height, so sizeDelta alone gives the 400: y -100 to 300, with red over 100 to
    // 300 and blue over -100 to 100.
    contentRect.pivot = {0.5f, 1};
    contentRect.sizeDelta = {0, 400};
    Fill(Box(content, "Top", {0, 0.5f}, {1, 1}), {1, 0, 0, 1});
    Fill(Box(content, "Bottom", {0, 0}, {1, 0.5f}), {0, 0, 1, 1});

    auto image = Render();
    EXPECT_TRUE(Near(At(image, 100, 250), {255, 0, 0}));
    EXPECT_TRUE(Near(At(image, 100, 50), {0, 0, 0})) << "the content below the viewport is clipped";
    EXPECT_TRUE(Near(At(image, 100, 350), {0, 0, 0}));

    // The content now spans y 50 to 450: red from 250 to 450, blue from 50 to 250. Without the
    // mask, red would show at 305.
    contentRect.anchoredPosition = {0, 150};  // scrolled: the blue half comes into view
    image = Render();
    EXPECT_TRUE(Near(At(image, 100, 290), {255, 0, 0}));
    EXPECT_TRUE(Near(At(image, 100, 200), {0, 0, 255}));
    EXPECT_TRUE(Near(At(image, 100, 305), {0, 0, 0})) << "the red half above the viewport is clipped";

    // A disabled mask no longer clips, so the red at y 305, outside the viewport, appears.
    viewport.GetComponent<eng::RectMask2D>()->SetEnabled(false);
    image = Render();
    EXPECT_TRUE(Near(At(image, 100, 305), {255, 0, 0}));
}

TEST_F(ScreenRendererTest, RootCanvasesDrawInSortingOrderAndADisabledCanvasHidesItsPart) {
    Fill(Box(*canvas, "Red", {0, 0}, {1, 1}), {1, 0, 0, 1});
    auto& second = engine->Scenes().GetSceneByName("S")->CreateRoot("Under");
    second.Add<eng::Canvas>().sortingOrder = -1;  // later in the scene, yet below
    second.Add<eng::RectTransform>();
    Fill(Box(second, "Green", {0, 0}, {1, 1}), {0, 1, 0, 1});
    auto image = Render();
    EXPECT_TRUE(Near(At(image, 100, 200), {255, 0, 0}));
    // Only the order changes between the two frames, so the renderer must sort the roots again for
    // each frame and not keep the first result.
    second.GetComponent<eng::Canvas>()->sortingOrder = 1;
    image = Render();
    EXPECT_TRUE(Near(At(image, 100, 200), {0, 255, 0}));

    auto& nested = Box(second, "Nested", {0, 0}, {0.5f, 1});
    nested.Add<eng::Canvas>();
    Fill(nested, {0, 0, 1, 1});
    image = Render();
    EXPECT_TRUE(Near(At(image, 50, 200), {0, 0, 255}));
    // The nested canvas and the blue image sit on the same object. Disabling that canvas must hide
    // the image and let the green of the outer canvas through, not pass the image on to the outer
    // canvas.
    nested.GetComponent<eng::Canvas>()->SetEnabled(false);
    image = Render();
    EXPECT_TRUE(Near(At(image, 50, 200), {0, 255, 0}));
}

TEST_F(ScreenRendererTest, TextWrapsInItsBoxAndFarTooLongTextStaysInside) {
    auto& box = Box(*canvas, "Box", {0.1f, 0.5f}, {0.9f, 0.9f});  // 160 x 160 from (20, 200)
    auto& text = box.Add<eng::Text>();
    text.fontSize = 20;
    text.color = {1, 1, 1, 1};
    text.text = "Orloj";
    auto one = Render();
    // One line at the top: ink in the top 30 pixels of the box only.
    EXPECT_GT(Lit(one, 20, 330, 180, 360), 30);
    EXPECT_EQ(Lit(one, 20, 200, 180, 325), 0);

    text.text = "Staroměstský orloj ukazuje čas, polohu Slunce a Měsíce i znamení zvěrokruhu.";
    auto wrapped = Render();
    int lines = 0;
    // Cuts the box into bands of 24 pixels from the top, a little more than the font size of 20,
    // and counts those with ink. Bands need not match the lines exactly, hence the loose lower
    // bound of 3.
    for (int y = 360; y > 200; y -= 24)
        if (Lit(wrapped, 20, y - 24, 180, y) > 10) ++lines;
    EXPECT_GE(lines, 3) << "the sentence wraps at the box's width";
    // Counts are never negative, so a sum of 0 means that both side strips are empty.
    EXPECT_EQ(Lit(wrapped, 0, 0, 20, kH) + Lit(wrapped, 180, 0, kW, kH), 0) << "nothing beside the box";

    std::string flood;
    // 13 characters 2000 times make 26000 characters, far more than 160 x 160 pixels hold at this
    // size.
    for (int i = 0; i < 2000; ++i) flood += "Старый город ";
    text.text = flood;
    auto flooded = Render();
    EXPECT_GT(Lit(flooded, 20, 200, 180, 360), 500);
    // Two rows below the box's bottom edge at y 200 are allowed for soft glyph edges.
    EXPECT_EQ(Lit(flooded, 0, 0, kW, 198), 0) << "ellipsized, not running out of the box";
    EXPECT_EQ(Lit(flooded, 0, 0, 20, kH) + Lit(flooded, 180, 0, kW, kH), 0);
}

TEST_F(ScreenRendererTest, TextAlignsAsItsAnchorSays) {
    auto& box = Box(*canvas, "Box", {0, 0}, {1, 1});
    auto& text = box.Add<eng::Text>();
    text.fontSize = 30;
    text.color = {1, 1, 1, 1};
    text.text = "Ab";
    struct Case {
        eng::TextAnchor anchor;
        // Each area is 60 x 50 pixels, set in a corner or around the centre (100, 200).
        int x0, y0, x1, y1;  // where the ink must be
    };
    const Case cases[] = {
        {eng::TextAnchor::UpperLeft, 0, 350, 60, 400},     {eng::TextAnchor::MiddleCenter, 70, 175, 130, 225},
        {eng::TextAnchor::LowerRight, 140, 0, 200, 50},    {eng::TextAnchor::UpperRight, 140, 350, 200, 400},
        {eng::TextAnchor::LowerLeft, 0, 0, 60, 50},
    };
    // The same text object goes through all cases with only its alignment changed, so a layout
    // kept from the case before must not hold the ink in its old place.
    for (const auto& c : cases) {
        text.alignment = c.anchor;
        auto image = Render();
        int inside = Lit(image, c.x0, c.y0, c.x1, c.y1);
        int all = Lit(image, 0, 0, kW, kH);
        EXPECT_GT(inside, 50) << static_cast<int>(c.anchor);
        // Equal counts mean that no ink lies outside the expected area. The check before it keeps
        // an empty picture, 0 against 0, from passing.
        EXPECT_EQ(inside, all) << static_cast<int>(c.anchor);
    }
}

TEST_F(ScreenRendererTest, ThePinnedFontsHaveTheTablesLettersAndCyrillic) {
    eng::PinnedFonts fonts;
    // The glyph checks below mean something only when the pinned files were found, so the test
    // stops here otherwise.
    ASSERT_TRUE(fonts.Pinned());
    for (const char* family : {eng::PinnedFonts::kSans, eng::PinnedFonts::kSerif}) {
        EXPECT_EQ(fonts.MissingGlyphs("Příliš žluťoučký kůň úpěl ďábelské ódy ĚŠČŘŽÝÁÍÉÚŮ", family), 0) << family;
        EXPECT_EQ(fonts.MissingGlyphs("Съешь же ещё этих мягких французских булок, да выпей чаю", family), 0) << family;
        EXPECT_EQ(fonts.MissingGlyphs("The quick brown fox – “quotes” … 12:05", family), 0) << family;
    }
}

TEST_F(ScreenRendererTest, AMissingFontFileIsLoggedAndTextStillShows) {
    auto fonts = std::make_shared<const eng::PinnedFonts>(std::vector<std::filesystem::path>{"/nonexistent/Font.ttf"});
    EXPECT_FALSE(fonts->Pinned());
    // The line is there before anything is rendered: making the fonts object is enough to log the
    // missing file.
    EXPECT_TRUE(log->Contains("[RENDER] font file missing: /nonexistent/Font.ttf"));
    // A separate renderer gets these fonts; the fixture's own keeps its default ones. Only the
    // amount of ink is checked below, not the shapes, which depend on the font that steps in.
    eng::ScreenRenderer fallback(sprites, fonts);
    auto& text = Box(*canvas, "Box", {0, 0}, {1, 1}).Add<eng::Text>();
    text.fontSize = 30;
    text.color = {1, 1, 1, 1};
    text.text = "Hello";
    auto image = fallback.Render(engine->Scenes(), {.colour = {0, 0, 0, 1}, .picture = nullptr});
    EXPECT_GT(Lit(image, 0, 0, kW, kH), 50);
}

TEST_F(ScreenRendererTest, AMissingSpriteIsAHatchedBoxAndOneLogLine) {
    auto& box = Box(*canvas, "Box", {0, 0}, {1, 0.5f});
    box.Add<eng::UIImage>().sprite = "no_such_sprite";
    auto image = Render();
    // The second frame shows two things at once: the placeholder count is for the last frame only,
    // so it stays 1, and the log line is not repeated.
    Render();
    EXPECT_EQ(renderer.LastStats().placeholders, 1);
    EXPECT_EQ(log->Count("[RENDER] missing sprite: no_such_sprite"), 1);
    int magenta = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < kW; ++x) {
            Px p = At(image, x, y);
            if (p.r > 180 && p.g < 60 && p.b > 100) ++magenta;
        }
    // The box has 200 x 200 = 40000 pixels. The hatching must cover more than 2000 of them and
    // fewer than 20000.
    EXPECT_GT(magenta, 2000) << "hatching shows";
    EXPECT_LT(magenta, 200 * kW / 2) << "between the hatches the box is light";
    EXPECT_TRUE(Near(At(image, 100, 300), {0, 0, 0}));
}

TEST_F(ScreenRendererTest, SpritesAsShapesSlicedAndWholePicturesTintedByTheColour) {
    sprites.AddShape("round", {eng::SpriteShape::Kind::RoundedRect, 40, 0});
    auto& rounded = Box(*canvas, "Rounded", {0, 0}, {0.5f, 0.25f});  // 100 x 100
    auto& roundedImage = Fill(rounded, {1, 1, 1, 1});
    roundedImage.sprite = "round";

    // A 12 x 12 picture: a 4-pixel red frame around green, sliced at 4.
    auto framed = std::make_shared<eng::Image>(12, 12, eng::PixelFormat::Rgba32);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            bool edge = x < 4 || y < 4 || x >= 8 || y >= 8;
            std::uint8_t* p = framed->Row(y) + x * 4;
            p[0] = edge ? 255 : 0;
            p[1] = edge ? 0 : 255;
            p[2] = 0;
            p[3] = 255;
        }
    // The same picture goes in twice, with and without a border. The differences between "Sliced"
    // and "Whole" therefore come from the border alone.
    sprites.Add("frame", framed, {4, 4, 4, 4});
    sprites.Add("whole", framed);
    auto& sliced = Box(*canvas, "Sliced", {0.5f, 0}, {1, 0.25f});
    Fill(sliced, {1, 1, 1, 1}).sprite = "frame";
    auto& whole = Box(*canvas, "Whole", {0.5f, 0.5f}, {1, 0.75f});
    Fill(whole, {1, 1, 1, 1}).sprite = "whole";
    auto& tinted = Box(*canvas, "Tinted", {0, 0.5f}, {0.5f, 0.75f});
    Fill(tinted, {0.5f, 1, 1, 1}).sprite = "whole";

    auto image = Render();
    EXPECT_TRUE(Near(At(image, 50, 50), {255, 255, 255}));
    // The corner pixel is cut away, while (50, 1) on the straight bottom edge is filled.
    EXPECT_TRUE(Near(At(image, 1, 1), {0, 0, 0})) << "a rounded corner";
    EXPECT_TRUE(Near(At(image, 50, 1), {255, 255, 255}));
    // Sliced: the frame stays 4 pixels wide at 100 x 100.
    EXPECT_TRUE(Near(At(image, 101, 50), {255, 0, 0}, 10));
    // 10 pixels into the box is past the 4-pixel frame. Were the picture merely stretched, the
    // frame would be 33 pixels wide and this pixel still red.
    EXPECT_TRUE(Near(At(image, 110, 50), {0, 255, 0}, 10));
    EXPECT_TRUE(Near(At(image, 150, 95), {0, 255, 0}, 10));
    // Whole: the frame grows with the picture (a third of the width).
    EXPECT_TRUE(Near(At(image, 120, 250), {255, 0, 0}, 10));
    EXPECT_TRUE(Near(At(image, 150, 250), {0, 255, 0}, 10));
    // Tinted: red halved.
    EXPECT_TRUE(Near(At(image, 20, 250), {128, 0, 0}, 4));
}

TEST_F(ScreenRendererTest, TexturesKeepTheirAspectWhenAskedAndRawImagesShowTheirUvPart) {
    // A 20 x 10 picture: left half white, right half blue.
    auto picture = std::make_shared<eng::Image>(20, 10, eng::PixelFormat::Rgb24);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            std::uint8_t* p = picture->Row(y) + x * 3;
            p[0] = x < 10 ? 255 : 0;
            p[1] = x < 10 ? 255 : 0;
            p[2] = 255;
        }
    auto& fit = Box(*canvas, "Fit", {0, 0}, {1, 0.5f});  // 200 x 200: the picture 200 x 100 in the middle
    auto& fitImage = Fill(fit, {1, 1, 1, 1});
    fitImage.texture = picture;
    // The picture's 2:1 shape limits it to 200 x 100 in the square box, from y 50 to 150. The
    // backdrop stays visible above and below, as at (100, 20).
    fitImage.preserveAspect = true;
    auto& raw = Box(*canvas, "Raw", {0, 0.5f}, {1, 1});
    auto& rawImage = raw.Add<eng::RawImage>();
    rawImage.texture = picture;
    rawImage.uvRect = {0.5f, 0, 0.5f, 1};  // the blue half only

    auto image = Render();
    EXPECT_TRUE(Near(At(image, 50, 100), {255, 255, 255}));
    EXPECT_TRUE(Near(At(image, 150, 100), {0, 0, 255}));
    EXPECT_TRUE(Near(At(image, 100, 20), {0, 0, 0})) << "letterboxed";
    // Blue near both ends shows that the chosen half is stretched over the whole width; the full
    // picture would be white at x 10.
    EXPECT_TRUE(Near(At(image, 10, 300), {0, 0, 255}));
    EXPECT_TRUE(Near(At(image, 190, 300), {0, 0, 255}));
}

TEST_F(ScreenRendererTest, TheBackdropIsAspectFilledBehindTheUi) {
    // A 100 x 100 picture: red left, blue right. On 200 x 400 it is scaled 4 times and cut at the sides.
    auto picture = std::make_shared<eng::Image>(100, 100, eng::PixelFormat::Rgb24);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            std::uint8_t* p = picture->Row(y) + x * 3;
            p[0] = x < 50 ? 255 : 0;
            p[2] = x < 50 ? 0 : 255;
        }
    // The scale is the larger of 200 / 100 and 400 / 100, so the picture becomes 400 x 400 and
    // loses 100 pixels on each side. Red meets blue at x 100, and green would show wherever the
    // picture failed to cover.
    auto image = renderer.Render(engine->Scenes(), {.colour = {0, 1, 0, 1}, .picture = picture});
    EXPECT_TRUE(Near(At(image, 0, 0), {255, 0, 0}));
    EXPECT_TRUE(Near(At(image, 95, 399), {255, 0, 0}));
    EXPECT_TRUE(Near(At(image, 105, 200), {0, 0, 255}));
    EXPECT_TRUE(Near(At(image, 199, 399), {0, 0, 255}));
}

TEST_F(ScreenRendererTest, AScreenSizeOutOfTheLimitsIsRefused) {
    struct Case {
        int w, h;
        bool ok;
    };
    // Both limits are inclusive and hold for each side alone: 16 and 8192 pass, while 15 or 8193
    // on one side is enough to refuse. An empty text from CheckSize means the size is accepted.
    const Case cases[] = {{0, 0, false}, {100000, 100000, false}, {15, 400, false}, {16, 16, true},
                          {8192, 8192, true}, {8193, 100, false}, {-5, 100, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(eng::ScreenRenderer::CheckSize(c.w, c.h).empty(), c.ok) << c.w << "x" << c.h;
    }
    engine->GetPlatform().screenWidth = 0;
    engine->GetPlatform().screenHeight = 0;
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared.
    try {
        Render();
        FAIL() << "a 0x0 screen was drawn";
    } catch (const eng::ScreenSizeError& e) {
        EXPECT_EQ(std::string(e.what()), "the screen size 0x0 is out of the limits: each side 16 to 8192 pixels");
    }
    engine->GetPlatform().screenWidth = 100000;
    engine->GetPlatform().screenHeight = 100000;
    EXPECT_THROW(Render(), eng::ScreenSizeError);
}

TEST_F(ScreenRendererTest, GraphicsUnderNoCanvasAreSkippedWithALogLine) {
    auto& loose = engine->Scenes().GetSceneByName("S")->CreateRoot("LoosePage");
    loose.Add<eng::RectTransform>();
    Fill(loose, {1, 1, 1, 1});
    // The fixture's canvas is empty in this test, so any lit pixel would come from the loose page.
    auto image = Render();
    Render();
    EXPECT_EQ(Lit(image, 0, 0, kW, kH), 0);
    EXPECT_EQ(log->Count("[RENDER] LoosePage has graphics but no canvas: it is not drawn"), 1);
}

TEST_F(ScreenRendererTest, LayoutsAreKeptBetweenFramesAndMadeAgainWhenTheTextChanges) {
    auto& text = Box(*canvas, "Box", {0, 0}, {1, 1}).Add<eng::Text>();
    text.text = "Jedna";
    text.fontSize = 20;
    Render();
    // The count is for the last frame only: 1 for the first layout, 0 when it is reused, and 1
    // again for the new text.
    EXPECT_EQ(renderer.LastStats().layoutsMade, 1);
    Render();
    EXPECT_EQ(renderer.LastStats().layoutsMade, 0);
    text.text = "Dva";
    Render();
    EXPECT_EQ(renderer.LastStats().layoutsMade, 1);
}

}  // namespace
