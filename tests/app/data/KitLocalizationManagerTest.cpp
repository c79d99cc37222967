// The kit's translation packages: loading, selecting a language, answers for known and unknown keys.

#include "app/data/LocalizationManager.h"

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

using Kit::UI::LocalizationManager;

constexpr const char* kCz = R"({"LanguageCode":"cz","Translation":{"hello":"Ahoj","bye":"Nashle","gap":null}})";
constexpr const char* kCzMore = R"({"LanguageCode":"cz","Translation":{"hello":"Nazdar","extra":"Navíc"}})";
constexpr const char* kEn = R"({"LanguageCode":"en","Translation":{"hello":"Hello"}})";

class KitLocalizationManagerTest : public test::EngineFixture {
protected:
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
    manager.LoadPackage(kCz);
    manager.LoadPackage(kEn);
    manager.LoadPackage(kCzMore);
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"[TRANS] adding <b>cz</b>", "[TRANS] adding <b>en</b>",
                                                      "[TRANS] adding <b>cz</b>"}));
    int changed = 0;
    manager.OnLanguageChanged.Add([&] { ++changed; });
    manager.SetLanguage("cz");
    EXPECT_TRUE(manager.HasLanguage);
    EXPECT_EQ(changed, 1);
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"hello", "Ahoj"},   {"extra", "Navíc"}, {"bye", "Nashle"},
        {"gap", std::nullopt}, {"nothing", "<color=#f0f>nothing</color>"}, {"", "<color=#f0f></color>"},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(manager.GetTranslation(key), expected) << key;
    manager.SetLanguage("en");
    EXPECT_EQ(manager.GetTranslation("hello"), std::optional<std::string>("Hello"));
    EXPECT_EQ(manager.GetTranslation("bye"), std::optional<std::string>("<color=#f0f>bye</color>"));
}

TEST_F(KitLocalizationManagerTest, SelectingAnUnknownLanguage) {
    auto& manager = Load();
    EXPECT_FALSE(manager.TrySelectLanguage("de"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[TRANS] can't select de or default. No translation was provided"));
    EXPECT_EQ(manager.CurrentLanguage, "");

    manager.LoadPackage(kCz);
    manager.LoadPackage(kEn);
    EXPECT_FALSE(manager.TrySelectLanguage("de"));
    EXPECT_EQ(manager.CurrentLanguage, "cz");
    EXPECT_TRUE(manager.HasLanguage);
    EXPECT_TRUE(log->Contains("[TRANS] Selecting first language. 'de' is not a registered language 'cz, en'"));
    EXPECT_TRUE(manager.TrySelectLanguage("en"));
    EXPECT_EQ(manager.CurrentLanguage, "en");

    int changed = 0;
    manager.OnLanguageChanged.Add([&] { ++changed; });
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
    for (const char* bad : {"not json", "[]", R"({"LanguageCode":5})", R"({"LanguageCode":"cz","Translation":[]})",
                            R"({"LanguageCode":"cz","Translation":{"k":1}})"}) {
        log->Clear();
        manager.LoadPackage(bad);
        EXPECT_EQ(log->Texts(eng::LogLevel::Error).size(), 1u) << bad;
        EXPECT_TRUE(log->ContainsSubstring("[TRANS] ERR: translation could not be read")) << bad;
    }
    EXPECT_TRUE(manager.localizations.empty());
}

TEST_F(KitLocalizationManagerTest, TheDebugPackageIsLoadedAndSelectedOnCreation) {
    auto& manager = Load(true, kEn);
    EXPECT_EQ(manager.CurrentLanguage, "en");
    EXPECT_TRUE(manager.HasLanguage);
    EXPECT_EQ(manager.GetTranslation("hello"), std::optional<std::string>("Hello"));
}

TEST_F(KitLocalizationManagerTest, AnEmptyDebugPackageFallsBackToCz) {
    auto& manager = Load(true, "");
    EXPECT_EQ(manager.CurrentLanguage, "cz");
    EXPECT_FALSE(manager.HasLanguage);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[TRANS] ERR: translation is empty"));
}

}  // namespace
