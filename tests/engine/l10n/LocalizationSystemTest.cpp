/*
 * Checks the localization system from its settings file to the text a label shows. Table files
 * live in memory, and work moves on only when a test steps a frame: start-up picks a locale in one
 * frame, and a table asked for after that loads in the next. Callers get their answers through
 * callbacks, and requests made too early wait. A change of locale drops the loaded tables and
 * loads the same collections again, which the displays then follow.
 */
#include "engine/l10n/LocalizationSystem.h"

#include <gtest/gtest.h>

#include "engine/core/PreferenceStore.h"
#include "engine/core/Scene.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/l10n/LocalizedAssetReference.h"
#include "engine/l10n/LocalizedString.h"
#include "engine/l10n/MemoryTableSource.h"
#include "tests/support/EngineFixture.h"

namespace {

constexpr const char* kSettings = R"({"format":1,
  "locales":[{"code":"cs","name":"Čeština"},{"code":"en","name":"English"},{"code":"de","name":"Deutsch"}],
  "startupLocale":"en",
  "stringTables":[{"collection":"UI Text","file":"ui_text"},{"collection":"CloudLocalization","file":"cloud"}],
  "assetTables":[{"collection":"Audio","file":"audio"}]})";

// Builds the text of a table file. The entries are pasted in as ready JSON objects, and the
// collection and locale are written as given, so a test can make a file whose content contradicts
// its name.
std::string Table(const std::string& collection, const std::string& code, const std::string& entries) {
    return R"({"format":1,"collection":")" + collection + R"(","locale":")" + code + R"(","entries":[)" + entries +
           "]}";
}

// Records the name of each table it is handed, which lets tests count loads and check their order.
// It patches just one collection, so that the change can be told from loaded content.
class RecordingPostprocessor : public eng::ITablePostprocessor {
public:
    void PostprocessTable(eng::StringTable& table) override {
        seen.push_back(table.Name());
        if (table.TableCollectionName() == "CloudLocalization") table.AddEntry("patched", "yes");
    }
    std::vector<std::string> seen;
};

