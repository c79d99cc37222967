/*
 * Feeds pointer input into a scene of overlapping canvases and checks which object's handlers are
 * called, and in what order. Down, Move, Up and Tap queue events, and Step delivers them, so a
 * test looks at results only after a Step. Recorder components write each call into one shared
 * list, which SetUp and TapAt empty. Further tests put a button, a press trigger or a toggle on
 * the full-screen Back object, and a last one without a scene checks the list of presses.
 */
#include "engine/ui/PointerInput.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/PressTrigger.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"
#include "tests/support/EngineFixture.h"

namespace {

// Shared by the recorders of both scenes, so the list shows the order of calls across objects. It
// outlives a single test and has to be cleared in SetUp.
std::vector<std::string> events;

class Recorder : public eng::Behaviour,
                 public eng::IPointerDownHandler,
                 public eng::IPointerUpHandler,
                 public eng::IPointerClickHandler,
                 public eng::IBeginDragHandler,
                 public eng::IDragHandler,
                 public eng::IEndDragHandler {
public:
    void OnPointerDown(eng::PointerEventData&) override { Note("down"); }
    void OnPointerUp(eng::PointerEventData&) override { Note("up"); }
    void OnPointerClick(eng::PointerEventData&) override { Note("click"); }
    void OnBeginDrag(eng::PointerEventData&) override { Note("begin"); }
    // The cast drops fractions, so the tests use whole-pixel moves.
    void OnDrag(eng::PointerEventData& d) override { Note("drag " + std::to_string(static_cast<int>(d.delta.x))); }
    void OnEndDrag(eng::PointerEventData&) override { Note("end"); }

private:
    // Names the object that handled the event, which need not be the one whose graphic was hit.
    void Note(const std::string& what) { events.push_back(GetSceneObject().Name() + " " + what); }
};

// Throws from inside event delivery, to show that the exception ends up in the log and does not
// come out of Step.
class Thrower : public eng::Behaviour, public eng::IPointerClickHandler {
public:
    void OnPointerClick(eng::PointerEventData&) override { throw std::runtime_error("click handler failed"); }
};

// Anchors and pivot at the lower left make r's position an offset from the parent's lower left
// corner. Front at (0, 0) inside Panel at (100, 100) therefore covers 100 to 300 on the screen.
eng::SceneObject& Box(eng::SceneObject& parent, const std::string& name, eng::Rect r) {
    auto& o = parent.CreateChild(name);
    auto& rect = o.Add<eng::RectTransform>();
    rect.anchorMin = rect.anchorMax = {0, 0};
    rect.pivot = {0, 0};
    rect.anchoredPosition = r.Position();
    rect.sizeDelta = r.Size();
    return o;
}

class PointerInputTest : public test::EngineFixture {
protected:
    void SetUp() override {
        events.clear();
        engine->GetPlatform().screenWidth = 1000;
        engine->GetPlatform().screenHeight = 1000;
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
            auto& root = s.Object("Canvas");
            root.Add<eng::Canvas>();
            root.Add<eng::RectTransform>();
            Box(root, "Back", {0, 0, 1000, 1000}).Add<eng::UIImage>();
            root.FindChild("Back")->Add<Recorder>();
            auto& panel = Box(root, "Panel", {100, 100, 400, 400});
            panel.Add<eng::CanvasGroup>();
            Box(panel, "Front", {0, 0, 200, 200}).Add<eng::UIImage>();  // no handler: its parent takes it
            panel.Add<Recorder>();
            auto& overlay = s.Object("Overlay");
            overlay.Add<eng::Canvas>().sortingOrder = 5;
            overlay.Add<eng::RectTransform>();
            Box(overlay, "Top", {800, 800, 100, 100}).Add<eng::UIImage>();
            overlay.FindChild("Top")->Add<Recorder>();
        });
        engine->Scenes().Define("Under", [](eng::SceneBuilder& s) {
            auto& root = s.Object("Later");
            root.Add<eng::Canvas>();  // sortingOrder 0, loaded later: above "Canvas", below "Overlay"
            root.Add<eng::RectTransform>();
            Box(root, "Late", {850, 850, 100, 100}).Add<eng::UIImage>();
            root.FindChild("Late")->Add<Recorder>();
        });
        scene = &engine->Scenes().LoadScene("S");
        // Both scenes stay loaded, and the order matters: Canvas and Later have the same
        // sortingOrder, so the later load decides which is on top.
        engine->Scenes().LoadScene("Under");
        group = scene->Find("Panel")->GetComponent<eng::CanvasGroup>();
    }
    eng::PointerInput& Input() { return eng::PointerInput::Get(); }
    // Drops older events first, so the result holds just this tap. Returns a copy, which a later
    // tap does not change.
    std::vector<std::string> TapAt(eng::Vector2 p) {
        events.clear();
        Input().Tap(p);
        Step();
        return events;
    }
    eng::Scene* scene = nullptr;
    eng::CanvasGroup* group = nullptr;
    using Events = std::vector<std::string>;
};

