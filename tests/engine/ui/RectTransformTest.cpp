/*
 * Checks how nested UI rectangles resolve to screen pixels and which screen points hit them. The
 * fixture loads a canvas, a panel inside it and an item inside the panel on a 1000 x 2000 screen;
 * the tests then set layout fields and read the resulting rectangles back. World coordinates start
 * at the bottom left with y pointing up, and a child's numbers build on its parent's result.
 * Layout fields that a test leaves alone keep their defaults, and some expected values depend on
 * those.
 */
#include "engine/ui/RectTransform.h"

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "tests/support/EngineFixture.h"

namespace {

class RectTransformTest : public test::EngineFixture {
protected:
    // The screen size is set before the scene loads, so the canvas has its 1000 x 2000 pixels when
    // a test starts. The three pointers are borrowed from the loaded scene and are not freed here.
    void SetUp() override {
        engine->GetPlatform().screenWidth = 1000;
        engine->GetPlatform().screenHeight = 2000;
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
            auto& root = s.Object("Canvas");
            root.Add<eng::Canvas>();
            root.Add<eng::RectTransform>();
            root.CreateChild("Panel").Add<eng::RectTransform>();
            root.FindChild("Panel")->CreateChild("Item").Add<eng::RectTransform>();
        });
        auto& scene = engine->Scenes().LoadScene("S");
        canvas = scene.Root(0).GetComponent<eng::RectTransform>();
        panel = scene.Find("Panel")->GetComponent<eng::RectTransform>();
        item = scene.Find("Item")->GetComponent<eng::RectTransform>();
    }
    eng::RectTransform* canvas = nullptr;
    eng::RectTransform* panel = nullptr;
    eng::RectTransform* item = nullptr;
};

TEST_F(RectTransformTest, ARootCanvasCoversTheScreen) {
    EXPECT_EQ(canvas->WorldRect(), eng::Rect(0, 0, 1000, 2000));
}

TEST_F(RectTransformTest, AnchorsPivotAndPositionPlaceTheRectangleThroughTheParents) {
    // Panel: stretched over the lower half with 10 px margins.
    panel->anchorMin = {0, 0};
    panel->anchorMax = {1, 0.5f};
    panel->SetOffsetMin({10, 10});
    panel->SetOffsetMax({-10, -10});
    // The anchors span 0 to 1000 both ways, and 10 px off each edge leaves 10 to 990.
    EXPECT_EQ(panel->WorldRect(), eng::Rect(10, 10, 980, 980));
    EXPECT_EQ(panel->Size(), eng::Vector2(980, 980));

    // Item: 100 x 50, pivot at its top right, anchored 20 px left of and below the panel's top right.
    item->anchorMin = item->anchorMax = {1, 1};
    item->pivot = {1, 1};
    item->sizeDelta = {100, 50};
    item->anchoredPosition = {-20, -20};
    // The panel's top right is (990, 990), so the item's pivot lands on (970, 970). The pivot is
    // the item's own top right, which gives x = 970 - 100 and y = 970 - 50.
    EXPECT_EQ(item->WorldRect(), eng::Rect(870, 920, 100, 50));
    // Local rectangles are measured from the pivot, so one with its pivot at the top right lies
    // wholly in the negatives.
    EXPECT_EQ(item->GetRect(), eng::Rect(-100, -50, 100, 50));

    // Resizing keeps the pivot in place: the right edge stays at 970 and the left one moves to 970
    // - 300 = 670.
    item->SetSizeWithCurrentAnchors(eng::RectTransform::Axis::Horizontal, 300);
    EXPECT_EQ(item->WorldRect(), eng::Rect(670, 920, 300, 50));
}

TEST_F(RectTransformTest, ScaleAndRotationOfTheTransformApplyAroundThePivot) {
    panel->sizeDelta = {200, 100};  // centred on the screen
    panel->GetSceneObject().GetTransform().localScale = {2, 2, 1};
    // Doubled about its centre (500, 1000), the 200 x 100 panel reaches 200 px to either side and
    // 100 px up and down.
    EXPECT_EQ(panel->WorldRect(), eng::Rect(300, 900, 400, 200));
    item->sizeDelta = {10, 10};
    item->anchoredPosition = {50, 0};  // 50 local units right of the panel's centre: 100 px
    EXPECT_EQ(item->WorldCenter(), eng::Vector2(600, 1000));

    panel->GetSceneObject().GetTransform().localScale = {1, 1, 1};
    panel->GetSceneObject().GetTransform().localRotation = eng::Quaternion::Euler(0, 0, 90);
    eng::Rect turned = panel->WorldRect();
    // The turn goes through sines and cosines, so the swapped sides are compared with a tolerance.
    EXPECT_NEAR(turned.width, 100, 1e-3);
    EXPECT_NEAR(turned.height, 200, 1e-3);
    // The turned panel covers x 450 to 550 and y 900 to 1100.
    EXPECT_TRUE(panel->ContainsScreenPoint({500, 1090}));
    EXPECT_FALSE(panel->ContainsScreenPoint({590, 1000}));  // inside the unturned rectangle only

    panel->GetSceneObject().GetTransform().localScale = {0, 1, 1};
    // A zero scale on one axis leaves no area, so not even the pivot's own point is a hit.
    EXPECT_FALSE(panel->ContainsScreenPoint({500, 1000}));
}

TEST_F(RectTransformTest, AFlatDepthScaleStillHitsOnlyTheDrawnRectangle) {
    // A map marker is shown at scale (1, 1, 0): drawn like (1, 1, 1), so hit like it, and never
    // everywhere on the screen.
    struct FlatCase {
        const char* name;
        eng::Vector3 scale;
        eng::Vector2 point;
        bool inside;
    };
    const FlatCase cases[] = {
        {"flat, on the pin", {1, 1, 0}, {505, 1030}, true},
        {"flat, far away", {1, 1, 0}, {60, 300}, false},
        {"flat, just right of it", {1, 1, 0}, {521, 1030}, false},
        {"flat and doubled, in the doubled part", {2, 2, 0}, {535, 1070}, true},
        {"flat and doubled, beyond it", {2, 2, 0}, {545, 1030}, false},
        {"flat, below its foot", {1, 1, 0}, {505, 990}, false},
        {"no height", {1, 0, 0}, {500, 1000}, false},
    };
    // A 40 x 40 pin whose foot (its pivot) is the screen's centre.
    panel->sizeDelta = {40, 40};
    // Unscaled, the pin covers x 480 to 520 and y 1000 to 1040; doubled, x 460 to 540 and y 1000
    // to 1080. The points in the table lie just inside or outside these bounds, apart from the far
    // one and the one on the pivot.
    panel->pivot = {0.5f, 0};
    for (const auto& c : cases) {
        panel->GetSceneObject().GetTransform().localScale = c.scale;
        EXPECT_EQ(panel->ContainsScreenPoint(c.point), c.inside) << c.name;
    }
}

TEST_F(RectTransformTest, OffsetsMoveOneEdgeOnly) {
    panel->anchorMin = {0, 0};
    panel->anchorMax = {1, 1};
    panel->sizeDelta = {0, 0};
    // The bottom edge has to stay at 0. Changing the size alone would shrink the panel about its
    // centred pivot, to y 50 to 1950.
    panel->SetOffsetMax({0, -100});
    EXPECT_EQ(panel->WorldRect(), eng::Rect(0, 0, 1000, 1900));
    EXPECT_EQ(panel->OffsetMin(), eng::Vector2(0, 0));
    EXPECT_EQ(panel->OffsetMax(), eng::Vector2(0, -100));
}

}  // namespace