class LocalizationSystemTest : public test::EngineFixture {
protected:
    // Files are named by the table's file entry and the locale code, as in ui_text.cs.json. The
    // locale "de" is in the settings but gets no table file here, which the test of missing tables
    // relies on.
    void SetUp() override {
        source->Set("localization.json", kSettings);
        source->Set("ui_text.cs.json", Table("UI Text", "cs", R"({"key":"hello","value":"Ahoj"},
            {"key":"clock","value":"Je {global.QRs} kódů","smart":true})"));
        source->Set("ui_text.en.json", Table("UI Text", "en", R"({"key":"hello","value":"Hello"},
            {"key":"clock","value":"{global.QRs} codes","smart":true})"));
        source->Set("cloud.cs.json", Table("CloudLocalization", "cs", R"({"key":"poi","value":"Orloj"})"));
        source->Set("cloud.en.json", Table("CloudLocalization", "en", R"({"key":"poi","value":"Clock"})"));
        source->Set("audio.json", R"({"format":1,"collection":"Audio","entries":[{"key":"ghost","keyName":"Ghost"}]})");
    }

    eng::LocalizationSystem& L10n() { return eng::LocalizationSystem::Get(); }
    // A failed assertion leaves this helper only; the calling test would go on.
    void Configure() { ASSERT_TRUE(L10n().Configure(source)); }

    std::shared_ptr<eng::MemoryTableSource> source = std::make_shared<eng::MemoryTableSource>();
};

TEST_F(LocalizationSystemTest, StartUpSelectsTheStoredThenTheStartupThenTheFirstLocale) {
    struct Case {
        std::string stored;
        std::string startup;  // "" removes startupLocale from the settings
        std::string expected;
    };
    // In order: the stored code wins over the start-up one; nothing stored falls back to start-up;
    // "fr" is not among the locales and falls back likewise; with neither, the first one listed is
    // taken.
    std::vector<Case> cases = {{"cs", "en", "cs"}, {"", "en", "en"}, {"fr", "en", "en"}, {"", "", "cs"}};
    for (auto& c : cases) {
        // Reset first, because a plain assignment would construct the new engine while the old one
        // is still alive.
        engine.reset();
        engine = std::make_unique<eng::Engine>();
        // Has to be stored before the frame that selects a locale. The second case stores nothing
        // and expects "en", so the "cs" of the first must not outlive its engine.
        if (!c.stored.empty()) eng::Prefs::SetString("selected-locale", c.stored);
        std::string settings = kSettings;
        // 21 is the length of the removed text including its comma, which keeps the settings valid
        // JSON.
        if (c.startup.empty()) settings.replace(settings.find("\"startupLocale\":\"en\","), 21, "");
        source->Set("localization.json", settings);
        ASSERT_TRUE(L10n().Configure(source));
        EXPECT_EQ(L10n().AvailableLocales().size(), 3u);  // known at once
        // Configure has read the list of locales, but the start-up itself waits for a frame.
        EXPECT_EQ(L10n().InitializationStatus(), eng::LocalizationStatus::None);
        bool ready = false;
        L10n().WhenInitialized(nullptr, [&] { ready = true; });
        Step();
        EXPECT_TRUE(ready);
        EXPECT_EQ(eng::LocalizationStatusName(L10n().InitializationStatus()), "Succeeded");
        ASSERT_NE(L10n().SelectedLocale(), nullptr);
        EXPECT_EQ(L10n().SelectedLocale()->code, c.expected) << c.stored << "/" << c.startup;
    }
}

TEST_F(LocalizationSystemTest, UnreadableSettingsFailTheStartUpButStillAnswerWaiters) {
    source->Set("localization.json", "{");
    EXPECT_FALSE(L10n().Configure(source));
    EXPECT_TRUE(log->ContainsSubstring("[Localization] Cannot read localization.json: not valid JSON"));
    bool ready = false;
    L10n().WhenInitialized(nullptr, [&] { ready = true; });
    Step();
    // Waiters are called after a failure as well, so code that waits for start-up does not hang;
    // it has to look at the status to learn how it went.
    EXPECT_TRUE(ready);
    EXPECT_EQ(L10n().InitializationStatus(), eng::LocalizationStatus::Failed);
    EXPECT_TRUE(L10n().AvailableLocales().empty());
    EXPECT_EQ(L10n().SelectedLocale(), nullptr);
}

TEST_F(LocalizationSystemTest, SelectionStoresTheCodeAndRaisesOnlyOnAChange) {
    Configure();
    Step();
    std::vector<std::string> changes;
    // Added after the first frame, so the selection of "en" at start-up is not among the recorded
    // changes.
    L10n().SelectedLocaleChanged.Add([&](const eng::Locale& l) { changes.push_back(l.code); });
    L10n().SetSelectedLocale(L10n().GetLocale("cs"));
    L10n().SetSelectedLocale(L10n().GetLocale("cs"));
    L10n().SetSelectedLocale(L10n().GetLocale("xx"));  // null: kept
    eng::Locale foreign{"fr", "Français"};
    L10n().SetSelectedLocale(&foreign);  // not available: kept
    EXPECT_EQ(changes, std::vector<std::string>{"cs"});
    EXPECT_EQ(L10n().SelectedLocale()->code, "cs");
    EXPECT_EQ(eng::Prefs::GetString("selected-locale"), "cs");
    // One line each for the null and the foreign locale; choosing "cs" a second time is neither a
    // change nor worth a line.
    EXPECT_EQ(log->Count("[Localization] No locale to select; the selection stays \"cs\""), 2);
}

TEST_F(LocalizationSystemTest, TablesLoadOnDemandThroughThePostprocessorOncePerLoad) {
    Configure();
    auto post = std::make_shared<RecordingPostprocessor>();
    L10n().Strings().SetTablePostprocessor(post);
    Step();
    int answers = 0;
    eng::StringDatabase::TablePtr got;
    // The second request arrives while the first is pending. Both must be answered by one load,
    // which the single name in seen and the load count of 1 confirm.
    for (int i = 0; i < 2; ++i)
        L10n().Strings().GetTableAsync("CloudLocalization", "en", nullptr, [&](auto& t) {
            ++answers;
            got = t;
        });
    EXPECT_EQ(answers, 0);  // loads in the next frame
    EXPECT_TRUE(L10n().Strings().IsLoading("CloudLocalization", "en"));
    Step();
    EXPECT_EQ(answers, 2);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Find("patched")->value, "yes");  // post-processed before anyone saw it
    EXPECT_EQ(post->seen, std::vector<std::string>{"CloudLocalization_en"});
    // Loaded: answered at once, no second load.
    L10n().Strings().GetTableAsync("CloudLocalization", "en", nullptr, [&](auto&) { ++answers; });
    EXPECT_EQ(answers, 3);
    EXPECT_EQ(L10n().Strings().LoadCount(), 1u);
}

TEST_F(LocalizationSystemTest, ALocaleChangeReleasesOldTablesAndReloadsTheCollectionsInUse) {
    Configure();
    auto post = std::make_shared<RecordingPostprocessor>();
    L10n().Strings().SetTablePostprocessor(post);
    Step();  // en selected
    // No callback is given: the request serves only to bring the collection into use, so that the
    // locale change has something to reload.
    L10n().Strings().GetTableAsync("UI Text", "en", nullptr, nullptr);
    L10n().Strings().GetTableAsync("CloudLocalization", "en", nullptr, nullptr);
    Step();
    L10n().SetSelectedLocale(L10n().GetLocale("cs"));
    // The old table is gone as soon as the selection changes, while its replacement needs the next
    // frame. In between neither is loaded.
    EXPECT_EQ(L10n().Strings().FindLoadedTable("UI Text", "en"), nullptr);
    Step();
    EXPECT_NE(L10n().Strings().FindLoadedTable("UI Text", "cs"), nullptr);
    EXPECT_NE(L10n().Strings().FindLoadedTable("CloudLocalization", "cs"), nullptr);
    // Back to English: loaded and post-processed again.
    L10n().SetSelectedLocale(L10n().GetLocale("en"));
    Step();
    // Two collections loaded three times. The second round of English appears again because the
    // first change released those tables; each round keeps the order in which the collections were
    // first asked for.
    EXPECT_EQ(post->seen, (std::vector<std::string>{"UI Text_en", "CloudLocalization_en", "UI Text_cs",
                                                    "CloudLocalization_cs", "UI Text_en", "CloudLocalization_en"}));
}

TEST_F(LocalizationSystemTest, AMissingTableIsAnsweredWithNullAndLoggedOnce) {
    Configure();
    Step();
    int nulls = 0;
    for (int i = 0; i < 2; ++i) {
        L10n().Strings().GetTableAsync("UI Text", "de", nullptr, [&](auto& t) { nulls += t ? 0 : 1; });
        // Stepping inside the loop lets the first request fail before the second is made, so the
        // single log line is not merely the effect of two requests sharing a load.
        Step();
    }
    EXPECT_EQ(nulls, 2);
    EXPECT_EQ(log->Count("[Localization] No string table \"UI Text\" for the locale \"de\": no file \"ui_text.de.json\""), 1);
    source->Set("ui_text.de.json", Table("UI Text", "en", "")) ;  // wrong locale inside
    // Released first so that the next request starts afresh and not from the earlier miss.
    L10n().Strings().ReleaseAllTables();
    L10n().Strings().GetTableAsync("UI Text", "de", nullptr, nullptr);
    Step();
    // A file that exists but names another locale is refused, with a message different from that
    // of an absent file.
    EXPECT_TRUE(log->ContainsSubstring("is not valid: the file is not the locale \"de\" of \"UI Text\""));
}

TEST_F(LocalizationSystemTest, AnswersSkipADestroyedOwner) {
    Configure();
    Step();
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("o"); });
    auto* object = &engine->Scenes().LoadScene("S").Root(0);
    bool called = false;
    // Asked in the update phase and destroyed at the end of that frame: the load of the next
    // frame finds the owner gone.
    auto hook = engine->AddFrameHook(eng::FramePhase::Update, [&] {
        L10n().Strings().GetTableAsync("UI Text", "en", object, [&](auto&) { called = true; });
        eng::Destroy(*object);
    });
    Step();
    // Removed before the next frame, since the hook would otherwise run again with a pointer to
    // the destroyed object.
    engine->RemoveFrameHook(hook);
    Step();
    EXPECT_FALSE(called);
    // The owner's end cancels the answer, not the load, so the table is there for others.
    EXPECT_NE(L10n().Strings().FindLoadedTable("UI Text", "en"), nullptr);
}

