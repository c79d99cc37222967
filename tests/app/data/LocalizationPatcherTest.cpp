// The translation patcher with the content database of a real museum-server: tables patched as
// they load, other tables left alone, translations that arrive late applied when they arrive.

#include "app/data/LocalizationPatcher.h"

#include <gtest/gtest.h>

#include "app/data/LocalizationSetup.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_Intro.h"
#include "app/screens/UI_SettingsPanel.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/l10n/StringTable.h"
#include "engine/ui/LayoutRebuilder.h"
#include "tests/app/data/DataServerFixture.h"
#include "tests/app/kit/ui/KitFixture.h"

namespace data_test {
namespace {

// Sets up delivered tables, a database component and recording hooks. A test then decides when the
// database starts, so it can change the server's answers first or leave the database
// uninitialized.
class LocalizationPatcherTest : public DataServerFixture {
protected:
    void SetUp() override {
        DataServerFixture::SetUp();
        // One key that the database also has and one that it lacks, so a test can tell a replaced
        // text from a kept one.
        tables->Set("cloud.cs.json", TableFile("CloudLocalization", "cs",
                                               R"j({"key":"poi_town_hall_name","value":"Radnice (dodáno)"},
                                                  {"key":"delivered_only","value":"zůstává"})j"));
        // The English table has no town hall name, so that text can only come from the database.
        tables->Set("cloud.en.json", TableFile("CloudLocalization", "en", R"({"key":"delivered_only","value":"stays"})"));
        tables->Set("ui_text.cs.json", TableFile("UI Text", "cs", R"({"key":"Map_Filter","value":"Filtr"})"));
        // The delivered files are set first, so they are there when the locales are configured.
        ConfigureLocales();
        engine->Scenes().Define("Start", [](eng::SceneBuilder& s) { s.Object("Database").Add<DatabaseManager>(); });
        db = engine->Scenes().LoadScene("Start").Root(0).GetComponent<DatabaseManager>();
        // The database component is the owner of these hooks, so they stay in force as long as it
        // lives.
        LocalizationPatcher::SetQRContentReloader(*db, [this] { calls.push_back("QR"); });
        for (auto page : LocalizationPatcher::kRebuiltPages)
            ASSERT_TRUE(LocalizationPatcher::SetPageRebuilder(page, *db, [this, page] { calls.emplace_back(page); }));
        // A page outside the fixed list is refused.
        EXPECT_FALSE(LocalizationPatcher::SetPageRebuilder("UI_Other", *db, [] {}));
    }

    void StartDatabase() {
        // The database is initialized first. One test skips this step and gets an unpatched table
        // and a warning.
        db->Init(BaseUrl(), kApiKey);
        LocalizationSetup::Init(*db);
    }
    static eng::LocalizationSystem& L10n() { return eng::LocalizationSystem::Get(); }
    // A missing entry gives a marker and not an empty string, so it can't be mistaken for an empty
    // translation.
    static std::string Value(const eng::StringTable& table, const std::string& key) {
        auto* entry = table.Find(key);
        return entry ? entry->value : "<missing>";
    }
    // The expected text is read from the demo data that the server is filled with, so the tests
    // hold no copies of it.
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
    // Both languages must have arrived before the table loads; otherwise the patch would wait for
    // its data, which is another test.
    ASSERT_TRUE(RunUntil([&] { return db->LocalizationData.size() == 2; }));
    // Cleared so that the exact list below holds only what loading the table logs.
    log->Clear();
    auto table = LoadTable("CloudLocalization", "cs");
    ASSERT_TRUE(table);
    EXPECT_EQ(Value(*table, "poi_town_hall_name"), DemoText("poi_town_hall_name", "cs"));
    EXPECT_EQ(Value(*table, "delivered_only"), "zůstává");
    // Every database record is in the table plus one entry, "delivered_only". The town hall name
    // is in both and counts once.
    EXPECT_EQ(table->Count(), db->LocalizationData.at("cs").size() + 1);
    EXPECT_EQ(Value(*table, "poi_town_hall_name"), DemoText("poi_town_hall_name", "cs"));

    // The locale enters the waiting list and leaves it within the same load, 1 and then 0, since
    // its data is already there.
    std::vector<std::string> expectedLog = {
        "Postprocess CloudLocalization_cs (StringTable)", "Postprocess CloudLocalization_cs  - cs",
        "Adding cs to fetchingLocales 1", "Applying localization data for Čeština",
        "Removing cs from fetchingLocales 0"};
    EXPECT_EQ(log->Texts(), expectedLog);
    auto expectedCalls = Rebuilds();
    // The QR content comes before the screens, which follow in the order of the page list.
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
    // The list has no "QR": that reload belongs to the cloud table alone.
    EXPECT_EQ(calls, Rebuilds());
    EXPECT_TRUE(LocalizationPatcher::FetchingLocales().empty());
}

TEST_F(LocalizationPatcherTest, WithoutTheDatabaseTheTableStaysAsDelivered) {
    // No data can be expected from a database that was not initialized, so the patch stops at the
    // warning and none of the hooks run.
    LocalizationSetup::Init(*db);  // not initialized
    auto table = LoadTable("CloudLocalization", "cs");
    ASSERT_TRUE(table);
    EXPECT_EQ(Value(*table, "poi_town_hall_name"), "Radnice (dodáno)");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "DBLocalizationPatcher: DatabaseManager is not initialized"));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(LocalizationPatcher::LocalizationPatched());
}

TEST_F(LocalizationPatcherTest, TranslationsArrivingAfterTheTableLoadedAreAppliedWhenTheyArrive) {
    // The delay holds back the translations, so the table and the text on screen are ready before
    // them.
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
    // The locale stays on the waiting list; that entry is what lets the patch be applied later.
    EXPECT_EQ(LocalizationPatcher::FetchingLocales(), std::vector<std::string>{"cs"});
    EXPECT_FALSE(LocalizationPatcher::LocalizationPatched());
    EXPECT_EQ(calls.size(), 6u);  // the QR reload and the screens ran for the unpatched table

    // A second load of the same locale's table while it waits is left alone.
    log->Clear();
    eng::StringTable again("CloudLocalization", "cs");
    // An empty table made by hand goes straight to the postprocessor. Since cs is already waiting,
    // it gets no entries, no second place on the list and no hook calls.
    L10n().Strings().TablePostprocessor()->PostprocessTable(again);
    EXPECT_EQ(again.Count(), 0u);
    EXPECT_FALSE(log->Contains("Adding cs to fetchingLocales 2"));
    EXPECT_EQ(calls.size(), 6u);

    int changed = 0;
    // Compares addresses, so only the table that was loaded first is counted, not the one made by
    // hand.
    L10n().Strings().TableChanged.Add([&](eng::StringTable& t) { changed += &t == table.get(); });
    calls.clear();
    // Nothing is stepped after the data shows up, so the patch must be complete by then.
    ASSERT_TRUE(RunUntil([&] { return db->LocalizationData.count("cs") > 0; }));
    EXPECT_EQ(Value(*table, "poi_town_hall_name"), DemoText("poi_town_hall_name", "cs"));
    EXPECT_EQ(Value(*table, "delivered_only"), "zůstává");
    // One notification for the whole patch, not one for each entry.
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
    // The same canned answer serves both languages. It repeats "delivered_only", adds "new", and
    // has one record with a null key, which is skipped with a warning and doesn't stop the others.
    AddHooks(R"({"path":"/find","status":200,"body":"[{\"key\":\"delivered_only\",\"content\":\"první\"},{\"key\":\"new\",\"content\":\"nový\"},{\"key\":\"delivered_only\",\"content\":\"druhý\"},{\"key\":null,\"content\":\"bez klíče\"}]"})");
    StartDatabase();
    ASSERT_TRUE(RunUntil([&] { return db->LocalizationData.size() == 2; }));
    auto table = LoadTable("CloudLocalization", "cs");
    ASSERT_TRUE(table);
    EXPECT_EQ(Value(*table, "delivered_only"), "druhý");
    EXPECT_EQ(Value(*table, "new"), "nový");
    EXPECT_EQ(Value(*table, "poi_town_hall_name"), "Radnice (dodáno)");
    // The town hall name and "delivered_only" were delivered and "new" was added; the repeated
    // record overwrites and does not add.
    EXPECT_EQ(table->Count(), 3u);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "DBLocalizationPatcher: skipped a translation without a key"));
}

