// The face-filter options: the choice page only while no social app is stored, the current
// filter's link for the stored app opened at once after that, and links of other schemes refused.

#include "app/ar/UI_FilterOptions.h"

#include <gtest/gtest.h>

#include "app/foundation/DI.h"
#include "app/scenes/SceneKit.h"
#include "app/startup/PreferencesManager.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/SceneManager.h"
#include "engine/native/NativeServices.h"
#include "engine/ui/CanvasGroup.h"
#include "tests/support/EngineFixture.h"

namespace {

// Build is kept apart from SetUp so that a test can store a preference before the page exists. The
// tests read the opened links from the logging opener, and change filter or current to decide what
// the options get to see.
class FilterOptionsTest : public test::EngineFixture {
protected:
    void SetUp() override {
        auto opener = std::make_unique<eng::LoggingUrlOpener>();
        // The raw pointer is taken before ownership moves to NativeServices. It is only good as
        // long as the engine that holds those services, so a test that replaces the engine has to
        // run SetUp again.
        urls = opener.get();
        eng::NativeServices::Get().SetUrls(std::move(opener));
    }

    void Build() {
        engine->Scenes().Define("UI", [this](eng::SceneBuilder& s) {
            auto& canvas = s.Object("Canvas");
            // The page is created shown, so the hidden state expected after Build is a real change
            // and not just the starting value.
            page = &SceneKit::AddPage(canvas, "FaceFilterOptions", /*shown=*/true);
            options = &page->GetSceneObject().Add<UI_FilterOptions>();
            options->Page = page;
            // Hands out a pointer to the fixture's own filter, or null while current is false. A
            // test can therefore change either one after Build and the next request sees it.
            options->GetFaceFilter = [this]() -> const FaceFilter* { return current ? &filter : nullptr; };
        });
        engine->Scenes().LoadScene("UI");
        Step();
    }
    // The alpha may still be moving after a show or hide, so tests run half a second before
    // asking. The margins at both ends spare them an exact float comparison.
    bool PageShown() const { return page->canvasGroup->alpha > 0.99f; }
    bool PageHidden() const { return page->canvasGroup->alpha < 0.01f; }

    FaceFilter filter{"Astronomer", "https://instagram.example/ar/astronomer", "https://facebook.example/fx/1"};
    bool current = true;
    eng::LoggingUrlOpener* urls = nullptr;
    Kit::UI::Page* page = nullptr;
    UI_FilterOptions* options = nullptr;
};

TEST_F(FilterOptionsTest, RegistersItselfAndStartsHidden) {
    Build();
    EXPECT_EQ(DI::TryGet<UI_FilterOptions>(), options);
    EXPECT_TRUE(PageHidden());
    EXPECT_EQ(options->WrappedPage(), page);
}

TEST_F(FilterOptionsTest, WithoutAStoredChoiceTheChoicePageShowsThenTheLinkOpensAtOnce) {
    Build();
    ASSERT_EQ(options->option, FilterOptions::None);
    options->Show();
    RunFor(0.5);
    EXPECT_TRUE(PageShown());
    EXPECT_TRUE(urls->Opened().empty());

    options->OptionChosen(FilterOptions::Facebook);
    // Facebook is stored as 2. The 0 passed here is the fallback, so a choice that was not stored
    // cannot pass the check.
    EXPECT_EQ(PreferencesManager::GetPreference(PreferenceType::Filter, 0), 2);
    ASSERT_EQ(urls->Opened(), std::vector<std::string>{"https://facebook.example/fx/1"});
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Opening filter on Facebook"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Face filter: Astronomer"));
    RunFor(0.5);
    EXPECT_TRUE(PageHidden());

    // Later taps skip the page.
    log->Clear();
    options->Show();
    RunFor(0.5);
    EXPECT_TRUE(PageHidden());
    // Only the log was cleared, not the opener: one link comes from the choice above and one from
    // this tap.
    EXPECT_EQ(urls->Opened().size(), 2u);
}

TEST_F(FilterOptionsTest, StoredChoiceOpensTheLinkOfThatApp) {
    struct Case {
        int stored;
        const char* opened;  // null: the choice page shows
    };
    // 7 belongs to no option and has to be treated like 0, with the page shown and nothing opened.
    const Case cases[] = {{1, "https://instagram.example/ar/astronomer"},
                          {2, "https://facebook.example/fx/1"},
                          {0, nullptr},
                          {7, nullptr}};
    for (const auto& c : cases) {
        // A fresh app run: its own engine and preference store.
        engine.reset();
        // The reset above comes first because make_unique would otherwise build the new engine
        // while the old one is still alive. Until SetUp and Build have run again, urls, page and
        // options still point into the old engine.
        engine = std::make_unique<eng::Engine>();
        SetUp();
        // Stored before Build, so the options find the choice already there, as they would after a
        // restart.
        PreferencesManager::SetPreference(PreferenceType::Filter, c.stored);
        Build();
        options->Show();
        RunFor(0.5);
        if (c.opened) {
            EXPECT_EQ(urls->Opened(), std::vector<std::string>{c.opened}) << c.stored;
            EXPECT_TRUE(PageHidden()) << c.stored;
        } else {
            EXPECT_TRUE(urls->Opened().empty()) << c.stored;
            EXPECT_TRUE(PageShown()) << c.stored;
        }
    }
}

TEST_F(FilterOptionsTest, OnlyWebLinksAreOpened) {
    Build();
    const std::string refused[] = {"intent://camera#Intent;scheme=x;end", "javascript:alert(1)", "file:///etc/passwd",
                                   "https://", std::string("https://ok.example/\x01x")};
    for (const auto& link : refused) {
        filter.InstagramLink = link;
        log->Clear();
        options->OptionChosen(FilterOptions::Instagram);
        EXPECT_TRUE(urls->Opened().empty()) << link;
        EXPECT_TRUE(log->ContainsSubstring("Face filter link refused")) << link;
        // A log line may quote the refused link, but the control character must not reach the log
        // with it.
        for (const auto& line : log->Texts()) EXPECT_EQ(line.find('\x01'), std::string::npos) << line;
    }
    // GetFaceFilter returns null from here on. No link was opened in the loop, so an empty list
    // still shows that this Show opened none either.
    current = false;
    options->Show();
    EXPECT_TRUE(urls->Opened().empty());
    EXPECT_TRUE(log->ContainsSubstring("No face filter is selected"));
}

}  // namespace
