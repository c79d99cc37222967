/*
 * Patches cloud tables along two paths that both end in Apply. PostprocessTable marks the table's
 * locale as waiting and asks the database; Apply takes the mark off if the translations are there.
 * Otherwise the mark stays until OnLocalizationArrived, called through the database's change
 * event, patches the loaded tables. After a patch on either path, the two onPostProcess functions
 * run the hooks that components have set. The waiting list and the hooks are static, so they
 * outlive a patcher until ResetSharedState.
 */
#include "app/data/LocalizationPatcher.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/StringTable.h"

bool LocalizationPatcher::init = false;
std::vector<std::string> LocalizationPatcher::fetchingLocales;
LocalizationPatcher::OwnedHook LocalizationPatcher::qrContentReloader;
std::array<LocalizationPatcher::OwnedHook, LocalizationPatcher::kRebuiltPages.size()>
    LocalizationPatcher::pageRebuilders;

std::shared_ptr<LocalizationPatcher> LocalizationPatcher::Create(eng::Ref<DatabaseManager> dbManager) {
    auto patcher = std::make_shared<LocalizationPatcher>(dbManager);
    if (auto* db = dbManager.Get()) {
        // The handler holds a weak pointer, so the database's event does not keep the patcher
        // alive, and an arrival after its end is ignored. Subscribing needs the shared pointer, so
        // a patcher built with the constructor alone does not follow late arrivals.
        std::weak_ptr<LocalizationPatcher> weak = patcher;
        db->LocalizationDataChanged.Add(*db, [weak](const std::string& code) {
            if (auto self = weak.lock()) self->OnLocalizationArrived(code);
        });
    }
    return patcher;
}

LocalizationPatcher::LocalizationPatcher(eng::Ref<DatabaseManager> dbManager) : _dbManager(std::move(dbManager)) {
    onPostProcessDocuments = [this] { DownloadQRContentList(); };
    onPostProcessUI = [this] { RebuildPages(); };
}

bool LocalizationPatcher::LocalizationPatched() { return init && fetchingLocales.empty(); }

void LocalizationPatcher::SetQRContentReloader(const eng::Object& owner, std::function<void()> reload) {
    qrContentReloader = {&owner, std::move(reload)};
}

bool LocalizationPatcher::ClearQRContentReloader(const eng::Object& owner) {
    if (qrContentReloader.owner != &owner) return false;
    qrContentReloader = {};
    return true;
}

LocalizationPatcher::OwnedHook* LocalizationPatcher::PageSlot(std::string_view page) {
    auto it = std::find(kRebuiltPages.begin(), kRebuiltPages.end(), page);
    if (it == kRebuiltPages.end()) return nullptr;
    // The slot has the same index as the name: "UI_App" is at 1 and uses pageRebuilders[1]. Both
    // arrays must keep the same order.
    return &pageRebuilders[static_cast<std::size_t>(it - kRebuiltPages.begin())];
}

bool LocalizationPatcher::SetPageRebuilder(std::string_view page, const eng::Object& owner,
                                           std::function<void()> rebuild) {
    auto* slot = PageSlot(page);
    if (!slot) return false;
    *slot = {&owner, std::move(rebuild)};
    return true;
}

bool LocalizationPatcher::ClearPageRebuilder(std::string_view page, const eng::Object& owner) {
    auto* slot = PageSlot(page);
    if (!slot || slot->owner != &owner) return false;
    *slot = {};
    return true;
}

void LocalizationPatcher::Run(OwnedHook& hook) {
    // A slot that was never set has no owner either and ends here too.
    if (!hook.owner) {
        hook = {};  // its owner is gone: drop what it captured
        return;
    }
    // A copy: the hook may set or clear hooks while it runs.
    auto run = hook.run;
    if (run) run();
}

void LocalizationPatcher::ResetSharedState() {
    init = false;
    fetchingLocales.clear();
    qrContentReloader = {};
    for (auto& rebuild : pageRebuilders) rebuild = {};
}

bool LocalizationPatcher::IsCloudTable(const eng::StringTable& table) {
    return table.Name().find(kCloudTable) != std::string::npos;
}

