#pragma once
// The engine's localization system: the locales the app offers, the selected locale, the string
// tables (StringDatabase), the asset tables ("Audio") and the variables of smart strings.
//
//   auto& l10n = eng::LocalizationSystem::Get();
//   l10n.Configure(std::make_shared<eng::FileTableSource>("demo/l10n"));  // settings read now
//   l10n.WhenInitialized(this, [] { ... });   // after the first frame: a locale is selected
//   l10n.SetSelectedLocale(l10n.GetLocale("cs"));
//
// - Configure reads "localization.json" of the source at once, so the locales are known right
//   away; the start-up finishes in the providers phase of the next frame by selecting the stored
//   locale ("selected-locale" in the preferences) when it is available, else the settings'
//   startup locale, else the first one. Its status is then Succeeded, or Failed when the settings
//   could not be read (no locales). WhenInitialized callbacks run then, or at once afterwards.
// - SetSelectedLocale stores the locale's code under "selected-locale", changes the selection,
//   reloads the string tables for it and raises SelectedLocaleChanged. Selecting the selected
//   locale again only stores its code; selecting none (null) changes nothing and raises nothing,
//   and is logged as a warning.
// Main thread only; one system per engine.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/l10n/AssetTable.h"
#include "engine/l10n/LocalizationSettings.h"
#include "engine/l10n/StringDatabase.h"
#include "engine/l10n/TableSource.h"
#include "engine/l10n/VariablesGroup.h"

namespace eng {

enum class LocalizationStatus { None, Succeeded, Failed };
std::string_view LocalizationStatusName(LocalizationStatus status);

class LocalizationSystem final : public EngineSystem {
public:
    static constexpr const char* kSelectedLocaleKey = "selected-locale";
    static constexpr const char* kSettingsFile = "localization.json";

    explicit LocalizationSystem(Engine& engine);
    ~LocalizationSystem() override;
    LocalizationSystem(const LocalizationSystem&) = delete;
    LocalizationSystem& operator=(const LocalizationSystem&) = delete;

    static LocalizationSystem& Get() { return Engine::Current().System<LocalizationSystem>(); }
    // Unique for the process: tells one engine's system from a later one at the same address.
    std::uint64_t InstanceId() const { return instanceId; }

    // Reads the settings of `source`; false (logged) when they cannot be read. Meant to be called
    // once, by the host, before the app asks for texts; a later call starts over.
    bool Configure(std::shared_ptr<TableSource> source);
    const LocalizationSettings& Settings() const { return settings; }
    TableSource* Source() const { return source.get(); }

    LocalizationStatus InitializationStatus() const { return status; }
    bool IsDone() const { return status != LocalizationStatus::None; }
    // `done` runs once the start-up has finished (at once if it has); skipped when `owner` (if
    // given) has been destroyed by then.
    void WhenInitialized(const Object* owner, std::function<void()> done);

    const std::vector<Locale>& AvailableLocales() const { return settings.locales; }
    // The available locale with exactly this code, or null.
    const Locale* GetLocale(std::string_view code) const;
    const Locale* SelectedLocale() const;
    void SetSelectedLocale(const Locale* locale);
    Event<const Locale&> SelectedLocaleChanged;

    StringDatabase& Strings() { return strings; }
    // The asset table of `collection`, read at first use; null (logged once) when it cannot be.
    const AssetTable* GetAssetTable(const std::string& collection);

    // The group of smart-string variables named `group` ("global"), created on first use.
    VariablesGroup& Variables(const std::string& group);
    std::shared_ptr<IVariable> FindVariable(std::string_view group, std::string_view name) const;

private:
    void OnFrame();
    void FinishInitialization();

    Engine& engine;
    std::uint64_t instanceId;
    FrameHookId hook;
    std::shared_ptr<TableSource> source;
    LocalizationSettings settings;
    bool configured = false;
    bool settingsValid = false;
    LocalizationStatus status = LocalizationStatus::None;
    std::optional<std::string> selectedCode;
    struct InitWaiter {
        std::shared_ptr<detail::LifeToken> owner;
        std::function<void()> done;
    };
    std::vector<InitWaiter> initWaiters;
    StringDatabase strings;
    std::map<std::string, std::unique_ptr<AssetTable>> assetTables;  // null: could not be read
    std::map<std::string, VariablesGroup, std::less<>> variables;
};

}  // namespace eng
