// The intro's language list, spawned from the locales the settings offer, and the choice of a
// language surviving a change of the startup locale between two runs of the app.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/data/LocalizationHelper.h"
#include "app/scenes/AppScenes.h"
#include "app/screens/UI_Intro.h"
#include "app/screens/UI_LanguageButton.h"
#include "app/screens/UI_LanguageSelect.h"
#include "app/screens/UI_LanguageSelectSettings.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/SceneManager.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/MemoryTableSource.h"
#include "engine/ui/PointerInput.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIImage.h"
#include "tests/app/screens/ShellFixture.h"

namespace {

// Three locales: German has no flag in the scene.
std::shared_ptr<eng::MemoryTableSource> ThreeLocales(const std::string& startup) {
    auto source = std::make_shared<eng::MemoryTableSource>();
    // The startup code is spliced between two raw string pieces without escaping, so it has to be
    // a plain code: "cs" gives "startupLocale":"cs". The order of the locales matters as well,
    // since the list test expects its buttons in this order.
    source->Set("localization.json", R"({"format":1,
      "locales":[{"code":"cs","name":"Čeština"},{"code":"en","name":"English"},{"code":"de","name":"Deutsch"}],
      "startupLocale":")" + startup + R"(","stringTables":[],"assetTables":[]})");
    return source;
}

class LanguageSelectTest : public test::ShellFixture {
protected:
    // Starting in English leaves "cs" and "de" as choices that visibly change the locale.
    std::shared_ptr<eng::TableSource> Tables() override { return ThreeLocales("en"); }
    UI_LanguageSelect& List() { return *Find("Canvas/Intro/LanguageSelect")->GetComponent<UI_LanguageSelect>(); }
};

// The expected order is that of the locale table, not an alphabetical one. "de" stands for a
// locale without a flag of its own and has to fall back to the list's DefaultFlag.
TEST_F(LanguageSelectTest, OneButtonPerLocaleInOrderWithItsNameAndFlag) {
    auto& page = *Find("Canvas/Intro/LanguageSelect/Languages");
    struct Expected {
        const char* code;
        const char* label;
        const char* flag;
    };
    const Expected expected[] = {{"cs", "Čeština", "flag_cs"}, {"en", "English", "flag_en"}, {"de", "Deutsch", "flag_unknown"}};
    // Stops the test on a wrong count, before the loop indexes children by it.
    ASSERT_EQ(page.ChildCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        // The index checks the order, while the lookup by path below checks that the button can be
        // reached under its code.
        EXPECT_EQ(page.Child(i).Name(), e.code);
        auto* button = Find(std::string("Canvas/Intro/LanguageSelect/Languages/") + e.code)->GetComponent<UI_LanguageButton>();
        ASSERT_NE(button, nullptr) << e.code;
        EXPECT_EQ(button->LanguageCode(), e.code);
        EXPECT_EQ(button->Text->text, e.label);
        EXPECT_EQ(button->FlagImage->sprite, e.flag);
    }
    EXPECT_EQ(List().DefaultFlag, "flag_unknown");
    // Laid out one below the other.
    auto top = [&](size_t i) { return page.Child(i).GetComponent<eng::RectTransform>()->WorldRect().YMax(); };
    // The y axis points up, so a larger top edge means higher on the screen.
    EXPECT_GT(top(0), top(1));
    EXPECT_GT(top(1), top(2));

    // Spawning again replaces the buttons.
    List().SpawnLocales();
    Step();
    // Still 3 a frame later; spawning without removing the old buttons would give 6.
    EXPECT_EQ(page.ChildCount(), std::size(expected));
    EXPECT_EQ(page.Child(2).Name(), "de");
}

TEST_F(LanguageSelectTest, AChoiceIsRememberedSelectedAndAnnounced) {
    int announced = 0;
    List().OnLanguageSelected.Add([&] { ++announced; });
    // Makes sure that the change to "de" below is a real change.
    ASSERT_EQ(LocalizationHelper::GetCurrentLocale(), "en");
    Find("Canvas/Intro/LanguageSelect/Languages/de")->GetComponent<UI_LanguageButton>()->OnButtonClicked();
    EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "de");
    // The value is 1 although "de" is at index 2 of the table, so this key does not hold the
    // position of the language. The code itself is kept under "selected-locale", which the test
    // across runs reads.
    EXPECT_EQ(eng::Prefs::GetInt("Language"), 1);
    EXPECT_EQ(announced, 1);
    // The same language again is a choice too.
    List().SelectLanguage("de");
    EXPECT_EQ(announced, 2);
}

