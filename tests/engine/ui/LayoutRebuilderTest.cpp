/*
 * Checks when a layout is rebuilt and what the rebuild does to a vertical list. SetUp builds a
 * list of three rows with a size fitter, the middle row left out of the layout, and does not
 * rebuild it. Tests then either force a rebuild, which takes effect at once, or mark a row and let
 * the next Step do the work. The rebuilder's counters show how often each way ran; their expected
 * totals are absolute, so each test relies on them starting at zero.
 */
#include "engine/ui/LayoutRebuilder.h"

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "tests/support/EngineFixture.h"

namespace {

class LayoutRebuilderTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->GetPlatform().screenWidth = 1000;
        engine->GetPlatform().screenHeight = 1000;
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
            auto& root = s.Object("Canvas");
            root.Add<eng::Canvas>();
            root.Add<eng::RectTransform>();
            auto& listObject = root.CreateChild("List");
            auto& rect = listObject.Add<eng::RectTransform>();
            rect.anchorMin = rect.anchorMax = rect.pivot = {0, 1};  // top left of the screen
            // The height of 10 is a placeholder that no rebuild produces, so a test can tell from
            // it whether the layout has run.
            rect.sizeDelta = {300, 10};
            auto& group = listObject.Add<eng::VerticalLayoutGroup>();
            group.padding = {10, 10, 20, 5};
            group.spacing = 4;
            // Without this, rows would share spare height even with no flexible height of their
            // own.
            group.childForceExpandHeight = false;
            listObject.Add<eng::ContentSizeFitter>().verticalFit = eng::ContentSizeFitter::FitMode::PreferredSize;
            for (int i = 0; i < 3; ++i) {
                auto& row = listObject.CreateChild("Row" + std::to_string(i));
                row.Add<eng::RectTransform>();
                row.Add<eng::LayoutElement>().preferredHeight = 50.0f + 10.0f * static_cast<float>(i);
            }
            // Row1's preferred 60 must not reach the total, and neither must a gap for it.
            listObject.FindChild("Row1")->GetComponent<eng::LayoutElement>()->ignoreLayout = true;
        });
        auto& scene = engine->Scenes().LoadScene("S");
        list = scene.Find("List")->GetComponent<eng::RectTransform>();
        row0 = scene.Find("Row0")->GetComponent<eng::RectTransform>();
        row1 = scene.Find("Row1")->GetComponent<eng::RectTransform>();
        row2 = scene.Find("Row2")->GetComponent<eng::RectTransform>();
    }
    eng::RectTransform *list = nullptr, *row0 = nullptr, *row1 = nullptr, *row2 = nullptr;
};

TEST_F(LayoutRebuilderTest, AnImmediateRebuildStacksTheRowsAndFitsTheListToThem) {
    // Taken before the rebuild, because a group that wrongly placed this row would overwrite these
    // values.
    eng::Vector2 position = row1->anchoredPosition, size = row1->sizeDelta, anchor = row1->anchorMin;
    eng::LayoutRebuilder::ForceRebuildLayoutImmediate(*list);
    // 20 top + 50 + 4 + 70 + 5 bottom; the ignored row is left out.
    EXPECT_FLOAT_EQ(list->Size().y, 149);
    // The list hangs from the screen's top at 1000: 1000 - 149 = 851. Row0 lies below 20 of
    // padding at 980 - 50 = 930, and Row2 follows directly at 930 - 4 - 70 = 856. The width is 300
    // - 10 - 10 = 280.
    EXPECT_EQ(list->WorldRect(), eng::Rect(0, 851, 300, 149));
    EXPECT_EQ(row0->WorldRect(), eng::Rect(10, 930, 280, 50));
    EXPECT_EQ(row2->WorldRect(), eng::Rect(10, 856, 280, 70));
    EXPECT_EQ(row1->anchoredPosition, position);  // the ignored row keeps its own placement
    EXPECT_EQ(row1->sizeDelta, size);
    EXPECT_EQ(row1->anchorMin, anchor);
    EXPECT_EQ(eng::LayoutRebuilder::Get().ImmediateRebuildCount(), 1);
    EXPECT_EQ(eng::LayoutRebuilder::Get().RebuildCount(*list), 1);
}

TEST_F(LayoutRebuilderTest, AMarkedRebuildRunsOnceAtTheNextLayoutPassFromTheLayoutRoot) {
    auto& rebuilder = eng::LayoutRebuilder::Get();
    eng::LayoutRebuilder::MarkLayoutForRebuild(*row0);  // its parent lays it out: the list is marked
    eng::LayoutRebuilder::MarkLayoutForRebuild(*row2);
    // Both rows lead to the same layout root, so two marks make one pending rebuild.
    EXPECT_EQ(rebuilder.PendingCount(), 1u);
    EXPECT_TRUE(rebuilder.IsMarked(*list));
    EXPECT_FLOAT_EQ(list->Size().y, 10);  // nothing yet
    Step();
    EXPECT_FLOAT_EQ(list->Size().y, 149);
    EXPECT_EQ(rebuilder.MarkedRebuildCount(), 1);
    EXPECT_EQ(rebuilder.PendingCount(), 0u);
    // The mark was used up by the pass before, so a further frame must not rebuild again.
    Step();
    EXPECT_EQ(rebuilder.MarkedRebuildCount(), 1);
}

TEST_F(LayoutRebuilderTest, FlexibleRowsShareTheSpaceLeftOver) {
    // The fitter has to be off, or it would set the height back to the preferred 149 and leave
    // nothing to share.
    list->GetComponent<eng::ContentSizeFitter>()->SetEnabled(false);
    list->sizeDelta.y = 225;  // 76 more than the rows, gaps and padding ask for
    row2->GetComponent<eng::LayoutElement>()->flexibleHeight = 1;
    eng::LayoutRebuilder::ForceRebuildLayoutImmediate(*list);
    EXPECT_FLOAT_EQ(row0->Size().y, 50);
    // Row2 is the only flexible row, so it takes the whole surplus: 70 + 76 = 146.
    EXPECT_FLOAT_EQ(row2->Size().y, 146);
}

}  // namespace
