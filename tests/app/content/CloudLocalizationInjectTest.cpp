// The binding of a text display to an entry of the patched string table: on the first frame, with
// its default table, with another table, following a change of language, and doing nothing while
// the table or the key is empty.

#include "app/content/CloudLocalizationInject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/l10n/MemoryTableSource.h"
#include "tests/support/EngineFixture.h"

namespace {

// Joins the pieces without escaping. Collection and code must be plain text, and entries must
// already be valid JSON objects, separated by commas if there are several.
std::string CloudInjectTable(const std::string& collection, const std::string& code, const std::string& entries) {
    return R"({"format":1,"collection":")" + collection + R"(","locale":")" + code + R"(","entries":[)" + entries +
           "]}";
}

class CloudLocalizationInjectTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The key poi_1 stands in both collections and both languages with four different texts,
        // so the text that is shown tells which table and which language it came from. English is
        // the startup locale, so "Town hall" is expected before a language change.
        source->Set("localization.json", R"({"format":1,
          "locales":[{"code":"cs","name":"Čeština"},{"code":"en","name":"English"}],"startupLocale":"en",
          "stringTables":[{"collection":"CloudLocalization","file":"cloud"},{"collection":"UI Text","file":"ui"}]})");
        source->Set("cloud.en.json", CloudInjectTable("CloudLocalization", "en", R"({"key":"poi_1","value":"Town hall"})"));
        source->Set("cloud.cs.json", CloudInjectTable("CloudLocalization", "cs", R"({"key":"poi_1","value":"Radnice"})"));
        source->Set("ui.en.json", CloudInjectTable("UI Text", "en", R"({"key":"poi_1","value":"From the UI table"})"));
        source->Set("ui.cs.json", CloudInjectTable("UI Text", "cs", R"({"key":"poi_1","value":"Z tabulky UI"})"));
        // The tables have to be in the source and configured before the scene is built, as the
        // display looks its text up there.
        ASSERT_TRUE(eng::LocalizationSystem::Get().Configure(source));
        engine->Scenes().Define("UI", [](eng::SceneBuilder&) {});
        auto& scene = engine->Scenes().LoadScene("UI");
        auto& label = scene.CreateRoot("PlaceName");
        display = &label.Add<eng::LocalizeStringEvent>();
        // Records the updates in order, not just the latest text. The tests use this to show that
        // a Set with an empty table or key produces no update.
        display->OnUpdateString.Add([this](const std::string& text) { shown.push_back(text); });
        inject = &label.Add<CloudLocalizationInject>();
        inject->localizedText = display;
    }

    // Shared ownership: the localization system is given this same source in SetUp.
    std::shared_ptr<eng::MemoryTableSource> source = std::make_shared<eng::MemoryTableSource>();
    eng::LocalizeStringEvent* display = nullptr;
    CloudLocalizationInject* inject = nullptr;
    std::vector<std::string> shown;
};

TEST_F(CloudLocalizationInjectTest, TheFirstFrameBindsTheKeyOfTheCloudTableAndFollowsTheLanguage) {
    EXPECT_EQ(inject->table, "CloudLocalization");
    // The key is set before the first Step because the component binds on its first frame. A key
    // given later needs a call of Set, as the next test does.
    inject->key = "poi_1";
    Step(2);
    EXPECT_EQ(display->StringReference, eng::LocalizedString("CloudLocalization", "poi_1"));
    // Exactly one text: binding does not first show an empty or placeholder string.
    EXPECT_EQ(shown, std::vector<std::string>{"Town hall"});
    // Only the language changes here; Set is not called again. The display itself follows the
    // locale through the reference it was given.
    eng::LocalizationSystem::Get().SetSelectedLocale(eng::LocalizationSystem::Get().GetLocale("cs"));
    Step(2);
    EXPECT_EQ(shown.back(), "Radnice");
}

TEST_F(CloudLocalizationInjectTest, SetBindsAnotherTableAndAnEmptyTableOrKeyChangesNothing) {
    struct Case {
        std::string table, key;
        std::string expectedTable, expectedEntry;  // the display's reference after Set
    };
    // The order matters, because the cases run on one component and an ignored Set leaves the
    // reference of the case before. Rows two and three therefore still expect "UI Text", and the
    // last row shows that a later complete pair binds again.
    const std::vector<Case> cases = {
        {"UI Text", "poi_1", "UI Text", "poi_1"},
        {"", "poi_1", "UI Text", "poi_1"},  // kept from the case before
        {"CloudLocalization", "", "UI Text", "poi_1"},
        {"CloudLocalization", "poi_1", "CloudLocalization", "poi_1"},
    };
    Step(2);  // the first frame with no key binds nothing
    EXPECT_TRUE(display->StringReference.IsEmpty());
    EXPECT_TRUE(shown.empty());
    for (const auto& c : cases) {
        inject->table = c.table;
        inject->key = c.key;
        inject->Set();
        Step(2);
        EXPECT_EQ(display->StringReference, eng::LocalizedString(c.expectedTable, c.expectedEntry))
            << c.table << "/" << c.key;
    }
    // Four calls of Set give two texts, so the two incomplete pairs did not even refresh the
    // display.
    EXPECT_EQ(shown, (std::vector<std::string>{"From the UI table", "Town hall"}));
}

TEST_F(CloudLocalizationInjectTest, WithoutADisplayItSaysSo) {
    // Clears the link made in SetUp while the key stays valid, so the missing display is the only
    // reason for the message.
    inject->localizedText = {};
    inject->key = "poi_1";
    Step(2);
    EXPECT_TRUE(log->ContainsSubstring("No text display to bind to CloudLocalization/poi_1"));
}

}  // namespace