// Does nothing for a code that is not listed, so Apply may call it for several tables of one
// locale.
void LocalizationPatcher::RemoveFetching(const std::string& code) {
    fetchingLocales.erase(std::remove(fetchingLocales.begin(), fetchingLocales.end(), code), fetchingLocales.end());
}

void LocalizationPatcher::PostprocessTable(eng::StringTable& table) {
    auto* db = _dbManager.Get();
    if (!db || !db->IsInitialized()) {
        eng::Log::Warning("DBLocalizationPatcher: DatabaseManager is not initialized");
        return;
    }
    // Set for every kind of table, but only past the database check, so tables turned away above
    // do not count as patched.
    init = true;
    eng::Log::Info("Postprocess {}", table.ToString());
    if (IsCloudTable(table)) {
        const std::string& code = table.LocaleIdentifier();
        eng::Log::Info("Postprocess {}  - {}", table.Name(), code);
        // The locale is already waiting: OnLocalizationArrived will patch all its loaded cloud
        // tables, this one included, and run the hooks then.
        if (std::find(fetchingLocales.begin(), fetchingLocales.end(), code) != fetchingLocales.end()) return;
        // Must come before GetLocalization: Apply removes the code, and a code added after that
        // would stay and keep LocalizationPatched false.
        fetchingLocales.push_back(code);
        eng::Log::Info("Adding {} to fetchingLocales {}", code, fetchingLocales.size());
        for (const auto& locale : eng::LocalizationSystem::Get().AvailableLocales()) {
            if (locale.code != code) continue;
            // The lambda captures locals by reference, so it may only be called before
            // GetLocalization returns. Translations that come later take the path through
            // OnLocalizationArrived.
            db->GetLocalization(code, [&](const std::vector<DB_LocalizationData>& list) { Apply(table, locale, list); });
        }
        if (onPostProcessDocuments) onPostProcessDocuments();
    }
    // Runs after other tables too, while the QR content is reloaded only after a cloud table.
    if (onPostProcessUI) onPostProcessUI();
}

void LocalizationPatcher::Apply(eng::StringTable& table, const eng::Locale& locale,
                                const std::vector<DB_LocalizationData>& list) {
    eng::Log::Info("Applying localization data for {}", locale.displayName);
    for (const auto& record : list) {
        if (!record.Key) {
            eng::Log::Warning("DBLocalizationPatcher: skipped a translation without a key");
            continue;
        }
        // Overwrites the delivered text or adds a new entry. A record without content gives an
        // empty text, not the delivered one.
        if (auto* entry = table.Find(*record.Key))
            eng::StringTable::SetValue(*entry, record.Content.value_or(""));
        else
            table.AddEntry(*record.Key, record.Content.value_or(""));
    }
    RemoveFetching(locale.code);
    eng::Log::Info("Removing {} from fetchingLocales {}", locale.code, fetchingLocales.size());
}

void LocalizationPatcher::OnLocalizationArrived(const std::string& code) {
    // Only waiting locales are handled; a change for a locale already patched is ignored here.
    if (std::find(fetchingLocales.begin(), fetchingLocales.end(), code) == fetchingLocales.end()) return;
    auto* db = _dbManager.Get();
    auto& l10n = eng::LocalizationSystem::Get();
    const eng::Locale* locale = l10n.GetLocale(code);
    if (!db || !locale) return;
    // Collected first and held by shared pointers, so each table stays alive while it is patched
    // and its listeners are notified.
    std::vector<std::shared_ptr<eng::StringTable>> waiting;
    for (const auto& table : l10n.Strings().LoadedTables())
        if (IsCloudTable(*table) && table->LocaleIdentifier() == code) waiting.push_back(table);
    if (waiting.empty()) {
        // Released meanwhile: its next load is patched as usual.
        RemoveFetching(code);
        return;
    }
    for (const auto& table : waiting) {
        db->GetLocalization(code, [&](const std::vector<DB_LocalizationData>& list) { Apply(*table, *locale, list); });
        l10n.Strings().NotifyTableChanged(*table);
    }
    if (onPostProcessDocuments) onPostProcessDocuments();
    if (onPostProcessUI) onPostProcessUI();
}

void LocalizationPatcher::DownloadQRContentList() { Run(qrContentReloader); }

void LocalizationPatcher::RebuildPages() {
    for (auto& rebuild : pageRebuilders) Run(rebuild);
}
