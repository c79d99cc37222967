/*
 * Drives pages through shows and hides in a small scene and checks alpha, input flags, state and
 * the order of events. The fixtures load a scene and then step a frame, so that start-up has run
 * before the pages are used. Tests move time with Step and RunFor to look at a fade right after
 * the call, partway and at its end. The watched page's events and the callbacks made with Note
 * land in one list, which shows their order relative to each other.
 */
#include "app/kit/ui/Page.h"

#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/PointerInput.h"
#include "tests/app/kit/ui/KitFixture.h"

namespace {

using Kit::UI::Page;

// Records what the page reports while its own events run; attached at creation, as companions are.
class Probe : public eng::Behaviour {
public:
    std::vector<std::string> seen;

protected:
    // Subscribes in Awake, before the page's start-up adds its own handlers, so each entry holds
    // the state the page had before that event changed it.
    void Awake() override {
        auto* page = GetComponent<Page>();
        page->BeforeHide.Add(*this, [this, page] { seen.push_back(std::string("BeforeHide state=") + (page->CurrentState() ? "1" : "0")); });
        page->BeforeShow.Add(*this, [this, page] { seen.push_back(std::string("BeforeShow state=") + (page->CurrentState() ? "1" : "0")); });
    }
};

// A page with a start step of its own: the page start-up does not run for it.
class OwnStartPage : public Page {
protected:
    void Start() override {}
};

class PageTest : public test::KitFixture {
protected:
    // The order matters: the pages start up in the single Step, and Watch comes after it so that
    // the hide done at start-up does not appear in the events a test compares.
    void SetUp() override {
        Load([](eng::SceneObject& canvas) {
            AddPage(canvas, "P").GetSceneObject().Add<Probe>();
            canvas.FindChild("P")->Add<eng::LayoutElement>();
            auto& shown = AddPage(canvas, "Shown");
            shown.IsHiddenOnStart = false;
            AddPage<OwnStartPage>(canvas, "Own");
            auto& bare = canvas.CreateChild("Bare");  // no opacity group
            bare.Add<eng::RectTransform>();
            bare.Add<Page>();
        });
        Step();  // start-up
        page = &PageAt("P");
        group = &GroupOf("P");
        Watch(*page, "P");
    }
    Page* page = nullptr;
    eng::CanvasGroup* group = nullptr;
};

TEST_F(PageTest, StartUpHidesBeforeThePageAttachesItsOwnHandlers) {
    EXPECT_FALSE(page->CurrentState());
    EXPECT_EQ(group->alpha, 0.0f);
    EXPECT_FALSE(group->interactable);
    EXPECT_FALSE(group->blocksRaycasts);
    EXPECT_FALSE(page->IsFading);
    // The first hide reached the companion only, and no AfterHide handler of the page set the flag.
    EXPECT_FALSE(Get<eng::LayoutElement>("P").ignoreLayout);
    EXPECT_EQ(page->layoutElement.Get(), &Get<eng::LayoutElement>("P"));

    auto& shown = PageAt("Shown");
    EXPECT_TRUE(shown.CurrentState());
    EXPECT_EQ(GroupOf("Shown").alpha, 1.0f);

    // Companions attached at creation run before the page's own handler flips the state.
    page->ShowInstantly();
    page->HideInstantly();
    // The first entry is the hide at start-up. ShowInstantly reports 0 and HideInstantly reports 1
    // because the probe runs ahead of the flip in both.
    EXPECT_EQ(Get<Probe>("P").seen,
              (std::vector<std::string>{"BeforeHide state=0", "BeforeShow state=0", "BeforeHide state=1"}));
    EXPECT_TRUE(Get<eng::LayoutElement>("P").ignoreLayout);
}

TEST_F(PageTest, AFadeThatMovesTheAlphaStartsNextFrameAndEndsWithTheCallbackBeforeAfterShow) {
    page->DelayBeforeShow = 0.1f;
    page->Show(0.2f, Note("callback"));
    EXPECT_EQ(events, (Events{"BeforeShow(P)"}));
    EXPECT_TRUE(page->CurrentState());
    EXPECT_TRUE(page->IsFading);
    EXPECT_TRUE(group->interactable);  // takes input while still transparent
    EXPECT_TRUE(group->blocksRaycasts);
    Step(2);  // the tween is made in the next frame and moves from the one after, after its delay
    EXPECT_EQ(group->alpha, 0.0f);
    // The delay of 0.1 s is about over after this, so the 0.2 s fade has barely begun; 0.1 s later
    // it is near its middle, and 0.2 s more carries it past the end.
    RunFor(0.1);
    EXPECT_LT(group->alpha, 0.2f);
    RunFor(0.1);
    EXPECT_GT(group->alpha, 0.0f);
    EXPECT_LT(group->alpha, 1.0f);
    RunFor(0.2);
    EXPECT_EQ(group->alpha, 1.0f);
    EXPECT_FALSE(page->IsFading);
    EXPECT_EQ(events, (Events{"BeforeShow(P)", "callback", "AfterShow(P)"}));
}

TEST_F(PageTest, AFadeToTheAlphaThePageAlreadyHasCompletesInsideTheCall) {
    // The page is hidden with alpha 0 already, so no frame is needed, and here the callback
    // follows AfterHide, whereas after a real fade it comes first.
    page->Hide(std::nullopt, Note("callback"));
    EXPECT_EQ(events, (Events{"BeforeHide(P)", "AfterHide(P)", "callback"}));
    EXPECT_FALSE(page->IsFading);

    events.clear();
    page->ShowInstantly();
    events.clear();
    page->Show();  // shown again: both events again
    EXPECT_EQ(events, (Events{"BeforeShow(P)", "AfterShow(P)"}));
}

TEST_F(PageTest, ANewFadeInterruptsARunningOneWhoseCallbackAndAfterEventNeverCome) {
    page->Show(std::nullopt, Note("show done"));
    RunFor(0.1);
    float partway = group->alpha;
    EXPECT_GT(partway, 0.0f);
    page->Hide(std::nullopt, Note("hide done"));
    EXPECT_FALSE(group->interactable);  // stops taking input at the request
    Step();
    EXPECT_EQ(group->alpha, partway);  // waits for its frame
    RunFor(0.5);
    EXPECT_EQ(group->alpha, 0.0f);
    EXPECT_FALSE(page->CurrentState());
    EXPECT_FALSE(page->IsFading);
    EXPECT_EQ(events, (Events{"BeforeShow(P)", "BeforeHide(P)", "hide done", "AfterHide(P)"}));
}

TEST_F(PageTest, TogglingTwiceInOneFrameEndsInTheStateItStartedIn) {
    page->ShowInstantly();
    // The state flips at the request and not at the end of the fade, so the second Toggle sees a
    // hidden page and shows it again, and the first one's waiting fade must not run.
    page->Toggle();
    page->Toggle();
    RunFor(0.5);
    EXPECT_TRUE(page->CurrentState());
    EXPECT_EQ(group->alpha, 1.0f);
    page->ToggleSelfInstantly();
    EXPECT_FALSE(page->CurrentState());
    EXPECT_EQ(group->alpha, 0.0f);
}

TEST_F(PageTest, RefusedFadesLogTheirTextAndDropTheCallback) {
    // With AlwaysFade off, a request made during a fade is refused; the logged text depends on
    // whether a callback was passed.
    page->AlwaysFade = false;
    page->Show();
    int calls = 0;
    page->Hide(std::nullopt, [&] { ++calls; });
    page->Hide();
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, Page::kRefusedWithCallback));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, Page::kRefused));
    EXPECT_TRUE(page->CurrentState());
    RunFor(0.5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(group->alpha, 1.0f);

    // Emptied so that the exact comparison sees this refusal alone, which comes from the lack of
    // an opacity group and not from a running fade.
    log->Clear();
    PageAt("Bare").Show(0.1f, [&] { ++calls; });
    EXPECT_EQ(log->Texts(eng::LogLevel::Error), std::vector<std::string>{Page::kRefusedWithCallback});
    EXPECT_EQ(calls, 0);
}