TEST_F(LocalizationSystemTest, LocalizedStringsResolveWithOverridesAndMissingEntries) {
    Configure();
    Step();
    struct Case {
        eng::LocalizedString reference;
        bool ok;
        std::string value;
    };
    eng::LocalizedString czech{"UI Text", "hello"};
    // Applies to this reference alone; the selected locale stays "en" for the other cases.
    czech.LocaleOverride = "cs";
    // The failures differ in their value: a missing entry in a loaded table gives a readable
    // message, while an unknown or empty collection gives an empty string.
    std::vector<Case> cases = {
        {{"UI Text", "hello"}, true, "Hello"},
        {czech, true, "Ahoj"},
        {{"UI Text", "nope"}, false, "No translation found for 'nope' in UI Text_en"},
        {{"Unknown", "hello"}, false, ""},
        {{"", "hello"}, false, ""},
    };
    for (auto& c : cases) {
        // Optional, so that an answer that reports failure can be told from no answer at all.
        std::optional<eng::LocalizedString::Result> got;
        c.reference.GetLocalizedStringAsync(nullptr, [&](auto& r) { got = r; });
        Step();
        ASSERT_TRUE(got) << c.reference.TableEntryReference;
        EXPECT_EQ(got->ok, c.ok) << c.reference.TableReference << "/" << c.reference.TableEntryReference;
        EXPECT_EQ(got->value, c.value);
    }
    // This form returns its text at once, without a frame; the table is already loaded by the
    // cases above.
    EXPECT_EQ(eng::LocalizedString("UI Text", "hello").GetLocalizedString(), "Hello");
}

