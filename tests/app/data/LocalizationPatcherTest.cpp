// The translation patcher with the content database of a real museum-server: tables patched as
// they load, other tables left alone, translations that arrive late applied when they arrive.

#include "app/data/LocalizationPatcher.h"

#include <gtest/gtest.h>

#include "app/data/LocalizationSetup.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/l10n/StringTable.h"
#include "tests/app/data/DataServerFixture.h"

namespace data_test {
namespace {

class LocalizationPatcherTest : public DataServerFixture {
protected:
    void SetUp() override {
        DataServerFixture::SetUp();
        tables->Set("cloud.cs.json", TableFile("CloudLocalization", "cs",
                                               R"j({"key":"poi_town_hall_name","value":"Radnice (dodáno)"},
                                                  {"key":"delivered_only","value":"zůstává"})j"));
        tables->Set("cloud.en.json", TableFile("CloudLocalization", "en", R"({"key":"delivered_only","value":"stays"})"));
        tables->Set("ui_text.cs.json", TableFile("UI Text", "cs", R"({"key":"Map_Filter","value":"Filtr"})"));
        ConfigureLocales();
        engine->Scenes().Define("Start", [](eng::SceneBuilder& s) { s.Object("Database").Add<DatabaseManager>(); });
        db = engine->Scenes().LoadScene("Start").Root(0).GetComponent<DatabaseManager>();
        LocalizationPatcher::SetQRContentReloader([this] { calls.push_back("QR"); });
        for (auto page : LocalizationPatcher::kRebuiltPages)
            ASSERT_TRUE(LocalizationPatcher::SetPageRebuilder(page, [this, page] { calls.emplace_back(page); }));
        EXPECT_FALSE(LocalizationPatcher::SetPageRebuilder("UI_Other", [] {}));
    }

    void StartDatabase() {
        db->Init(BaseUrl(), kApiKey);
        LocalizationSetup::Init(*db);
    }
    static eng::LocalizationSystem& L10n() { return eng::LocalizationSystem::Get(); }
    static std::string Value(const eng::StringTable& table, const std::string& key) {
        auto* entry = table.Find(key);
        return entry ? entry->value : "<missing>";
    }
    std::string DemoText(const std::string& key, const std::string& code) {
        for (const auto& d : DemoCollection("localizations"))
            if (d["key"] == key && d["language"] == code) return d["content"];
        return "<none>";
    }
    std::vector<std::string> Rebuilds() const {
        return {LocalizationPatcher::kRebuiltPages.begin(), LocalizationPatcher::kRebuiltPages.end()};
    }

    DatabaseManager* db = nullptr;
    std::vector<std::string> calls;
};

TEST_F(LocalizationPatcherTest, ACloudTableIsPatchedAsItLoadsThenQRContentAndScreensFollow) {
    StartDatabase();
    ASSERT_TRUE(RunUntil([&] { return db->LocalizationData.size() == 2; }));
    log->Clear();
    auto table = LoadTable("CloudLocalization", "cs");
    ASSERT_TRUE(table);
    EXPECT_EQ(Value(*table, "poi_town_hall_name"), DemoText("poi_town_hall_name", "cs"));
    EXPECT_EQ(Value(*table, "delivered_only"), "zůstává");
    EXPECT_EQ(table->Count(), db->LocalizationData.at("cs").size() + 1);
    EXPECT_EQ(Value(*table, "poi_town_hall_name"), DemoText("poi_town_hall_name", "cs"));

    std::vector<std::string> expectedLog = {
        "Postprocess CloudLocalization_cs (StringTable)", "Postprocess CloudLocalization_cs  - cs",
        "Adding cs to fetchingLocales 1", "Applying localization data for Čeština",
        "Removing cs from fetchingLocales 0"};
    EXPECT_EQ(log->Texts(), expectedLog);
    auto expectedCalls = Rebuilds();
    expectedCalls.insert(expectedCalls.begin(), "QR");
    EXPECT_EQ(calls, expectedCalls);
    EXPECT_TRUE(LocalizationPatcher::LocalizationPatched());
}

TEST_F(LocalizationPatcherTest, OtherTablesAreNotPatchedButTheScreensStillRebuild) {
    StartDatabase();
    ASSERT_TRUE(RunUntil([&] { return db->LocalizationData.size() == 2; }));
    auto table = LoadTable("UI Text", "cs");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Count(), 1u);
    EXPECT_EQ(calls, Rebuilds());
    EXPECT_TRUE(LocalizationPatcher::FetchingLocales().empty());
}

TEST_F(LocalizationPatcherTest, WithoutTheDatabaseTheTableStaysAsDelivered) {
    LocalizationSetup::Init(*db);  // not initialized
    auto table = LoadTable("CloudLocalization", "cs");
    ASSERT_TRUE(table);
    EXPECT_EQ(Value(*table, "poi_town_hall_name"), "Radnice (dodáno)");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "DBLocalizationPatcher: DatabaseManager is not initialized"));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(LocalizationPatcher::LocalizationPatched());
}