TEST_F(PageTest, AnInstantSetEndsAFadeStillWaitingForItsFrameAndClearsTheBusyFlag) {
    page->AlwaysFade = false;
    page->Show();
    page->HideInstantly();
    RunFor(0.5);
    EXPECT_EQ(group->alpha, 0.0f);  // the fade does not take the page back
    EXPECT_FALSE(page->CurrentState());
    EXPECT_FALSE(page->IsFading);

    page->Show();
    RunFor(0.1);
    page->HideInstantly();  // kills the running tween
    EXPECT_FALSE(page->IsFading);
    // Were the page still marked as fading, this Show would be refused, since AlwaysFade is off.
    page->Show(std::nullopt, Note("accepted"));
    RunFor(0.5);
    EXPECT_EQ(group->alpha, 1.0f);
    EXPECT_EQ(events.back(), "AfterShow(P)");
    EXPECT_FALSE(log->Contains(eng::LogLevel::Error, Page::kRefused));
}

TEST_F(PageTest, ShowingBeginsWithALayoutRebuildOnlyWhenThePageAsksForIt) {
    auto& rebuilds = eng::LayoutRebuilder::Get();
    auto& rect = *page->GetRectTransform();
    page->ShowInstantly();
    EXPECT_EQ(rebuilds.RebuildCount(rect), 0);
    page->RebuildBeforeShow = true;
    page->HideInstantly();
    EXPECT_EQ(rebuilds.RebuildCount(rect), 0);
    page->Show();
    EXPECT_EQ(rebuilds.RebuildCount(rect), 1);
    EXPECT_EQ(rebuilds.ImmediateRebuildCount(), 1);
}

