// The kit's translation packages: loading, selecting a language, answers for known and unknown keys.

#include "app/data/LocalizationManager.h"
#include "app/data/LocalizationText.h"
#include "app/data/LocalizedOpenURL.h"

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/native/NativeServices.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/support/EngineFixture.h"

namespace {

using Kit::UI::LocalizationManager;

// "gap" is present with a null value, which the manager must tell apart from an absent key.
constexpr const char* kCz = R"({"LanguageCode":"cz","Translation":{"hello":"Ahoj","bye":"Nashle","gap":null}})";
// The same language code again, with one key that clashes with the first package and one that is
// new.
constexpr const char* kCzMore = R"({"LanguageCode":"cz","Translation":{"hello":"Nazdar","extra":"Navíc"}})";
constexpr const char* kEn = R"({"LanguageCode":"en","Translation":{"hello":"Hello"}})";

class KitLocalizationManagerTest : public test::EngineFixture {
protected:
    // The debug fields are set inside the scene builder, before the manager acts on them, so Load
    // can return a manager that has already read its debug package. The reference belongs to the
    // loaded scene.
    LocalizationManager& Load(bool debug = false, std::string package = "") {
        engine->Scenes().Define("UI", [debug, package](eng::SceneBuilder& s) {
            auto& manager = s.Object("translations").Add<LocalizationManager>();
            manager.loadDebugPackage = debug;
            manager.debugPackage = package;
        });
        return *engine->Scenes().LoadScene("UI").Root(0).GetComponent<LocalizationManager>();
    }
};

TEST_F(KitLocalizationManagerTest, TranslationsComeFromTheFirstPackageThatHasTheKey) {
    auto& manager = Load();
    EXPECT_EQ(LocalizationManager::Instance.Get(), &manager);
    // The load order is the lookup order. The other language sits between the two Czech packages,
    // so a lookup has to pass over it to reach "extra".
    manager.LoadPackage(kCz);
    manager.LoadPackage(kEn);
    manager.LoadPackage(kCzMore);
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"[TRANS] adding <b>cz</b>", "[TRANS] adding <b>en</b>",
                                                      "[TRANS] adding <b>cz</b>"}));
    // Subscribed after the packages are loaded, so the count covers the selection alone.
    int changed = 0;
    manager.OnLanguageChanged.Add([&] { ++changed; });
    manager.SetLanguage("cz");
    EXPECT_TRUE(manager.HasLanguage);
    EXPECT_EQ(changed, 1);
    // "hello" is in both Czech packages and the first one answers; "extra" falls through to the
    // second. A null translation gives nullopt, while an unknown key, even an empty one, comes
    // back inside the colour markup.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"hello", "Ahoj"},   {"extra", "Navíc"}, {"bye", "Nashle"},
        {"gap", std::nullopt}, {"nothing", "<color=#f0f>nothing</color>"}, {"", "<color=#f0f></color>"},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(manager.GetTranslation(key), expected) << key;
    // English has no "bye". The Czech text is not borrowed for it: the key is marked as missing.
    manager.SetLanguage("en");
    EXPECT_EQ(manager.GetTranslation("hello"), std::optional<std::string>("Hello"));
    EXPECT_EQ(manager.GetTranslation("bye"), std::optional<std::string>("<color=#f0f>bye</color>"));
}

