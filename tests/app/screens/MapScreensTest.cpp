// The map mode's screens in the app's "UI" scene with the demo tables: each tab of the bar marks
// itself, shows its page and names the view on the explanation line in both languages; the
// museum's social links and their refusals; and the slide-up popups (the panel's slide beside the
// page's fade, both forms of Show and Hide, the info popup's text from its table).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/ui/Page.h"
#include "app/scenes/MapScreensScenePart.h"
#include "app/scenes/ShellScenePart.h"
#include "app/scenes/SceneKit.h"
#include "app/screens/UI_AboutMuseumShareButtons.h"
#include "app/screens/UI_ButtonsOverlay.h"
#include "app/screens/UI_ExplanationText.h"
#include "app/screens/UI_GenericInfoPopup.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/native/NativeServices.h"
#include "engine/native/UrlOpener.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/app/screens/ShellFixture.h"

namespace {

// Starts each test on the open map page in Czech, with the URL opener replaced by one whose opened
// addresses can be read back. The tests then drive the bar by taps or by direct calls and compare
// button states, page alphas and the explanation line.
class MapScreensTest : public test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // code below would go on with a scene that may not be there.
        if (HasFatalFailure()) return;
        auto opener = std::make_unique<eng::LoggingUrlOpener>();
        // Borrowed before ownership moves to the native services, so that the tests can read
        // Opened() later.
        urls = opener.get();
        engine->System<eng::NativeServices>().SetUrls(std::move(opener));
        auto* map = Find("Canvas/MapPage");
        ASSERT_NE(map, nullptr);
        map->GetComponent<Kit::UI::Page>()->Show();
        RunFor(0.5);
        auto* barObject = Find("Canvas/MapPage/ButtonsOverlay");
        ASSERT_NE(barObject, nullptr);
        bar = barObject->GetComponent<UI_ButtonsOverlay>();
        ASSERT_NE(bar, nullptr);
        SelectLocale("cs");
    }
    std::string Explanation() { return Find("Canvas/MapPage/ExplanationText/Text")->GetComponent<eng::Text>()->text; }
    // A page counts as shown only once its fade is practically over: at alpha 0.5 the answer is
    // still false. A test therefore has to run enough frames after a tap before it asks.
    bool Shown(const eng::Ref<Kit::UI::Page>& page) const { return page->canvasGroup->alpha > 0.99f; }
    void SelectLocale(const std::string& code) {
        auto& l10n = eng::LocalizationSystem::Get();
        l10n.SetSelectedLocale(l10n.GetLocale(code));
        // The frames let the texts follow the new locale before a test reads them.
        Step(2);
    }

    UI_ButtonsOverlay* bar = nullptr;
    eng::LoggingUrlOpener* urls = nullptr;
};

TEST_F(MapScreensTest, TheMapPageOpensOnTheMapWithEveryPageHidden) {
    // The tab in use is marked by its button being disabled, so the map's button is the one that
    // cannot be pressed here.
    EXPECT_FALSE(bar->mapButton->interactable);
    for (auto* button : {&bar->homeButton, &bar->favoritesButton, &bar->listButton, &bar->settingsButton})
        EXPECT_TRUE((*button)->interactable);
    // The details page is in this list although it has no tab of its own on the bar.
    for (auto* page : {&bar->homePage, &bar->favoritesPage, &bar->listPage, &bar->settingsPage, &bar->detailsPage})
        EXPECT_FALSE(Shown(*page)) << (*page)->GetSceneObject().Name();
    EXPECT_EQ(Explanation(), "Mapa města");
}

