#pragma once
// Fills the string table "CloudLocalization" of each locale with the translations fetched from the
// document database, as the localization system loads it, then asks the QR content to reload and
// the main screens to rebuild their layout.
//
// - A table whose translations are not stored yet stays as delivered and its locale stays in
//   fetchingLocales; when the translations arrive later in the run, the loaded table is patched
//   then, its texts are refreshed, and the QR reload and screen rebuild follow.
// - The QR content and the screens are reached through hooks that their components set
//   (SetQRContentReloader, SetPageRebuilder), each kept with the component that set it, its
//   owner: a hook runs only while its owner lives, so it may capture the owner's `this`, and only
//   its owner clears it. A later Set replaces the hook of an earlier owner, so the screen created
//   last is the one rebuilt, and an earlier screen of the same kind destroyed later leaves it be.
// - `init` and `fetchingLocales` are shared by every patcher of a run.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/DatabaseManager.h"
#include "engine/core/Ref.h"
#include "engine/l10n/TablePostprocessor.h"

namespace eng {
class StringTable;
struct Locale;
}  // namespace eng

class LocalizationPatcher final : public eng::ITablePostprocessor {
public:
    static constexpr const char* kCloudTable = "CloudLocalization";
    // The screens rebuilt after a patch, in this order.
    static constexpr std::array<std::string_view, 5> kRebuiltPages{"UI_Intro", "UI_App", "UI_FilterOptions",
                                                                   "UI_LanguageSelect", "UI_SettingsPanel"};

    // A patcher for `dbManager` that also follows translations arriving after their table loaded.
    static std::shared_ptr<LocalizationPatcher> Create(eng::Ref<DatabaseManager> dbManager);
    explicit LocalizationPatcher(eng::Ref<DatabaseManager> dbManager);
    LocalizationPatcher(const LocalizationPatcher&) = delete;  // the hooks point at this patcher
    LocalizationPatcher& operator=(const LocalizationPatcher&) = delete;

    void PostprocessTable(eng::StringTable& table) override;

    // True once a table was post-processed with the database and no locale waits for translations.
    static bool LocalizationPatched();
    static const std::vector<std::string>& FetchingLocales() { return fetchingLocales; }

    // Hooks set by the QR content and the screens, bound to the life of `owner`.
    static void SetQRContentReloader(const eng::Object& owner, std::function<void()> reload);
    // Removes the reloader if `owner` set it; false (kept) otherwise.
    static bool ClearQRContentReloader(const eng::Object& owner);
    // False (nothing set) for a name that is not one of kRebuiltPages.
    static bool SetPageRebuilder(std::string_view page, const eng::Object& owner, std::function<void()> rebuild);
    // Removes the page's rebuilder if `owner` set it; false (kept) otherwise.
    static bool ClearPageRebuilder(std::string_view page, const eng::Object& owner);
    // Forgets the shared state and the hooks: a new run (tests start one per engine).
    static void ResetSharedState();

    std::function<void()> onPostProcessDocuments;
    std::function<void()> onPostProcessUI;

private:
    void DownloadQRContentList();
    void RebuildPages();
    void Apply(eng::StringTable& table, const eng::Locale& locale, const std::vector<DB_LocalizationData>& list);
    void OnLocalizationArrived(const std::string& code);
    // A hook and the object it belongs to.
    struct OwnedHook {
        eng::Ref<const eng::Object> owner;
        std::function<void()> run;
    };
    static void Run(OwnedHook& hook);
    static OwnedHook* PageSlot(std::string_view page);
    static bool IsCloudTable(const eng::StringTable& table);
    static void RemoveFetching(const std::string& code);

    eng::Ref<DatabaseManager> _dbManager;

    static bool init;
    static std::vector<std::string> fetchingLocales;
    static OwnedHook qrContentReloader;
    static std::array<OwnedHook, kRebuiltPages.size()> pageRebuilders;
};