TEST_F(PointerInputTest, TheTopmostGraphicInDrawOrderTakesTheTapAndItsNearestHandlerGetsDownUpClick) {
    // The hit graphic is Front, which has no handler, so the events go up to Panel.
    EXPECT_EQ(TapAt({150, 150}), (Events{"Panel down", "Panel up", "Panel click"}));
    EXPECT_EQ(TapAt({450, 450}), (Events{"Back down", "Back up", "Back click"}));  // panel has no graphic there
    // Overlay (order 5) over Later (order 0, loaded later) over Canvas.
    EXPECT_EQ(TapAt({875, 875}), (Events{"Top down", "Top up", "Top click"}));
    // Top ends at 900 and Late reaches from 850 to 950, so this point is on Late but outside Top.
    // At (875, 875) the two overlap.
    EXPECT_EQ(TapAt({925, 925}), (Events{"Late down", "Late up", "Late click"}));
    auto hits = Input().RaycastAll({875, 875});
    // Top, Late and Back, from front to back. Panel and Front do not reach this point.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0]->GetSceneObject().Name(), "Top");
    EXPECT_EQ(hits[2]->GetSceneObject().Name(), "Back");
}

// The steps build on each other: each starts from the state the one before left, so their order
// cannot be changed freely.
TEST_F(PointerInputTest, OpacityGroupsAndTargetsDecideWhatIsHitAndWhatTakesInput) {
    group->blocksRaycasts = false;  // passes through to the back
    EXPECT_EQ(TapAt({150, 150}), (Events{"Back down", "Back up", "Back click"}));

    group->blocksRaycasts = true;
    group->interactable = false;  // hit, so it shields the back, but takes no input
    // Unlike blocksRaycasts, this flag does not let the tap through: Front is still hit, and
    // neither Panel nor Back gets an event.
    EXPECT_EQ(TapAt({150, 150}), Events{});

    group->interactable = true;
    scene->Find("Front")->GetComponent<eng::UIImage>()->raycastTarget = false;
    EXPECT_EQ(TapAt({150, 150}), (Events{"Back down", "Back up", "Back click"}));

    scene->Find("Canvas")->GetComponent<eng::Canvas>()->SetEnabled(false);  // nothing of it is drawn
    EXPECT_EQ(TapAt({150, 150}), Events{});
    EXPECT_EQ(TapAt({875, 875}), (Events{"Top down", "Top up", "Top click"}));

    // Canvas is still disabled, so with Overlay gone Late is the only graphic left at this point.
    engine->Scenes().GetSceneByName("S")->Find("Overlay")->SetActive(false);
    EXPECT_EQ(TapAt({875, 875}), (Events{"Late down", "Late up", "Late click"}));
}

TEST_F(PointerInputTest, MovingPastTheThresholdDragsInsteadOfClicking) {
    Input().Down({150, 150});
    Step();
    Input().Move({155, 150});  // under the threshold
    Step();
    // The drag begins here. Its first delta is 185 - 155 = 30, counted from the last position and
    // not from the press, so the small move before it is lost to the handler.
    Input().Move({185, 150});
    // Two moves in one frame are delivered as two drags and are not merged into one of 40.
    Input().Move({195, 150});
    Step();
    Input().Up({195, 150});
    Step();
    EXPECT_EQ(events, (Events{"Panel down", "Panel begin", "Panel drag 30", "Panel drag 10", "Panel up", "Panel end"}));

    // Released over another handler: no click.
    events.clear();
    // No Move is sent, so the release itself must bring the jump of 950 - 150 = 800: begin and
    // drag come first, then up and end.
    Input().Down({150, 150});
    Input().Up({950, 50});
    Step();
    EXPECT_EQ(events, (Events{"Panel down", "Panel begin", "Panel drag 800", "Panel up", "Panel end"}));
}

TEST_F(PointerInputTest, ButtonsClickOnlyWhileInteractableAndAThrowingHandlerIsLogged) {
    auto& back = *scene->Find("Back");
    auto& button = back.Add<eng::Button>();
    int clicks = 0;
    button.onClick.Add([&] { ++clicks; });
    // The button and the thrower sit on the same object, and the button still gets its click.
    back.Add<Thrower>();
    TapAt({450, 450});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "click handler failed"));
    button.interactable = false;
    TapAt({450, 450});
    EXPECT_EQ(clicks, 1);
}

