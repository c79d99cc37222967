/*
 * Checks the components that react to a page or a page collection: observers, an indicator, a
 * canvas driver, a disabler and a size fitter. A shared scene holds one three-page collection plus
 * a separate object for each companion, some of them left incomplete on purpose to provoke log
 * lines. Tests switch or show pages and then look at the companions, either at once for immediate
 * effects or after RunFor(0.5), which is long enough for a fade to finish.
 */
#include <gtest/gtest.h>

#include "app/kit/ui/PageCanvasDriver.h"
#include "app/kit/ui/PageCollectionFitter.h"
#include "app/kit/ui/PageCollectionObserver.h"
#include "app/kit/ui/PageDisabler.h"
#include "app/kit/ui/PageIndicatorDriver.h"
#include "app/kit/ui/PageObserver.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutRebuilder.h"
#include "tests/app/kit/ui/KitFixture.h"

namespace {

using namespace Kit::UI;

const eng::Color kOn{0, 1, 0, 1};
const eng::Color kOff{0.5f, 0.5f, 0.5f, 1};

class CompanionsTest : public test::KitFixture {
protected:
    void SetUp() override {
        Load([](eng::SceneObject& canvas) {
            auto& tabs = canvas.CreateChild("Tabs");
            tabs.Add<eng::RectTransform>();
            auto& tabsCollection = tabs.Add<PageCollection>();
            for (const char* name : {"A", "B", "C"}) tabsCollection.Pages.emplace_back(&AddPage(tabs, name));
            // A and B differ in both width and height, and B starts off centre, so the fitter test
            // can tell which axis was touched.
            tabsCollection.Pages[0]->GetRectTransform()->sizeDelta = {300, 200};
            tabsCollection.Pages[1]->GetRectTransform()->sizeDelta = {500, 100};
            tabsCollection.Pages[1]->GetRectTransform()->anchoredPosition = {40, 40};
            auto& fitter = tabs.Add<PageCollectionFitter>();
            fitter.fitYAxis = false;

            // Shown while the current tab is B or has index 2.
            auto& watcher = AddPage(canvas, "Watcher");
            auto& observer = watcher.GetSceneObject().Add<PageCollectionObserver>();
            observer.PageCollection = &tabsCollection;
            observer.ValidPages.emplace_back(tabsCollection.Pages[1]);
            observer.ValidIDs = {2};
            // Has no collection assigned, which makes it log a line and stay inert.
            AddPage(canvas, "Orphan").GetSceneObject().Add<PageCollectionObserver>();

            // Shown while A or C is shown.
            auto& either = AddPage(canvas, "Either");
            // Two pages are listed, so hiding one of them must not be enough to hide this page.
            either.GetSceneObject().Add<PageObserver>().ValidPages = {tabsCollection.Pages[0], tabsCollection.Pages[2]};

            auto& dot = canvas.CreateChild("Dot");
            dot.Add<eng::RectTransform>();
            auto& indicator = dot.Add<PageIndicatorDriver>();
            indicator.Page = tabsCollection.Pages[1];
            indicator.Image = &dot.Add<eng::Graphic>();
            indicator.OnColor = kOn;
            indicator.OffColor = kOff;
            // The first indicator lacks a page and the second has a page but no image, so each
            // trips a different check.
            canvas.CreateChild("Broken").Add<PageIndicatorDriver>();
            canvas.CreateChild("NoGraphic").Add<PageIndicatorDriver>().Page = tabsCollection.Pages[0];

            auto& drawn = AddPage(canvas, "Drawn");
            drawn.GetSceneObject().Add<eng::Canvas>();
            drawn.GetSceneObject().Add<PageCanvasDriver>();
            auto& panel = AddPage(canvas, "Panel");
            panel.GetSceneObject().Add<PageDisabler>();
        });
        collection = &Get<PageCollection>("Tabs");
        // Lets start-up run before the tests look: the collection hides its pages and shows A, and
        // companions receive those first events.
        Step();
    }
    PageCollection* collection = nullptr;
};

TEST_F(CompanionsTest, ACollectionObserverShowsItsPageForTheValidPagesAndIds) {
    RunFor(0.5);
    EXPECT_FALSE(PageAt("Watcher").CurrentState());  // A is current
    collection->Switch(1);
    EXPECT_TRUE(PageAt("Watcher").CurrentState());
    collection->Switch(2);
    EXPECT_TRUE(PageAt("Watcher").CurrentState());
    collection->Switch(0);
    RunFor(0.5);
    EXPECT_FALSE(PageAt("Watcher").CurrentState());
    EXPECT_EQ(GroupOf("Watcher").alpha, 0.0f);
    // The orphan observer and the broken indicator log the same text, once each, at creation.
    EXPECT_EQ(log->Count(PageCollectionObserver::kNoCollection), 2);
}

TEST_F(CompanionsTest, APageObserverStaysShownWhileAnyValidPageIsShown) {
    auto& a = PageAt("A");
    auto& c = PageAt("C");
    // Shown directly and not through the collection, which would have hidden A.
    c.ShowInstantly();  // A and C shown
    RunFor(0.5);
    EXPECT_TRUE(PageAt("Either").CurrentState());
    a.Hide();
    RunFor(0.5);
    EXPECT_TRUE(PageAt("Either").CurrentState());
    EXPECT_EQ(GroupOf("Either").alpha, 1.0f);
    c.Hide();
    RunFor(0.5);
    EXPECT_FALSE(PageAt("Either").CurrentState());
    EXPECT_EQ(GroupOf("Either").alpha, 0.0f);
}

TEST_F(CompanionsTest, AnIndicatorFadesWithItsPageAndSnapsWhenThePageIsSetInstantly) {
    auto& graphic = Get<eng::Graphic>("Dot");
    EXPECT_EQ(graphic.color, kOff);  // the start-up hide is an instant set
    collection->Switch(1);
    // Part of the way through the fade, so the colour must lie strictly between the two end
    // values.
    RunFor(0.1);
    EXPECT_NE(graphic.color, kOff);
    EXPECT_NE(graphic.color, kOn);
    collection->SwitchInstantly(0);  // cuts the colour fade short
    EXPECT_EQ(graphic.color, kOff);
    // Waiting past the normal fade time proves that the interrupted fade does not go on and
    // overwrite the colour.
    RunFor(0.5);
    EXPECT_EQ(graphic.color, kOff);
    collection->Switch(1);
    RunFor(0.5);
    EXPECT_EQ(graphic.color, kOn);
    EXPECT_EQ(std::string(PageIndicatorDriver::kNoPage), PageCollectionObserver::kNoCollection);
    EXPECT_EQ(log->Count(PageIndicatorDriver::kNoPage), 2);  // with the orphan observer's line
    EXPECT_EQ(log->Count(PageIndicatorDriver::kNoGraphic), 1);
}

TEST_F(CompanionsTest, ACanvasDriverDrawsFromTheStartOfAFadeInToTheEndOfAFadeOut) {
    auto& page = PageAt("Drawn");
    auto& canvas = Get<eng::Canvas>("Drawn");
    EXPECT_FALSE(canvas.IsEnabled());
    page.Show();
    EXPECT_TRUE(canvas.IsEnabled());
    RunFor(0.5);
    page.Hide();
    // Still fading out, so the canvas has to keep drawing. Switching it off when the hide begins
    // would make the page vanish at once.
    RunFor(0.1);
    EXPECT_TRUE(canvas.IsEnabled());
    RunFor(0.5);
    EXPECT_FALSE(canvas.IsEnabled());
}

TEST_F(CompanionsTest, ADisablerKeepsItsObjectActiveOnlyWhileThePageIsVisible) {
    auto& panel = *scene->Find("Panel");
    EXPECT_FALSE(panel.ActiveSelf());  // the start-up hide reaches the handlers attached at creation
    auto& page = PageAt("Panel");
    page.ShowInstantly();
    EXPECT_TRUE(panel.ActiveSelf());
    page.HideInstantly();
    EXPECT_FALSE(panel.ActiveSelf());
    // The object is inactive at this point, so showing the page has to work from an inactive
    // object and wake it up again.
    page.ShowInstantly();
    EXPECT_TRUE(panel.ActiveSelf());
}

TEST_F(CompanionsTest, AFitterTakesTheCurrentPagesSizeOnItsAxesAndCentresThePageThere) {
    auto& tabs = Get<eng::RectTransform>("Tabs");
    EXPECT_FLOAT_EQ(tabs.Size().x, 300);
    // Page A is 200 high, so a height of 100 shows that the collection kept its own.
    EXPECT_FLOAT_EQ(tabs.Size().y, 100);  // not fitted
    collection->Switch(1);
    EXPECT_FLOAT_EQ(tabs.Size().x, 500);
    auto& b = Get<eng::RectTransform>("B");
    // On the fitted axis x goes from 40 to 0, while y keeps its 40 because that axis is switched
    // off.
    EXPECT_EQ(b.anchoredPosition, eng::Vector2(0, 40));
    EXPECT_GE(eng::LayoutRebuilder::Get().RebuildCount(b), 1);
}

}  // namespace