TEST_F(LocalizationPatcherTest, AChangeOfLocalePatchesTheNewLocalesTable) {
    StartDatabase();
    // The localization system must be done as well, so that the change below is a real switch and
    // not part of the startup.
    ASSERT_TRUE(RunUntil([&] { return db->LocalizationData.size() == 2 && L10n().IsDone(); }));
    auto cs = LoadTable("CloudLocalization", "cs");
    ASSERT_TRUE(cs);
    L10n().SetSelectedLocale(L10n().GetLocale("en"));
    // The test does not load the English table itself: the change of locale has to bring it in.
    ASSERT_TRUE(RunUntil([&] { return L10n().Strings().FindLoadedTable("CloudLocalization", "en") != nullptr; }));
    auto en = L10n().Strings().FindLoadedTable("CloudLocalization", "en");
    EXPECT_EQ(Value(*en, "poi_town_hall_name"), DemoText("poi_town_hall_name", "en"));
    EXPECT_TRUE(log->Contains("Applying localization data for English"));
}

// The hooks sit in static slots that outlive the components which set them: the QR content and
// the screens, which capture their `this`. What a table patch runs is called directly here.
class PatcherHooksTest : public test::KitFixture {
protected:
    // Reset before and after, so that hooks from other tests don't run here and hooks that capture
    // this fixture don't outlive it.
    void SetUp() override { LocalizationPatcher::ResetSharedState(); }
    void TearDown() override { LocalizationPatcher::ResetSharedState(); }
    // What follows a patched table: the QR content reloads, then the screens rebuild.
    void AfterPatch() {
        patcher.onPostProcessDocuments();
        patcher.onPostProcessUI();
    }

