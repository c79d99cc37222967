// Nested rows and columns with every kind of child a layout group meets: sizes from layout
// elements, from nested groups and from the rectangle itself, flexible and force-expanded
// children, alignments, and children left out (inactive, ignoring layout, disabled components).
// The expected rectangles were taken from the layout before its component lookups were cached,
// so they pin that the faster rebuild places everything exactly as before, to the last bit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRebuilder.h"
#include "tests/support/EngineFixture.h"

namespace {

// Builds three separate layout trees, Column, Bar and Strip, under one canvas and compares world
// rectangles after a rebuild. World y grows upward, so a column fills from its top edge toward
// smaller y values.
class LayoutGroupTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->GetPlatform().screenWidth = 1000;
        engine->GetPlatform().screenHeight = 1500;
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
            auto& root = s.Object("Canvas");
            root.Add<eng::Canvas>();
            root.Add<eng::RectTransform>();

            auto& column = root.CreateChild("Column");
            auto& columnRect = column.Add<eng::RectTransform>();
            // The top centre is pinned at x = 500 - 30 = 470 and y = 1500 - 20 = 1480. The height
            // of 0 is replaced by the fitter, and the column grows downward from that edge.
            columnRect.anchorMin = columnRect.anchorMax = columnRect.pivot = {0.5f, 1};
            columnRect.sizeDelta = {500, 0};
            columnRect.anchoredPosition = {-30, -20};
            auto& columnGroup = column.Add<eng::VerticalLayoutGroup>();
            // The order is left, right, top, bottom. The height becomes 16 + 4 padding, four gaps
            // of 6.5 and children of 30, 56, 47.5, 35 and 41, which makes 255.5.
            columnGroup.padding = {12, 8, 16, 4};
            columnGroup.spacing = 6.5f;
            columnGroup.childAlignment = eng::TextAnchor::UpperCenter;
            columnGroup.childForceExpandWidth = false;
            columnGroup.childForceExpandHeight = false;
            column.Add<eng::ContentSizeFitter>().verticalFit = eng::ContentSizeFitter::FitMode::PreferredSize;
            column.Add<eng::Graphic>();  // components the lookups must skip

            auto add = [](eng::SceneObject& parent, const std::string& name, eng::Vector2 size) -> eng::SceneObject& {
                auto& o = parent.CreateChild(name);
                o.Add<eng::RectTransform>().sizeDelta = size;
                o.Add<eng::Graphic>();
                return o;
            };

            auto& a = add(column, "A", {10, 10});
            auto& ae = a.Add<eng::LayoutElement>();
            // The larger of minimum and preferred height wins, so A is 30 high.
            ae.minHeight = 30;
            ae.preferredHeight = 20;  // below its minimum
            ae.preferredWidth = 333.3f;

            auto& row = add(column, "Row", {50, 50});
            // The row gets its size from its cells and not from its own 50 x 50: width 5 + 7 + 60
            // + 75 + 90 + 2 * 4 = 245, height 3 + 9 + 44 = 56.
            auto& rowGroup = row.Add<eng::HorizontalLayoutGroup>();
            rowGroup.padding = {5, 7, 3, 9};
            rowGroup.spacing = 4;
            rowGroup.childAlignment = eng::TextAnchor::LowerRight;
            rowGroup.childForceExpandWidth = false;
            rowGroup.childForceExpandHeight = false;
            for (int i = 0; i < 3; ++i) {
                auto& cell = add(row, "Cell" + std::to_string(i), {40.0f + 11 * i, 25.0f + 7 * i});
                auto& e = cell.Add<eng::LayoutElement>();
                e.preferredWidth = 60.0f + 15 * i;
                // The row is given exactly its preferred width, so there is no surplus to share
                // and Cell1 stays 75 wide.
                if (i == 1) e.flexibleWidth = 2;
                // Raises Cell2 from its rectangle's 39 to 44. The other cells keep the heights of
                // their rectangles, 25 and 32, and stand on the bottom padding because of
                // LowerRight.
                if (i == 2) e.minHeight = 44;
            }
            auto& off = add(row, "Off", {70, 70});
            // An inactive child takes neither width nor a gap, and its rectangle stays 70 x 70
            // about the row's centre.
            off.SetActive(false);

            auto& plain = add(column, "Plain", {123.25f, 47.5f});
            auto& disabledElement = plain.Add<eng::LayoutElement>();
            disabledElement.preferredHeight = 999;
            // With the element disabled the size comes from the rectangle again, so Plain is 47.5
            // high and not 999.
            disabledElement.SetEnabled(false);

            auto& ignored = add(column, "Ignored", {80, 80});
            ignored.Add<eng::LayoutElement>().ignoreLayout = true;
            // Kept as an offset from the column's centre: (470 + 3, 1352.25 + 4) is the middle of
            // the 80 x 80 box, so its corner is (433, 1316.25).
            ignored.GetComponent<eng::RectTransform>()->anchoredPosition = {3, 4};