TEST_F(KitLocalizationManagerTest, SelectingAnUnknownLanguage) {
    auto& manager = Load();
    // With no package there is nothing to fall back to: the call fails, logs an error and leaves
    // the language empty.
    EXPECT_FALSE(manager.TrySelectLanguage("de"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[TRANS] can't select de or default. No translation was provided"));
    EXPECT_EQ(manager.CurrentLanguage, "");

    manager.LoadPackage(kCz);
    manager.LoadPackage(kEn);
    // The result says whether the requested language was found, so it is false even though the
    // first registered one, cz, is now selected.
    EXPECT_FALSE(manager.TrySelectLanguage("de"));
    EXPECT_EQ(manager.CurrentLanguage, "cz");
    EXPECT_TRUE(manager.HasLanguage);
    EXPECT_TRUE(log->Contains("[TRANS] Selecting first language. 'de' is not a registered language 'cz, en'"));
    EXPECT_TRUE(manager.TrySelectLanguage("en"));
    EXPECT_EQ(manager.CurrentLanguage, "en");

    int changed = 0;
    manager.OnLanguageChanged.Add([&] { ++changed; });
    // SetLanguage has no such fallback. With an unknown code HasLanguage turns false, listeners
    // are still told, and every key tested afterwards is shown as missing.
    manager.SetLanguage("fr");
    EXPECT_FALSE(manager.HasLanguage);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[TRANS] Err: no language code such as fr can be found in cz, en"));
    EXPECT_EQ(manager.GetTranslation("hello"), std::optional<std::string>("<color=#f0f>hello</color>"));
}

TEST_F(KitLocalizationManagerTest, EmptyOrUnreadablePackagesLoadNothing) {
    auto& manager = Load();
    manager.LoadPackage("");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[TRANS] ERR: translation is empty"));
    // One input for each way to fail: broken syntax, a root that is not an object, a numeric code,
    // an array in place of the translations, and a translation that is not text.
    for (const char* bad : {"not json", "[]", R"({"LanguageCode":5})", R"({"LanguageCode":"cz","Translation":[]})",
                            R"({"LanguageCode":"cz","Translation":{"k":1}})"}) {
        // Cleared for each input, so exactly one error must come from each package.
        log->Clear();
        manager.LoadPackage(bad);
        EXPECT_EQ(log->Texts(eng::LogLevel::Error).size(), 1u) << bad;
        EXPECT_TRUE(log->ContainsSubstring("[TRANS] ERR: translation could not be read")) << bad;
    }
    // The last two inputs have a valid language code, and even they must leave no half-read
    // package behind.
    EXPECT_TRUE(manager.localizations.empty());
}

TEST_F(KitLocalizationManagerTest, TheDebugPackageIsLoadedAndSelectedOnCreation) {
    auto& manager = Load(true, kEn);
    EXPECT_EQ(manager.CurrentLanguage, "en");
    EXPECT_TRUE(manager.HasLanguage);
    EXPECT_EQ(manager.GetTranslation("hello"), std::optional<std::string>("Hello"));
}

TEST_F(KitLocalizationManagerTest, AnEmptyDebugPackageFallsBackToCz) {
    // The empty package logs its error and registers nothing, so "cz" is set as the current code
    // while HasLanguage stays false.
    auto& manager = Load(true, "");
    EXPECT_EQ(manager.CurrentLanguage, "cz");
    EXPECT_FALSE(manager.HasLanguage);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[TRANS] ERR: translation is empty"));
}

TEST_F(KitLocalizationManagerTest, TextsFollowTheLanguageWhileEnabled) {
    auto& manager = Load();
    manager.LoadPackage(kCz);
    manager.LoadPackage(kEn);
    auto& object = engine->Scenes().GetSceneByName("UI")->CreateRoot("Greeting");
    auto& rect = object.Add<eng::RectTransform>();
    auto& label = object.Add<eng::Text>();
    label.text = "before";
    auto& text = object.Add<Kit::UI::LocalizationText>();
    // The key is set after the component was added to a live object, so the first step is the
    // earliest point at which this test expects the text to act on it.
    text.key = "hello";
    int applied = 0;
    text.OnApply.Add([&] { ++applied; });
    Step();
    EXPECT_EQ(label.text, "before") << "no language yet: nothing to show";

    // No step follows: the label must change inside the SetLanguage call.
    manager.SetLanguage("cz");
    EXPECT_EQ(label.text, "Ahoj");
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(eng::LayoutRebuilder::Get().RebuildCount(rect), 1) << "its own layout at once";
    // The second apply is delayed, so time has to pass before the count goes from 1 to 2.
    RunFor(0.2);
    EXPECT_EQ(applied, 2) << "again once the size has settled";

    object.SetActive(false);
    manager.SetLanguage("en");
    EXPECT_EQ(label.text, "Ahoj") << "a disabled text does not follow";
    object.SetActive(true);
    // The language is selected again after enabling, so this checks that the text listens again;
    // what enabling alone shows is left open.
    manager.SetLanguage("en");
    EXPECT_EQ(label.text, "Hello");

    struct Case {
        const char* key;
        const char* shown;
    };
    manager.SetLanguage("cz");
    // A null translation shows the key in quotes inside the markup, an unknown or blank key shows
    // it without quotes.
    const Case cases[] = {{"gap", "<color=#f0f>\"gap\"</color>"}, {"  ", "<color=#f0f>  </color>"},
                          {"bye", "Nashle"}, {"nothing", "<color=#f0f>nothing</color>"}};
    for (const auto& c : cases) {
        // A new key is applied at once, with no step and no change of language.
        text.ChangeTextKey(c.key);
        EXPECT_EQ(label.text, c.shown) << c.key;
    }
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[TRANS] - missing key / language - gap (Greeting)"));
}

TEST_F(KitLocalizationManagerTest, LinksFollowTheLanguageAndOpenOnlyWebMailAndPhoneLinks) {
    auto& manager = Load();
    manager.LoadPackage(R"({"LanguageCode":"cz","Translation":{"tickets":"https://museum.example/cz/vstupenky",
                          "bad":"file:///etc/passwd"}})");
    manager.LoadPackage(R"({"LanguageCode":"en","Translation":{"tickets":"https://museum.example/en/tickets"}})");
    manager.SetLanguage("cz");
    auto& object = engine->Scenes().GetSceneByName("UI")->CreateRoot("Tickets");
    // Inactive while the component is added, so that the key is in place when activation first
    // looks up the link.
    object.SetActive(false);
    auto& link = object.Add<Kit::UI::LocalizedOpenURL>();
    link.Key = "tickets";
    object.SetActive(true);
    EXPECT_EQ(link.localizedLink, "https://museum.example/cz/vstupenky");
    manager.SetLanguage("en");
    EXPECT_EQ(link.localizedLink, "https://museum.example/en/tickets");
    link.OpenURL();
    // The new key is picked up through the language change that follows. Only Czech has "bad", so
    // the switch back to cz is what puts the file link into the component.
    link.Key = "bad";
    manager.SetLanguage("cz");
    link.OpenURL();
    // A cast to a reference throws if another kind of opener is installed, so the test can't pass
    // without the recorded list.
    auto& opener = dynamic_cast<eng::LoggingUrlOpener&>(eng::NativeServices::Get().Urls());
    // Two links were requested and one was opened: the refused one must not appear in the list.
    EXPECT_EQ(opener.Opened(), std::vector<std::string>{"https://museum.example/en/tickets"});
    EXPECT_TRUE(log->ContainsSubstring("[Native] Not opening the link \"file:///etc/passwd\""));
}

TEST(UrlOpenerTest, WhatIsOpenable) {
    // The scheme is matched without regard to case, web links need both slashes, and a space or a
    // line break rules a link out.
    const std::pair<const char*, bool> cases[] = {
        {"https://museum.example/a?b=c", true}, {"HTTP://museum.example", true}, {"mailto:info@museum.example", true},
        {"tel:+420123456789", true},           {"file:///etc/passwd", false},   {"javascript:alert(1)", false},
        {"https:/one-slash", false},           {"https://a b", false},          {"", false},
        {"intent://x#Intent;end", false},      {"https://a\n", false},
    };
    for (const auto& [url, openable] : cases) EXPECT_EQ(eng::UrlOpener::IsOpenable(url), openable) << url;
    EXPECT_FALSE(eng::UrlOpener::IsOpenable("https://" + std::string(eng::UrlOpener::kMaxUrlBytes, 'a')));
}

}  // namespace