    // Built without a database: these tests use only its two callbacks, which run whatever is in
    // the static slots.
    LocalizationPatcher patcher{eng::Ref<DatabaseManager>{}};
    std::vector<std::string> calls;
};

TEST_F(PatcherHooksTest, AHookRunsWhileItsOwnerLivesAndOnlyItsOwnerClearsIt) {
    // Pairs the setter and the clearer of a slot, so the QR slot and the page slots go through the
    // same steps.
    struct Hook {
        const char* name;
        std::function<void(const eng::Object&, std::function<void()>)> set;
        std::function<bool(const eng::Object&)> clear;
    };
    const Hook hooks[] = {
        {"QR content", LocalizationPatcher::SetQRContentReloader, LocalizationPatcher::ClearQRContentReloader},
        {"a screen",
         [](const eng::Object& owner, std::function<void()> run) {
             // The name must be on the page list, or the setter returns false. The lambda returns
             // nothing, as ASSERT_TRUE requires.
             ASSERT_TRUE(LocalizationPatcher::SetPageRebuilder("UI_SettingsPanel", owner, std::move(run)));
         },
         [](const eng::Object& owner) { return LocalizationPatcher::ClearPageRebuilder("UI_SettingsPanel", owner); }},
    };
    Load([](eng::SceneObject&) {});
    for (const Hook& hook : hooks) {
        SCOPED_TRACE(hook.name);
        calls.clear();
        auto& canvas = *scene->Find("Canvas");
        auto& first = canvas.CreateChild("First");
        auto& second = canvas.CreateChild("Second");
        // Its use count shows whether the second hook still exists: the lambda holds a copy, and
        // the count is back at 1 once that lambda is gone.
        auto captured = std::make_shared<int>(0);
        hook.set(first, [this] { calls.push_back("first"); });
        hook.set(second, [this, captured] { calls.push_back("second"); });
        AfterPatch();
        EXPECT_EQ(calls, std::vector<std::string>{"second"});  // the later one replaced the first

        // The first owner goes away after the second took the slot: the second's hook stays.
        EXPECT_FALSE(hook.clear(first));
        eng::Destroy(first);
        Step();
        calls.clear();
        AfterPatch();
        EXPECT_EQ(calls, std::vector<std::string>{"second"});

        // The second owner is destroyed without clearing: its hook never runs again, and what it
        // captured is let go.
        eng::Destroy(second);
        // The step lets the destruction finish before the slots are tried again.
        Step();
        calls.clear();
        AfterPatch();
        EXPECT_TRUE(calls.empty());
        // Only the local pointer is left. Merely skipping the hook would not be enough, since its
        // captures would then stay alive in the static slot.
        EXPECT_EQ(captured.use_count(), 1);

        // Cleared by its owner: gone while the owner still lives.
        auto& third = canvas.CreateChild("Third");
        hook.set(third, [this] { calls.push_back("third"); });
        EXPECT_TRUE(hook.clear(third));
        // The slot is already empty, so there is nothing to clear, even for the former owner.
        EXPECT_FALSE(hook.clear(third));
        AfterPatch();
        EXPECT_TRUE(calls.empty());
        eng::Destroy(third);
        Step();
    }
}

