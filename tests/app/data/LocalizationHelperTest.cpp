// The locale façade and the language switch on the engine's localization system.

#include "app/data/LocalizationHelper.h"

#include <gtest/gtest.h>

#include "app/data/LanguageSwitching.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/MemoryTableSource.h"
#include "tests/support/EngineFixture.h"

namespace {

// Counts the locale changes raised by the helper while a small three-language setup is configured
// in memory.
class LocalizationHelperTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The event is static, so handlers added elsewhere could still be attached and would run
        // alongside this one.
        LocalizationHelper::OnLocaleChanged.Clear();
        // The order matters: it is the order of the list and gives the positions 0, 1 and 2 used
        // for switching. The startup locale is cs.
        source->Set("localization.json", R"({"format":1,"locales":[{"code":"cs","name":"Čeština"},
            {"code":"en","name":"English"},{"code":"de","name":"Deutsch"}],"startupLocale":"cs","stringTables":[]})");
        ASSERT_TRUE(eng::LocalizationSystem::Get().Configure(source));
        LocalizationHelper::OnLocaleChanged.Add([this] { ++changes; });
    }
    // The handler captures this fixture, so it must be gone before the fixture is destroyed.
    void TearDown() override { LocalizationHelper::OnLocaleChanged.Clear(); }

    std::shared_ptr<eng::MemoryTableSource> source = std::make_shared<eng::MemoryTableSource>();
    int changes = 0;
};

TEST_F(LocalizationHelperTest, LocalesAreListedAndFoundByTheirExactCode) {
    EXPECT_EQ(LocalizationHelper::GetAllLocales(), (std::vector<std::string>{"cs", "en", "de"}));
    ASSERT_TRUE(LocalizationHelper::GetLocale("en"));
    EXPECT_EQ(LocalizationHelper::GetLocale("en")->displayName, "English");
    // Neither another case nor a mere prefix of a code matches.
    EXPECT_FALSE(LocalizationHelper::GetLocale("EN"));
    EXPECT_FALSE(LocalizationHelper::GetLocale("e"));
    // Configuring selects nothing yet; the startup locale is in place after the first step.
    EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "");
    Step();
    EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "cs");
}

TEST_F(LocalizationHelperTest, ChangesAreRaisedOnceTheServiceIsInitialized) {
    int ready = 0;
    LocalizationHelper::InitializeService([&] { ++ready; });
    // A null callback is accepted. Had this call subscribed again, the single change below would
    // be counted twice.
    LocalizationHelper::InitializeService(nullptr);  // a second call subscribes nothing new
    EXPECT_EQ(ready, 0);
    Step();
    EXPECT_EQ(ready, 1);
    LocalizationHelper::ChangeLocale("en");
    EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "en");
    // One, not two: the startup selection of cs has not been raised as a change.
    EXPECT_EQ(changes, 1);
    LocalizationHelper::ChangeLocale("en");  // the selected one again
    EXPECT_EQ(changes, 1);

    // An unknown code keeps the current locale and raises nothing.
    for (const char* code : {"fr", "", "EN"}) {
        LocalizationHelper::ChangeLocale(code);
        EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "en") << code;
    }
    EXPECT_EQ(changes, 1);
    int afterwards = 0;
    LocalizationHelper::InitializeService([&] { ++afterwards; });
    EXPECT_EQ(afterwards, 1);  // already initialized: at once
}

// The locale itself still changes. Only the helper's event stays silent, because InitializeService
// is what connects it.
TEST_F(LocalizationHelperTest, WithoutTheServiceNoChangeIsRaised) {
    Step();
    LocalizationHelper::ChangeLocale("de");
    EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "de");
    EXPECT_EQ(changes, 0);
}

TEST_F(LocalizationHelperTest, LanguageSwitchingWaitsForTheSystemAndSelectsByPosition) {
    engine->Scenes().Define("UI", [](eng::SceneBuilder& s) { s.Object("switch").Add<LanguageSwitching>(); });
    auto* switching = engine->Scenes().LoadScene("UI").Root(0).GetComponent<LanguageSwitching>();
    // Asked before the system is ready, so the request has to be kept: the locale is still empty
    // right after the call and is "de", position 2, two steps later.
    switching->ChangeLocale(2);
    EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "");
    Step(2);
    EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "de");
    // One past the last position and one before the first. Both leave the locale alone and log an
    // error that names the position and the count.
    for (int index : {3, -1}) {
        switching->ChangeLocale(index);
        Step();
        EXPECT_EQ(LocalizationHelper::GetCurrentLocale(), "de");
    }
    EXPECT_EQ(log->Texts(eng::LogLevel::Error),
              (std::vector<std::string>{"LanguageSwitching: no locale at position 3 of 3",
                                        "LanguageSwitching: no locale at position -1 of 3"}));
}

}  // namespace