TEST_F(PageTest, APageWithItsOwnStartNeverFlipsItsStateSoToggleAlwaysShows) {
    auto& own = PageAt("Own");
    own.canvasGroup = &GroupOf("Own");  // as its scene data would give it
    EXPECT_EQ(GroupOf("Own").alpha, 1.0f);  // IsHiddenOnStart was not applied
    // Makes the page transparent while its state stays false, so the first Toggle has a fade to
    // run; the second finds the page shown but still asks for a show.
    own.HideInstantly();
    own.Toggle();
    EXPECT_FALSE(own.CurrentState());
    RunFor(0.5);
    EXPECT_EQ(GroupOf("Own").alpha, 1.0f);
    own.Toggle();
    RunFor(0.5);
    EXPECT_EQ(GroupOf("Own").alpha, 1.0f);
}

}  // namespace

namespace {

class PageInputTest : public test::KitFixture {};

TEST_F(PageInputTest, AHiddenPageTakesNoTapsAndAPageBeingShownTakesThemAtOnce) {
    Load([](eng::SceneObject& canvas) {
        auto& page = AddPage(canvas, "Popup");
        auto& rect = *page.GetRectTransform();
        rect.sizeDelta = {400, 400};
        page.GetSceneObject().Add<eng::Graphic>();
        page.GetSceneObject().Add<eng::Button>();
    });
    Step();
    int clicks = 0;
    Get<eng::Button>("Popup").onClick.Add([&] { ++clicks; });
    auto& input = eng::PointerInput::Get();
    // True here for a hidden page too, so the result tells that the tap was made and not that the
    // button took it; the click count tells that.
    ASSERT_TRUE(input.TapPath("Canvas/Popup"));
    Step();
    EXPECT_EQ(clicks, 0);
    PageAt("Popup").Show();
    // No frame passes between Show and the tap, so the page is still transparent when it takes it;
    // Hide below stops input just as early.
    ASSERT_TRUE(input.TapPath("Canvas/Popup"));
    Step();
    EXPECT_EQ(clicks, 1);
    PageAt("Popup").Hide();
    ASSERT_TRUE(input.TapPath("Canvas/Popup"));
    Step();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
