/*
 * Tests the immediate-mode GUI by queueing clicks and stepping the engine. A panel registers a
 * drawing callback in Awake; during a Step the callback asks for its widgets, a Button call
 * returns true when it takes the pending click, and LastPass keeps the widgets drawn. Clicks wait
 * in a queue until a Step uses them.
 */
#include "engine/render/ImmediateGui.h"

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

class Panel : public eng::Behaviour {
public:
    int clicksA = 0;
    int clicksB = 0;

protected:
    void Awake() override {
        // Registered with this object as owner, which ties the callback to it: the last test
        // relies on it not running while the owner is inactive or after it is destroyed.
        eng::ImmediateGui::Get().Add(*this, [this](eng::ImmediateGui& gui) {
            if (gui.Button({0, 0, 100, 50}, "A")) ++clicksA;
            // A covers y from 0 to 50 and B from 40 to 90. A click at y = 45 is inside both and
            // goes to A, because A is asked first.
            if (gui.Button({0, 40, 100, 50}, "B")) ++clicksB;  // overlaps A by 10 px
            gui.Label({0, 100, 200, 40}, "status");
        });
    }
};

class ImmediateGuiTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("Panel").Add<Panel>(); });
        auto& scene = engine->Scenes().LoadScene("S");
        object = &scene.Root(0);
        panel = object->GetComponent<Panel>();
    }
    eng::ImmediateGui& gui = eng::ImmediateGui::Get();
    eng::SceneObject* object = nullptr;
    Panel* panel = nullptr;
};

TEST_F(ImmediateGuiTest, APassRecordsItsWidgetsAndAScriptedClickReachesTheFirstButtonUnderIt) {
    Step();
    ASSERT_EQ(gui.LastPass().size(), 3u);
    EXPECT_EQ(gui.LastPass()[0].kind, eng::GuiWidget::Kind::Button);
    EXPECT_EQ(gui.LastPass()[2].kind, eng::GuiWidget::Kind::Label);
    EXPECT_EQ(gui.LastPass()[2].rect, eng::Rect(0, 100, 200, 40));

    struct Case {
        const char* what;
        eng::Vector2 point;
        int a, b;
    };
    for (const Case& c : {Case{"inside A only", {50, 10}, 1, 0}, Case{"where A and B overlap", {50, 45}, 1, 0},
                          Case{"inside B only", {50, 60}, 0, 1}}) {
        SCOPED_TRACE(c.what);
        panel->clicksA = panel->clicksB = 0;
        gui.Click(c.point);
        Step();
        EXPECT_EQ(panel->clicksA, c.a);
        EXPECT_EQ(panel->clicksB, c.b);
        EXPECT_EQ(gui.FindWidget("A")->clicked, c.a == 1);
        Step();  // a click is used once
        EXPECT_EQ(panel->clicksA + panel->clicksB, 1);
    }
}

TEST_F(ImmediateGuiTest, OnePassTakesOneClickAndAClickNoButtonTakesIsReported) {
    gui.ClickButton("B");
    gui.ClickButton("B");
    gui.Click({500, 500});
    gui.ClickButton("Missing");
    // Four clicks are queued and a pass takes one, so it needs this Step, the next one and Step(2)
    // to empty the queue. Clicks that hit nothing are used up as well, with a warning.
    Step();
    EXPECT_EQ(panel->clicksB, 1);
    Step();
    EXPECT_EQ(panel->clicksB, 2);
    Step(2);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[GUI] A click at (500, 500) hit no button"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[GUI] No button \"Missing\" to click"));
    EXPECT_EQ(gui.PendingClicks(), 0u);
}

TEST_F(ImmediateGuiTest, AnInactiveOrDestroyedOwnerDrawsNothing) {
    object->SetActive(false);
    gui.ClickButton("A");
    Step();
    EXPECT_TRUE(gui.LastPass().empty());
    EXPECT_EQ(panel->clicksA, 0);
    object->SetActive(true);
    Step();
    EXPECT_EQ(gui.LastPass().size(), 3u);
    eng::Destroy(*object);
    // After the destruction only the gui is asked, since object and panel no longer point to
    // something that may be read.
    Step(2);
    EXPECT_TRUE(gui.LastPass().empty());
}

}  // namespace