// The release goes to the trigger that took the press, not to what lies under the pointer by then.
TEST_F(PointerInputTest, APressTriggerRaisesThePressAndItsReleaseWhereverThePointerComesUp) {
    auto& back = *scene->Find("Back");
    auto& trigger = back.Add<eng::PressTrigger>();
    Events seen;
    trigger.onPress.Add([&] { seen.push_back("press"); });
    trigger.onRelease.Add([&] { seen.push_back("release"); });
    Input().Down({450, 450});
    Step();
    EXPECT_EQ(seen, Events{"press"});
    EXPECT_TRUE(trigger.IsHeld());
    // Holding for many frames must not raise the press again or end it.
    Step(30);
    Input().Up({950, 950});  // over another canvas by now
    Step();
    EXPECT_EQ(seen, (Events{"press", "release"}));
    EXPECT_FALSE(trigger.IsHeld());

    seen.clear();
    trigger.interactable = false;
    TapAt({450, 450});
    EXPECT_TRUE(seen.empty()) << "no press, so no release either";
}

TEST_F(PointerInputTest, ATogglesTapFlipsItAndEveryChangeIsRaisedOnce) {
    // A new toggle is on, so the first tap turns it off and raises false.
    auto& toggle = scene->Find("Back")->Add<eng::Toggle>();
    std::vector<bool> values;
    toggle.onValueChanged.Add([&](bool on) { values.push_back(on); });
    TapAt({450, 450});
    EXPECT_FALSE(toggle.IsOn());
    toggle.SetIsOn(false);  // no change, nothing raised
    // Turns it back on without an event. The next tap then raises a second false, which is why
    // values holds two equal entries.
    toggle.SetIsOnWithoutNotify(true);
    group->interactable = false;  // the panel's group does not cover the back
    TapAt({450, 450});
    EXPECT_EQ(values, (std::vector<bool>{false, false}));
    toggle.interactable = false;
    TapAt({450, 450});
    EXPECT_EQ(values.size(), 2u);
}

TEST_F(PointerInputTest, TapsByObjectPathHitTheCentreAndUnknownPathsAreLogged) {
    EXPECT_TRUE(Input().TapPath("Canvas/Panel/Front"));
    // The tap lands on Front's centre, (100 + 100, 100 + 100) = (200, 200). This Step also empties
    // the queue, so the pending count below shows that the failed tap added nothing.
    Step();
    EXPECT_EQ(events, (Events{"Panel down", "Panel up", "Panel click"}));
    EXPECT_FALSE(Input().TapPath("Canvas/Nothing"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[UI] Cannot tap \"Canvas/Nothing\": there is no such object"));
    EXPECT_EQ(Input().PendingEvents(), 0u);

    std::string error;
    auto& plain = scene->Root(0).CreateChild("Plain");
    // Plain was created without a RectTransform, so there is no place to tap. The reason comes
    // back through the error argument.
    EXPECT_FALSE(Input().Tap(plain, &error));
    EXPECT_EQ(error, "[UI] Cannot tap Plain: it has no RectTransform");

    Input().Up({1, 1});  // no press to end
    Step();
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[UI] Pointer released without a press; ignored"));
}

}  // namespace

namespace {

// Presses are what began in a frame's input phase, hit or not, and are gone in the next frame.
TEST(PointerInputPresses, ThePressesOfAFrameAreListedInOrderForThatFrameOnly) {
    // Declared before the engine and so destroyed after it, which keeps the capture in place while
    // the engine shuts down.
    auto capture = eng::LogCapture::Install();
    eng::Engine engine;
    auto& input = eng::PointerInput::Get();
    input.Tap({10, 20});
    // The press is listed at (30, 40), where it began, although the pointer moves on to (35, 40)
    // within the same frame.
    input.Down({30, 40});
    input.Move({35, 40});
    engine.Step(1.0 / 60);
    // No scene is loaded, so nothing can be hit, yet both the tap and the held press are listed.
    ASSERT_EQ(input.PressesThisFrame().size(), 2u);
    EXPECT_EQ(input.PressesThisFrame()[0], eng::Vector2(10, 20));
    EXPECT_EQ(input.PressesThisFrame()[1], eng::Vector2(30, 40));
    engine.Step(1.0 / 60);  // still held: not a new press
    EXPECT_TRUE(input.PressesThisFrame().empty());
    input.Up({35, 40});
    engine.Step(1.0 / 60);
    EXPECT_TRUE(input.PressesThisFrame().empty());
}

}  // namespace
