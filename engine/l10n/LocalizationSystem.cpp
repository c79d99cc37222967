/*
 * Takes localization from reading the settings to a selected locale. Configure resets the state
 * and reads the settings; the frame hook then picks the locale, sets the status and runs the
 * waiting callbacks, and in each frame it also drives the pending loads of the string tables. The
 * selection is held as a code and looked up in settings at each use, so replacing the settings
 * leaves no stale pointer in it. Asset tables are cached from their first request, failures
 * included.
 */
#include "engine/l10n/LocalizationSystem.h"

#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/l10n/TableFileFormat.h"

namespace eng {

std::string_view LocalizationStatusName(LocalizationStatus status) {
    switch (status) {
        case LocalizationStatus::None: return "None";
        case LocalizationStatus::Succeeded: return "Succeeded";
        case LocalizationStatus::Failed: return "Failed";
    }
    return "None";
}

namespace {
std::uint64_t lastInstanceId = 0;
}

LocalizationSystem::LocalizationSystem(Engine& e) : engine(e), instanceId(++lastInstanceId), strings(*this) {
    hook = engine.AddFrameHook(FramePhase::Providers, [this] { OnFrame(); });
}

// The hook captures this, so it must not outlive the system.
LocalizationSystem::~LocalizationSystem() { engine.RemoveFrameHook(hook); }

bool LocalizationSystem::Configure(std::shared_ptr<TableSource> newSource) {
    source = std::move(newSource);
    configured = true;
    settingsValid = false;
    // Back to None, so the next frame finishes the start-up again. Callbacks still waiting are
    // kept and run then, even if the settings could not be read.
    status = LocalizationStatus::None;
    selectedCode.reset();
    settings = {};
    assetTables.clear();
    strings.ReleaseAllTables();
    std::string error;
    auto text = source ? source->Read(kSettingsFile, error) : std::nullopt;
    if (!source) error = "no table source";
    if (text) {
        if (auto parsed = TableFileFormat::ParseSettings(*text, error)) {
            settings = std::move(*parsed);
            settingsValid = true;
        }
    }
    if (!settingsValid) Log::Error("[Localization] Cannot read {}: {}", kSettingsFile, error);
    return settingsValid;
}

void LocalizationSystem::OnFrame() {
    // Runs before the pending loads, so that a locale has been chosen by the time they are
    // processed.
    if (configured && status == LocalizationStatus::None) FinishInitialization();
    strings.ProcessPendingLoads();
}

void LocalizationSystem::FinishInitialization() {
    if (settingsValid && selectedCode) {
        status = LocalizationStatus::Succeeded;  // selected explicitly before the first frame
    } else if (settingsValid) {
        // With locales "cs" and "en", startup "en" and a stored "de", the first lookup gives null
        // and the second selects "en". The result is not written to the preferences, so a later
        // change of the startup locale still takes effect for someone who never chose.
        std::string stored = engine.GetPrefs().GetString(kSelectedLocaleKey, "");
        const Locale* locale = GetLocale(stored);
        if (!locale) locale = GetLocale(settings.startupLocale);
        if (!locale) locale = &settings.locales.front();
        selectedCode = locale->code;
        status = LocalizationStatus::Succeeded;
    } else {
        status = LocalizationStatus::Failed;
    }
    // Moved out first: a callback that calls Configure and then WhenInitialized adds to
    // initWaiters, not to the list being walked.
    auto waiters = std::move(initWaiters);
    initWaiters.clear();
    for (auto& waiter : waiters)
        if ((!waiter.owner || waiter.owner->alive) && waiter.done) waiter.done();
}

void LocalizationSystem::WhenInitialized(const Object* owner, std::function<void()> done) {
    if (IsDone()) {
        if (done) done();
        return;
    }
    initWaiters.push_back({owner ? owner->LifeToken() : nullptr, std::move(done)});
}

const Locale* LocalizationSystem::GetLocale(std::string_view code) const {
    for (auto& locale : settings.locales)
        if (locale.code == code) return &locale;
    return nullptr;
}

const Locale* LocalizationSystem::SelectedLocale() const { return selectedCode ? GetLocale(*selectedCode) : nullptr; }

void LocalizationSystem::SetSelectedLocale(const Locale* locale) {
    // Matched by code, so a Locale that is not an element of settings.locales is accepted too.
    if (!locale || !GetLocale(locale->code)) {
        auto* current = SelectedLocale();
        if (current)
            Log::Warning("[Localization] No locale to select; the selection stays \"{}\"", current->code);
        else
            Log::Warning("[Localization] No locale to select; the selection stays empty");
        return;
    }
    const Locale& selected = *GetLocale(locale->code);
    // Stored even when it is selected already: a choice that matches today's startup locale is
    // still the visitor's choice when the startup locale changes.
    engine.GetPrefs().SetString(kSelectedLocaleKey, selected.code);
    if (selectedCode && *selectedCode == selected.code) return;
    // Set before the tables and listeners are told, so that SelectedLocale already gives the new
    // locale inside their handlers.
    selectedCode = selected.code;
    strings.OnSelectedLocaleChanged(selected.code);
    SelectedLocaleChanged.Invoke(selected);
}

const AssetTable* LocalizationSystem::GetAssetTable(const std::string& collection) {
    if (auto it = assetTables.find(collection); it != assetTables.end()) return it->second.get();
    std::unique_ptr<AssetTable> table;
    std::string error;
    const std::string* stem = settings.AssetTableStem(collection);
    if (!stem || !source) {
        error = "no such collection";
    } else if (auto text = source->Read(TableFileFormat::AssetTableFileName(*stem), error)) {
        table = TableFileFormat::ParseAssetTable(*text, collection, error);
    }
    if (!table) Log::Error("[Localization] Cannot read the asset table \"{}\": {}", collection, error);
    // A failed read is stored as null, so it is neither retried nor logged again until Configure
    // clears the cache. Configure also destroys the tables, which ends the life of pointers
    // returned here.
    return assetTables.emplace(collection, std::move(table)).first->second.get();
}

VariablesGroup& LocalizationSystem::Variables(const std::string& group) { return variables[group]; }

// Unlike Variables, a lookup does not create a missing group.
std::shared_ptr<IVariable> LocalizationSystem::FindVariable(std::string_view group, std::string_view name) const {
    auto it = variables.find(group);
    return it == variables.end() ? nullptr : it->second.Find(name);
}

}  // namespace eng