TEST_F(MapScreensTest, EachTabMarksItselfShowsItsPageAndNamesTheView) {
    struct Tab {
        const char* path;
        // Pointers to members let the table name a button or page without an object;
        // `bar->*button` picks the real one when the check runs.
        eng::Ref<eng::Button> UI_ButtonsOverlay::*button;
        eng::Ref<Kit::UI::Page> UI_ButtonsOverlay::*page;  // null: the map itself
        const char* cs;
        const char* en;
    };
    const Tab tabs[] = {
        {"Home", &UI_ButtonsOverlay::homeButton, &UI_ButtonsOverlay::homePage, "O muzeu", "About the museum"},
        {"Favorites", &UI_ButtonsOverlay::favoritesButton, &UI_ButtonsOverlay::favoritesPage, "Vaše oblíbená místa",
         "Your favourite places"},
        {"Map", &UI_ButtonsOverlay::mapButton, nullptr, "Mapa města", "Map of the city"},
        {"List", &UI_ButtonsOverlay::listButton, &UI_ButtonsOverlay::listPage, "Všechna místa", "All places"},
        {"Settings", &UI_ButtonsOverlay::settingsButton, &UI_ButtonsOverlay::settingsPage, "Nastavení", "Settings"},
    };
    const std::vector<eng::Ref<eng::Button> UI_ButtonsOverlay::*> buttons = {
        &UI_ButtonsOverlay::homeButton, &UI_ButtonsOverlay::favoritesButton, &UI_ButtonsOverlay::mapButton,
        &UI_ButtonsOverlay::listButton, &UI_ButtonsOverlay::settingsButton};
    // There is no entry for the map, which has no page here. The details page is included so that
    // each tab is also checked for not opening it.
    const std::vector<eng::Ref<Kit::UI::Page> UI_ButtonsOverlay::*> pages = {
        &UI_ButtonsOverlay::homePage, &UI_ButtonsOverlay::favoritesPage, &UI_ButtonsOverlay::listPage,
        &UI_ButtonsOverlay::settingsPage, &UI_ButtonsOverlay::detailsPage};

    for (const std::string locale : {"cs", "en"}) {
        SelectLocale(locale);
        // From the home tab, so that the map tab is free to press too.
        Tap("Canvas/MapPage/ButtonsOverlay/Home");
        RunFor(0.5);
        // The first round taps Home while it is already the current tab, so it checks that the
        // state stays as it is. The later rounds each switch from the tab before.
        for (const auto& tab : tabs) {
            SCOPED_TRACE(locale + " " + tab.path);
            Tap(std::string("Canvas/MapPage/ButtonsOverlay/") + tab.path);
            RunFor(0.5);
            // Exactly one button may be disabled, the one of the tapped tab. After "List" that is
            // listButton, and listPage is the one page shown. For "Map" `tab.page` is null and
            // equals no entry of `pages`, so all five pages have to be hidden.
            for (auto button : buttons)
                EXPECT_EQ((bar->*button)->interactable, button != tab.button) << (bar->*button)->GetSceneObject().Name();
            for (auto page : pages)
                EXPECT_EQ(Shown(bar->*page), page == tab.page) << (bar->*page)->GetSceneObject().Name();
            EXPECT_EQ(Explanation(), locale == "cs" ? tab.cs : tab.en);
        }
    }
}

TEST_F(MapScreensTest, ThePlaceDetailsLineAndAResetFromAnOpenDetailsPage) {
    // The page and its line are set directly, as no tab leads to the details.
    bar->detailsPage->Show();
    bar->explanationText->SetPOIDetails();
    RunFor(0.5);
    EXPECT_EQ(Explanation(), "Podrobnosti o místě");
    // Without this the later check that the tab closes the details could pass on a page that never
    // opened.
    ASSERT_TRUE(Shown(bar->detailsPage));
    bar->OnListPressed();
    RunFor(0.5);
    EXPECT_FALSE(Shown(bar->detailsPage)) << "a tab closes the details";
    EXPECT_TRUE(Shown(bar->listPage));
    // Reset has to undo both effects of the List tab: its page goes away and its button can be
    // pressed again.
    bar->Reset();
    RunFor(0.5);
    EXPECT_FALSE(Shown(bar->listPage));
    EXPECT_TRUE(bar->listButton->interactable);
}

TEST_F(MapScreensTest, TheSocialLinksOpenTheMuseumsAddressesAndRefuseOtherSchemes) {
    Tap("Canvas/MapPage/ButtonsOverlay/Home");
    RunFor(0.5);
    for (const char* link : {"Instagram", "TikTok", "Facebook", "Google"})
        Tap(std::string("Canvas/MapPage/HomePage/Share/") + link);
    // The whole list is compared, so each tap has to open exactly one address, in the order of the
    // taps.
    EXPECT_EQ(urls->Opened(), (std::vector<std::string>{"https://instagram.example/brodec.museum",
                                                        "https://tiktok.example/@brodec.museum",
                                                        "https://facebook.example/brodec.museum",
                                                        "https://maps.google.example/?q=City+Museum+Brodec"}));

    // The links are changed on the component and its handlers called directly, to bring in values
    // that the scene does not have.
    auto* share = Find("Canvas/MapPage/HomePage/Share")->GetComponent<UI_AboutMuseumShareButtons>();
    share->InstagramLink = "javascript:alert(1)";
    share->TikTokLink = "";
    share->FacebookLink = "facebook.example/brodec.museum";  // no scheme: https
    share->ShareIG();
    share->ShareTikTok();
    share->ShareFB();
    // Four from the taps and one more from Facebook; Instagram and TikTok are refused and add
    // nothing. The address without a scheme is opened with https in front.
    EXPECT_EQ(urls->Opened().size(), 5u);
    EXPECT_EQ(urls->Opened().back(), "https://facebook.example/brodec.museum");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "[UI] The museum's Instagram link \"javascript:alert(1)\" is not opened: only http and "
                              "https links are"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "[UI] The museum's TikTok link \"\" is not opened: only http and https links are"));
}