TEST_F(LocalizationPatcherTest, TranslationsArrivingAfterTheTableLoadedAreAppliedWhenTheyArrive) {
    AddHooks(R"({"path":"/find","delayMs":1200})");
    StartDatabase();
    engine->Scenes().Define("UI", [](eng::SceneBuilder& s) {
        s.Object("title").Add<eng::LocalizeStringEvent>().StringReference = {"CloudLocalization", "poi_town_hall_name"};
    });
    auto* shown = engine->Scenes().LoadScene("UI").Root(0).GetComponent<eng::LocalizeStringEvent>();
    auto table = LoadTable("CloudLocalization", "cs");
    ASSERT_TRUE(table);
    EXPECT_EQ(Value(*table, "poi_town_hall_name"), "Radnice (dodáno)");
    ASSERT_TRUE(RunUntil([&] { return shown->HasString(); }));
    EXPECT_EQ(shown->CurrentString(), "Radnice (dodáno)");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "Localization data for locale 'cs' not found."));
    EXPECT_EQ(LocalizationPatcher::FetchingLocales(), std::vector<std::string>{"cs"});
    EXPECT_FALSE(LocalizationPatcher::LocalizationPatched());
    EXPECT_EQ(calls.size(), 6u);  // the QR reload and the screens ran for the unpatched table

    // A second load of the same locale's table while it waits is left alone.
    log->Clear();
    eng::StringTable again("CloudLocalization", "cs");
    L10n().Strings().TablePostprocessor()->PostprocessTable(again);
    EXPECT_EQ(again.Count(), 0u);
    EXPECT_FALSE(log->Contains("Adding cs to fetchingLocales 2"));
    EXPECT_EQ(calls.size(), 6u);

    int changed = 0;
    L10n().Strings().TableChanged.Add([&](eng::StringTable& t) { changed += &t == table.get(); });
    calls.clear();
    ASSERT_TRUE(RunUntil([&] { return db->LocalizationData.count("cs") > 0; }));
    EXPECT_EQ(Value(*table, "poi_town_hall_name"), DemoText("poi_town_hall_name", "cs"));
    EXPECT_EQ(Value(*table, "delivered_only"), "zůstává");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(shown->CurrentString(), DemoText("poi_town_hall_name", "cs"));  // the text on screen follows
    auto expectedCalls = Rebuilds();
    expectedCalls.insert(expectedCalls.begin(), "QR");
    EXPECT_EQ(calls, expectedCalls);
    EXPECT_TRUE(log->Contains("Removing cs from fetchingLocales 0"));
    EXPECT_TRUE(LocalizationPatcher::LocalizationPatched());

    // English arrives too, but its table was never loaded: nothing to patch, nothing rebuilt.
    calls.clear();
    ASSERT_TRUE(RunUntil([&] { return db->LocalizationData.count("en") > 0; }));
    EXPECT_TRUE(calls.empty());
}

TEST_F(LocalizationPatcherTest, ALaterRecordWithTheSameKeyWins) {
    AddHooks(R"({"path":"/find","status":200,"body":"[{\"key\":\"delivered_only\",\"content\":\"první\"},{\"key\":\"new\",\"content\":\"nový\"},{\"key\":\"delivered_only\",\"content\":\"druhý\"},{\"key\":null,\"content\":\"bez klíče\"}]"})");
    StartDatabase();
    ASSERT_TRUE(RunUntil([&] { return db->LocalizationData.size() == 2; }));
    auto table = LoadTable("CloudLocalization", "cs");
    ASSERT_TRUE(table);
    EXPECT_EQ(Value(*table, "delivered_only"), "druhý");
    EXPECT_EQ(Value(*table, "new"), "nový");
    EXPECT_EQ(Value(*table, "poi_town_hall_name"), "Radnice (dodáno)");
    EXPECT_EQ(table->Count(), 3u);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "DBLocalizationPatcher: skipped a translation without a key"));
}

TEST_F(LocalizationPatcherTest, AChangeOfLocalePatchesTheNewLocalesTable) {
    StartDatabase();
    ASSERT_TRUE(RunUntil([&] { return db->LocalizationData.size() == 2 && L10n().IsDone(); }));
    auto cs = LoadTable("CloudLocalization", "cs");
    ASSERT_TRUE(cs);
    L10n().SetSelectedLocale(L10n().GetLocale("en"));
    ASSERT_TRUE(RunUntil([&] { return L10n().Strings().FindLoadedTable("CloudLocalization", "en") != nullptr; }));
    auto en = L10n().Strings().FindLoadedTable("CloudLocalization", "en");
    EXPECT_EQ(Value(*en, "poi_town_hall_name"), DemoText("poi_town_hall_name", "en"));
    EXPECT_TRUE(log->Contains("Applying localization data for English"));
}

}  // namespace
}  // namespace data_test