TEST_F(LocalizationSystemTest, AStringAskedBeforeStartUpWaitsForTheSelectedLocale) {
    eng::Prefs::SetString("selected-locale", "cs");
    Configure();
    std::optional<std::string> got;
    eng::LocalizedString("UI Text", "hello").GetLocalizedStringAsync(nullptr, [&](auto& r) { got = r.value; });
    // One frame for start-up to select "cs", one to load its table. Getting "Ahoj" shows that the
    // request did not settle for the start-up locale "en".
    Step(2);
    EXPECT_EQ(got, "Ahoj");
}

TEST_F(LocalizationSystemTest, ADisplayFollowsLocaleTablePatchesAndVariables) {
    Configure();
    auto qrs = std::make_shared<eng::IntVariable>(1);
    L10n().Variables("global").Add("QRs", qrs);
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
        auto& display = s.Object("label").Add<eng::LocalizeStringEvent>();
        display.StringReference = {"UI Text", "clock"};
    });
    auto& scene = engine->Scenes().LoadScene("S");
    auto* display = scene.Root(0).GetComponent<eng::LocalizeStringEvent>();
    std::vector<std::string> shown;
    display->OnUpdateString.Add([&](const std::string& s) { shown.push_back(s); });
    // Nothing has stepped since Configure, so the first frame selects the locale and the second
    // loads the table.
    Step(2);
    EXPECT_EQ(shown, std::vector<std::string>{"1 codes"});
    qrs->SetValue(2);
    Step();
    L10n().SetSelectedLocale(L10n().GetLocale("cs"));
    Step();
    auto table = L10n().Strings().FindLoadedTable("UI Text", "cs");
    ASSERT_TRUE(table);
    table->AddEntry("clock", "Nový text");
    // The table was changed in place, so its users have to be told. The new text is expected
    // without another step, which means the display updates within this call.
    L10n().Strings().NotifyTableChanged(*table);
    EXPECT_EQ(shown, (std::vector<std::string>{"1 codes", "2 codes", "Je 2 kódů", "Nový text"}));
    // Disabled: nothing more is shown, not even when variables change.
    display->SetEnabled(false);
    // Both the variable and the locale change while the display is off, so the text it shows on
    // return has to come from the current state and not from its last one.
    qrs->SetValue(3);
    L10n().SetSelectedLocale(L10n().GetLocale("en"));
    Step();
    EXPECT_EQ(shown.size(), 4u);
    display->SetEnabled(true);
    Step();
    // English again and the value 3: both missed changes have been caught up with.
    EXPECT_EQ(shown.back(), "3 codes");
}

TEST_F(LocalizationSystemTest, TheAudioTableGivesKeyNames) {
    Configure();
    // No frame has run since Configure, so asset tables, unlike string tables, are read on demand
    // at once.
    EXPECT_EQ((eng::LocalizedAssetReference{"Audio", "ghost"}.KeyName()), "Ghost");
    EXPECT_EQ((eng::LocalizedAssetReference{"Audio", "none"}.KeyName()), std::nullopt);
    // An unknown collection gives the same empty result as an unknown key, but it also logs an
    // error.
    EXPECT_EQ((eng::LocalizedAssetReference{"Video", "ghost"}.KeyName()), std::nullopt);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[Localization] Cannot read the asset table \"Video\": no such collection"));
}

}  // namespace