// Two screens of one kind, the first destroyed after the second was created: the page rebuilt
// after a patch is the second's, and nothing is rebuilt once the second is gone too.
TEST_F(PatcherHooksTest, AScreenDestroyedAfterASecondOfItsKindLeavesTheSecondsRebuilder) {
    // Each entry adds one kind of screen to an object, gives it its page and returns it as a plain
    // component, so that the loop can destroy it without knowing its type.
    struct Screen {
        const char* kind;
        std::function<eng::Component&(eng::SceneObject&, Kit::UI::Page&)> add;
    };
    const Screen screens[] = {
        {"UI_Intro",
         [](eng::SceneObject& o, Kit::UI::Page& page) -> eng::Component& {
             auto& intro = o.Add<UI_Intro>();
             intro.Page = &page;
             intro.SetEnabled(false);  // awake, registered, but its start sequence stays off
             return intro;
         }},
        {"UI_App",
         [](eng::SceneObject& o, Kit::UI::Page& page) -> eng::Component& {
             auto& app = o.Add<UI_App>();
             app.Page = &page;
             return app;
         }},
        {"UI_SettingsPanel",
         [](eng::SceneObject& o, Kit::UI::Page& page) -> eng::Component& {
             auto& panel = o.Add<UI_SettingsPanel>();
             panel.Page = &page;
             return panel;
         }},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.kind);
        // Each kind starts with empty slots, so a hook left by the previous kind can't cause a
        // rebuild.
        LocalizationPatcher::ResetSharedState();
        std::vector<eng::Component*> added;
        Load([&](eng::SceneObject& canvas) {
            // The order is what is tested: the second screen registers last and takes the slot.
            // Each has a page of its own, so the rebuild counts show whose hook ran.
            for (const char* name : {"First", "Second"}) {
                auto& o = canvas.CreateChild(name);
                o.Add<eng::RectTransform>();
                added.push_back(&screen.add(o, AddPage(o, std::string(name) + "Page")));
            }
        });
        // Lets both screens start before the first is destroyed.
        Step();
        auto& rebuilds = eng::LayoutRebuilder::Get();
        // The rectangles belong to the pages, not the screens, so these references stay valid when
        // the screens are destroyed.
        auto& secondPage = *PageAt("SecondPage").GetRectTransform();
        auto& firstPage = *PageAt("FirstPage").GetRectTransform();

        eng::Destroy(*added[0]);  // the screen only: its page stays to be looked at
        Step();
        // Starting up and destroying may rebuild layouts too, so the counts are taken just before
        // the patch.
        int firstBefore = rebuilds.RebuildCount(firstPage);
        int secondBefore = rebuilds.RebuildCount(secondPage);
        AfterPatch();
        EXPECT_EQ(rebuilds.RebuildCount(firstPage), firstBefore);
        // Only growth is required, since how many layout passes one rebuild takes is the screen's
        // own matter.
        EXPECT_GT(rebuilds.RebuildCount(secondPage), secondBefore);

        eng::Destroy(*added[1]);
        Step();
        // Taken again, because the patch above raised it. The first page's count must not have
        // moved since its baseline, so that one is kept.
        secondBefore = rebuilds.RebuildCount(secondPage);
        AfterPatch();
        EXPECT_EQ(rebuilds.RebuildCount(secondPage), secondBefore);
        EXPECT_EQ(rebuilds.RebuildCount(firstPage), firstBefore);
    }
}

}  // namespace
}  // namespace data_test
