/*
 * Checks the debug overlay: a button with one text label per picture, and outlines in the scene
 * that the button turns on and off. The fixture leads three pictures into three different states,
 * one tracked, one limited and one forgotten. The tests then read what the last frame recorded in
 * the shared GUI and draw lists, which is why a frame has to pass after each click.
 */
#include "app/ar/TargetDebug.h"

#include <gtest/gtest.h>

#include "engine/render/DebugDraw.h"
#include "engine/render/ImmediateGui.h"
#include "tests/app/ar/ArTestSupport.h"
#include "tests/engine/xr/XrFixture.h"

namespace {

using Kind = eng::DebugDrawCommand::Kind;

class TargetDebugTest : public test::XrFixture {
protected:
    void SetUp() override {
        // The switch is static, so its value outlives a single test; it is reset here and again in
        // TearDown, which also runs after a failed assertion.
        TargetDebug::DebugMode = false;
        LibraryOf({"Poster", "Statue", "Gone"}, 0.5f);  // 64 x 32 pictures: 0.5 x 0.25 m
        test::Staged staged(*sessionObject->GetScene(), "Debug");
        debug = &staged.Add<TargetDebug>();
        debug->_trackedImageManager = images;
        staged.Wake();
        tracker->Show("Poster", {{0, 0, 1}, eng::Quaternion::Euler(-90, 0, 0)});
        tracker->Show("Statue", {{0.5f, 0, 2}, eng::Quaternion::Identity});
        tracker->Show("Gone", {{0, 1, 2}, eng::Quaternion::Identity});
        // All three pictures have to be seen before two of them are withdrawn, otherwise there
        // would be no earlier tracking for "Statue" and "Gone" to lose.
        Frames(3);
        tracker->Hide("Statue");
        tracker->Forget("Gone");
        Frames(2);
    }
    void TearDown() override { TargetDebug::DebugMode = false; }

    eng::ImmediateGui& gui = eng::ImmediateGui::Get();
    eng::DebugDraw& draw = eng::DebugDraw::Get();
    TargetDebug* debug = nullptr;
};

TEST_F(TargetDebugTest, TheButtonAndOneLabelPerTrackableAreDrawnEachPass) {
    const auto& pass = gui.LastPass();
    // One button and three labels. The forgotten picture keeps its label and reads None.
    ASSERT_EQ(pass.size(), 4u);
    EXPECT_EQ(pass[0].kind, eng::GuiWidget::Kind::Button);
    EXPECT_EQ(pass[0].text, "Debug");
    EXPECT_EQ(pass[0].rect, eng::Rect(50, 150, 250, 150));
    const char* texts[] = {"Poster Tracking", "Statue Limited", "Gone None"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(pass[1 + i].kind, eng::GuiWidget::Kind::Label);
        EXPECT_EQ(pass[1 + i].text, texts[i]);
        // The rows are 45 apart and 40 high, so the labels start at 100, 145 and 190 and do not
        // overlap.
        EXPECT_EQ(pass[1 + i].rect, eng::Rect(0, 100.0f + 45.0f * static_cast<float>(i), 200, 40));
    }
}

TEST_F(TargetDebugTest, TheDebugButtonTogglesTheOutlinesGreenWhenTrackedRedWhenLimited) {
    EXPECT_TRUE(draw.Commands().empty());
    gui.ClickButton("Debug");
    // The click is handled during this frame. The outlines are looked for only after one more, so
    // the order of handling and drawing within a frame does not matter.
    Frames(1);
    EXPECT_TRUE(TargetDebug::DebugMode);
    Frames(1);

    struct Case {
        const char* name;
        float labelSize;
        eng::Color color;
        eng::Vector3 position;
    };
    const Case cases[] = {{"Poster", 50, eng::Color(0, 1, 0, 1), {0, 0, 1}},
                          {"Statue", 30, eng::Color(1, 0, 0, 1), {0.5f, 0, 2}}};
    auto labels = draw.CommandsOf(Kind::Label);
    auto rects = draw.CommandsOf(Kind::WireRect);
    ASSERT_EQ(labels.size(), 2u);  // nothing for the picture that is not tracked at all
    ASSERT_EQ(rects.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labels[i].text, c.name);
        EXPECT_EQ(labels[i].extent, c.labelSize);
        EXPECT_EQ(labels[i].color, c.color);
        EXPECT_EQ(labels[i].lineWidth, 3);
        EXPECT_EQ(labels[i].position, c.position);
        EXPECT_EQ(rects[i].color, c.color);
        EXPECT_EQ(rects[i].lineWidth, 3);
        EXPECT_EQ(rects[i].position, c.position);
        // The width is the 0.5 m given to the library, and the height follows from the 64 x 32
        // pixels: 0.5 x 32 / 64 = 0.25.
        EXPECT_EQ(rects[i].size, eng::Vector2(0.5f, 0.25f));
    }
    EXPECT_EQ(rects[0].rotation, eng::Quaternion::Euler(-90, 0, 0));

    gui.ClickButton("Debug");
    Frames(1);
    EXPECT_FALSE(TargetDebug::DebugMode);
    Frames(1);
    EXPECT_TRUE(draw.Commands().empty());
}

}  // namespace