TEST_F(LanguageSelectTest, TheIntroGoesOnFromTheLanguagePage) {
    Find("Canvas/Intro")->GetComponent<UI_Intro>()->OnStartClicked();  // no language was chosen yet
    auto* languagePage = Find("Canvas/Intro/LanguageSelect")->GetComponent<Kit::UI::Page>();
    ASSERT_TRUE(languagePage->CurrentState());
    // Gives the page time to fade in before the tap, which goes through the pointer input instead
    // of calling the button's handler as the test above does.
    RunFor(0.5);
    ASSERT_TRUE(eng::PointerInput::Get().TapPath("Canvas/Intro/LanguageSelect/Languages/cs"));
    Step();
    EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "cs");
    RunFor(0.5);
    EXPECT_FALSE(languagePage->CurrentState()) << "the intro went on to its next page";
}

// Two runs of the app on one preference file: the visitor chooses in the first, the app's startup
// locale changes before the second.
class LanguageChoiceAcrossRunsTest : public test::EngineFixture {
protected:
    void TearDown() override {
        // The engine goes first because it saves its preferences as it shuts down; with the file
        // removed before that, the save could write it again.
        engine.reset();
        std::filesystem::remove(prefsFile);
    }
    void Run(const std::string& startupLocale) {
        // Ends the previous run completely before the next engine is built, so that its saved
        // preferences are on disk when Open reads the file.
        engine.reset();
        engine = std::make_unique<eng::Engine>();
        // The preferences are opened before localization is set up, so that a choice stored by the
        // previous run is there when the locale is decided.
        engine->GetPrefs().Open(prefsFile);
        ASSERT_TRUE(eng::LocalizationSystem::Get().Configure(ThreeLocales(startupLocale)));
        LocalizationHelper::InitializeService(nullptr);
        AppScenes::Register(engine->Scenes());
        engine->Scenes().LoadScene(AppScenes::kUI);
        Step(2);
    }

    // The process id in the name keeps test processes that run at the same time off each other's
    // file.
    std::filesystem::path prefsFile = std::filesystem::temp_directory_path() /
                                      ("language-choice-" + std::to_string(::getpid()) + ".json");
};

// The visitor picks "cs" while "cs" is already the startup locale, so the current locale does not
// change. Code that stored a language only on a change would lose this choice. With the second run
// starting in "en", a stored choice still gives "cs", while no choice follows the new startup
// locale to "en".
TEST_F(LanguageChoiceAcrossRunsTest, AChoiceThatMatchedTheStartupLocaleOutlivesItsChange) {
    struct Case {
        const char* name;
        // Takes the engine as an argument because each Run builds a new one, and objects found in
        // an earlier engine are gone.
        std::function<void(eng::Engine&)> choose;
        std::string secondRun;
    };
    auto find = [](eng::Engine& e, const char* path) { return eng::PointerInput::FindByPath(e, path); };
    const std::vector<Case> cases = {
        {"the intro's list",
         [&](eng::Engine& e) {
             find(e, "Canvas/Intro/LanguageSelect/Languages/cs")->GetComponent<UI_LanguageButton>()->OnButtonClicked();
         },
         "cs"},
        {"the settings' switches",
         [&](eng::Engine& e) {
             find(e, "Canvas/Settings/Languages")->GetComponent<UI_LanguageSelectSettings>()->SelectLanguage("cs");
         },
         "cs"},
        {"no choice", [](eng::Engine&) {}, "en"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(prefsFile);
        Run("cs");
        // The premise of every case: the first run really starts in the language that is then
        // chosen.
        ASSERT_EQ(LocalizationHelper::GetCurrentLocale(), "cs") << c.name;
        c.choose(*engine);
        Run("en");  // the first run's engine saves its preferences as it shuts down
        EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), c.secondRun) << c.name;
        // The intro restores what it finds under "selected-locale" once a language was chosen.
        EXPECT_EQ(eng::Prefs::GetString("selected-locale", "en"), c.secondRun) << c.name;
    }
}

}  // namespace