            auto& sleepyGroup = add(column, "SleepyGroup", {90, 35});
            // A disabled group does not report a size for its children or place them. SleepyGroup
            // counts with its own 90 x 35, and Inner stays 400 x 400 around its centre.
            sleepyGroup.Add<eng::HorizontalLayoutGroup>().SetEnabled(false);
            add(sleepyGroup, "Inner", {400, 400});

            auto& tail = add(column, "Tail", {10, 10});
            auto& te = tail.Add<eng::LayoutElement>();
            te.preferredHeight = 41;
            // The only flexible width in the column: Tail fills the whole 500 - 12 - 8 = 480,
            // while its siblings are centred at their own widths.
            te.flexibleWidth = 1;

            // A row that does not control its children's sizes, centred, with surplus.
            auto& bar = root.CreateChild("Bar");
            auto& barRect = bar.Add<eng::RectTransform>();
            barRect.anchorMin = barRect.anchorMax = barRect.pivot = {0, 0};
            barRect.sizeDelta = {700, 90};
            auto& barGroup = bar.Add<eng::HorizontalLayoutGroup>();
            barGroup.childControlWidth = false;
            barGroup.childControlHeight = false;
            barGroup.childAlignment = eng::TextAnchor::MiddleCenter;
            barGroup.spacing = 10;
            // The widths and three gaps take 460 of 700. The surplus of 240 is shared as 60 per
            // tab, and each tab is centred in its wider slot: Tab0 starts at 30, Tab1 at 160 + 10
            // + 30 = 200.
            for (int i = 0; i < 4; ++i) add(bar, "Tab" + std::to_string(i), {100.0f + 5 * i, 30.0f + 10 * i});
            // And one that force-expands.
            auto& strip = root.CreateChild("Strip");
            auto& stripRect = strip.Add<eng::RectTransform>();
            stripRect.anchorMin = {0, 0};
            stripRect.anchorMax = {1, 0};
            stripRect.pivot = {0.5f, 0};
            stripRect.sizeDelta = {-100, 60};
            stripRect.anchoredPosition = {0, 200};
            strip.Add<eng::HorizontalLayoutGroup>().padding = {10, 10, 5, 5};
            // Slot0's minimum of 0 does not shrink it below its rectangle's 20. The bases 20, 150
            // and 300 leave 410 of the inner 880, so each slot gains about 136.67.
            for (int i = 0; i < 3; ++i) add(strip, "Slot" + std::to_string(i), {20, 20}).Add<eng::LayoutElement>().minWidth = 150.0f * i;
        });
        scene = &engine->Scenes().LoadScene("S");
    }

    // Looks the name up in the whole scene, inactive objects included, so a new object needs a
    // name of its own.
    eng::Rect RectOf(const std::string& name) { return scene->Find(name)->GetComponent<eng::RectTransform>()->WorldRect(); }

    eng::Scene* scene = nullptr;
};

// One world rectangle: x and y are its lower left corner.
struct Expected {
    const char* name;
    float x, y, width, height;
};

TEST_F(LayoutGroupTest, EveryRectangleLandsWhereTheLayoutAlwaysPutIt) {
    // One call per tree is enough: rebuilding Column also lays out the nested Row and its cells.
    for (const char* root : {"Column", "Bar", "Strip"})
        eng::LayoutRebuilder::ForceRebuildLayoutImmediate(*scene->Find(root)->GetComponent<eng::RectTransform>());
    // Digits such as 60.0000076 are float rounding that belongs to the expected result. Tidying
    // them, or changing the order of the layout arithmetic, makes the exact comparison below fail.
    const std::vector<Expected> expected = {
        {"Column", 220, 1224.5, 500, 255.5},
        {"A", 305.350006, 1434, 333.300018, 30},
        {"Row", 349.5, 1371.5, 245, 56},
        {"Cell0", 354.5, 1380.5, 60, 25},
        {"Cell1", 418.5, 1380.5, 75, 32},
        {"Cell2", 497.5, 1380.5, 90, 44},
        {"Off", 437, 1364.5, 70, 70},
        {"Plain", 410.375, 1317.5, 123.25, 47.5},
        {"Ignored", 433, 1316.25, 80, 80},
        {"SleepyGroup", 427, 1276, 90, 35},
        {"Inner", 272, 1093.5, 400, 400},
        {"Tail", 232, 1228.5, 480, 41},
        {"Bar", 0, 0, 700, 90},
        {"Tab0", 30, 30, 100, 30},
        {"Tab1", 200, 25, 105, 40},
        {"Tab2", 375, 20, 110, 50},
        {"Tab3", 555, 15, 115, 60},
        {"Strip", 50, 200, 900, 60},
        {"Slot0", 60.0000076, 205, 156.666687, 50},
        {"Slot1", 216.666656, 205, 286.666687, 50},
        {"Slot2", 503.333405, 205, 436.666718, 50},
    };
    for (auto& e : expected) {
        eng::Rect r = RectOf(e.name);
        EXPECT_EQ(r.x, e.x) << e.name;
        EXPECT_EQ(r.y, e.y) << e.name;
        EXPECT_EQ(r.width, e.width) << e.name;
        EXPECT_EQ(r.height, e.height) << e.name;
    }
}

}  // namespace
