// The tables delivered with the demo app: they load for every locale, the audio table names every
// recording the demo documents refer to, and with the demo database every text a record names is
// in the patched table.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/data/DatabaseManager.h"
#include "app/data/LocalizationSetup.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/FileTableSource.h"
#include "engine/l10n/LocalizationSystem.h"
#include "tests/app/data/DataServerFixture.h"

namespace data_test {
namespace {

// Uses the table files of the demo app in place of the fixture's in-memory tables, so
// ConfigureLocales is not called here.
class DemoTablesTest : public DataServerFixture {
protected:
    void SetUp() override {
        // The base setup comes first because it clears the localization state left by an earlier
        // test.
        DataServerFixture::SetUp();
        auto folder = std::filesystem::path(museum_test::SourceDir()) / "demo" / "l10n";
        ASSERT_TRUE(L10n().Configure(std::make_shared<eng::FileTableSource>(folder)));
    }
    static eng::LocalizationSystem& L10n() { return eng::LocalizationSystem::Get(); }
};

TEST_F(DemoTablesTest, EveryTableLoadsAndTheAudioTableCoversTheDocuments) {
    // Fixes the number of locales, so that the loops below cannot pass by having nothing to load.
    ASSERT_EQ(L10n().AvailableLocales().size(), 2u);
    for (const auto& locale : L10n().AvailableLocales())
        for (const auto& [collection, stem] : L10n().Settings().stringTables) {
            auto table = LoadTable(collection, locale.code);
            ASSERT_TRUE(table) << collection << " " << locale.code;
            EXPECT_GT(table->Count(), 0u);
        }
    const auto* audio = L10n().GetAssetTable("Audio");
    ASSERT_TRUE(audio);
    for (const auto& d : DemoCollection("qr_content")) {
        // A document without a recording gives an empty id and is skipped; any other id must be
        // known to the audio table.
        std::string id = d.value("audio_id", "");
        if (!id.empty()) {
            EXPECT_TRUE(audio->KeyName(id)) << id;
        }
    }
    EXPECT_TRUE(log->Texts(eng::LogLevel::Error).empty()) << ::testing::PrintToString(log->Texts());
}

// Follows the translations from the database into the string table: the manager fetches them,
// LocalizationSetup connects it to the localization system, and the loaded table must then hold
// each text.
TEST_F(DemoTablesTest, WithTheDemoDatabaseEveryRecordTextIsInThePatchedTable) {
    engine->Scenes().Define("Start", [](eng::SceneBuilder& s) { s.Object("Database").Add<DatabaseManager>(); });
    auto* db = engine->Scenes().LoadScene("Start").Root(0).GetComponent<DatabaseManager>();
    db->Init(BaseUrl(), kApiKey);
    LocalizationSetup::Init(*db);
    // Both languages must be stored before the loop, because at throws for a language that has no
    // entry yet.
    ASSERT_TRUE(RunUntil([&] { return db->LocalizationData.size() == 2; }));
    for (const std::string code : {"cs", "en"}) {
        auto table = LoadTable("CloudLocalization", code);
        ASSERT_TRUE(table);
        // Checked from the records to the table only, so the table may hold further entries of its
        // own.
        for (const auto& t : db->LocalizationData.at(code)) {
            auto* entry = table->Find(*t.Key);
            // Find gives null for an unknown key, so the test stops here before reading the value.
            ASSERT_TRUE(entry) << code << " " << *t.Key;
            EXPECT_EQ(entry->value, *t.Content);
        }
    }
}

}  // namespace
}  // namespace data_test