// The info popup as the scene part builds it, on a canvas of its own.
class PopupTest : public test::ShellFixture {
protected:
    // Loads a small scene that holds just the popup. `popup` is set while that scene is built, so
    // it can be used only after LoadScene.
    void SetUp() override {
        ShellFixture::SetUp();
        if (HasFatalFailure()) return;
        engine->Scenes().Define("Popup", [this](eng::SceneBuilder& s) {
            auto& canvas = s.Object("PopupCanvas");
            canvas.Add<eng::Canvas>();
            // The canvas gets a fixed size, so the panel is laid out against known dimensions.
            canvas.Add<eng::RectTransform>().sizeDelta = {1080, 2340};
            popup = &AppScenes::BuildInfoPopup(canvas);
        });
        engine->Scenes().LoadScene("Popup");
        auto& l10n = eng::LocalizationSystem::Get();
        l10n.SetSelectedLocale(l10n.GetLocale("cs"));
        Step(2);
        panel = popup->PopupTransform.Get();
        ASSERT_NE(panel, nullptr);
    }
    // Runs from minus the panel's height, when hidden below the screen, to 0, when fully up.
    float Y() const { return panel->anchoredPosition.y; }
    float Alpha() const { return popup->canvasGroup->alpha; }
    std::string Text() { return Find("PopupCanvas/InfoPopup/Panel/Text")->GetComponent<eng::Text>()->text; }

    UI_GenericInfoPopup* popup = nullptr;
    eng::RectTransform* panel = nullptr;
};

TEST_F(PopupTest, ThePanelSlidesUpAndDownBesideTheFadeInBothFormsOfShowAndHide) {
    const float height = panel->Size().y;
    // With a height of 0 the hidden and the shown position would be the same, and the checks below
    // could not tell them apart.
    ASSERT_GT(height, 0);
    EXPECT_EQ(Y(), -height) << "below the screen until shown";
    EXPECT_EQ(Alpha(), 0);

    // One form of Show and Hide per case. The counter is passed in so that a form with callbacks
    // can report its calls; the default form ignores it.
    struct Case {
        const char* form;
        std::function<void(int&)> show;
        std::function<void(int&)> hide;
        double fade;  // the page's fade length in use
    };
    const Case cases[] = {
        {"default", [this](int&) { popup->Show(); }, [this](int&) { popup->Hide(); }, popup->DefaultFadeLength},
        {"with a fade length and a callback", [this](int& calls) { popup->Show(1.0f, [&calls] { ++calls; }); },
         [this](int& calls) { popup->Hide(1.0f, [&calls] { ++calls; }); }, 1.0},
    };
    // The cases share one popup, so each has to leave it hidden for the next one, whose first
    // check expects the panel on its way up.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        int calls = 0;
        c.show(calls);
        // Halfway through the slide the panel has to be strictly between its two ends, which rules
        // out a jump.
        RunFor(popup->PopupAnimationLenght / 2);
        EXPECT_GT(Y(), -height);
        EXPECT_LT(Y(), 0);
        // Now one and a half slide lengths have passed, so the panel has to rest at exactly 0. The
        // fade has its own length and gets its own time below.
        RunFor(popup->PopupAnimationLenght);
        EXPECT_EQ(Y(), 0);
        RunFor(c.fade);
        EXPECT_EQ(Alpha(), 1) << "the fade passes through";
        c.hide(calls);
        RunFor(popup->PopupAnimationLenght * 1.5 + 0.1);
        EXPECT_EQ(Y(), -height);
        RunFor(c.fade);
        EXPECT_EQ(Alpha(), 0);
        // One call from Show and one from Hide make 2; the default form passes no callback and
        // stays at 0. The fade length serves as the mark of the callback case, so this holds only
        // while DefaultFadeLength is not 1.0 itself.
        EXPECT_EQ(calls, c.fade == 1.0 ? 2 : 0);
    }
}

TEST_F(PopupTest, ShowPopupShowsTheEntryOfItsTable) {
    popup->ShowPopup(UI_App::kCameraTutorialKey);
    RunFor(0.6);
    EXPECT_EQ(Alpha(), 1);
    EXPECT_EQ(Y(), 0);
    // The expected text is looked up in the table under the same key and locale, so a new wording
    // does not break the test. The checks below make sure that it exists and is not empty, since
    // two empty texts would also compare equal.
    auto expected = eng::LocalizedString(SceneKit::kUiTable, UI_App::kCameraTutorialKey).GetLocalizedString();
    ASSERT_TRUE(expected.has_value());
    EXPECT_FALSE(expected->empty());
    EXPECT_EQ(Text(), *expected);

    // The popup is still open, so this call only has to swap the text and a single frame is
    // enough.
    popup->ShowPopup("Tab_Map");
    Step();
    EXPECT_EQ(Text(), "Mapa");
    // Its close control slides it away.
    Tap("PopupCanvas/InfoPopup/Panel/Close");
    // Long enough for both the slide and the fade to finish.
    RunFor(0.6);
    EXPECT_EQ(Alpha(), 0);
    EXPECT_EQ(Y(), -panel->Size().y);

    // Comes last because the popup has no target for its text from here on. ShowPopup has to log
    // the missing text and still open the panel.
    popup->localizeStringEvent = nullptr;
    popup->ShowPopup("Tab_Map");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "InfoPopup - The info popup has no text to show \"Tab_Map\" in"));
    RunFor(0.6);
    EXPECT_EQ(Alpha(), 1) << "it still shows";
}

}  // namespace
