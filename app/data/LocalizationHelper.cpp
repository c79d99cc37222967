/*
 * Wraps the engine's localization system in static calls that work with locale codes. Queries and
 * changes go straight to the current system. Change notices instead pass through OnLocaleChanged,
 * which stays silent until InitializeService has connected it.
 */
#include "app/data/LocalizationHelper.h"

#include <cstdint>

#include "engine/l10n/LocalizationSystem.h"

eng::Event<> LocalizationHelper::OnLocaleChanged;

namespace {
// The system whose change event raises OnLocaleChanged (a new engine subscribes again).
std::uint64_t subscribedSystem = 0;
}  // namespace

std::vector<std::string> LocalizationHelper::GetAllLocales() {
    std::vector<std::string> codes;
    for (const auto& locale : eng::LocalizationSystem::Get().AvailableLocales()) codes.push_back(locale.code);
    return codes;
}

const eng::Locale* LocalizationHelper::GetLocale(const std::string& code) {
    return eng::LocalizationSystem::Get().GetLocale(code);
}

void LocalizationHelper::ChangeLocale(const std::string& code) {
    auto& l10n = eng::LocalizationSystem::Get();
    l10n.SetSelectedLocale(l10n.GetLocale(code));
}

std::string LocalizationHelper::GetCurrentLocale() {
    const eng::Locale* locale = eng::LocalizationSystem::Get().SelectedLocale();
    return locale ? locale->code : std::string();
}

void LocalizationHelper::InitializeService(std::function<void()> callback) {
    auto& l10n = eng::LocalizationSystem::Get();
    // Comparing instance ids keeps repeated calls from adding a second handler, which would raise
    // OnLocaleChanged twice per change.
    if (subscribedSystem != l10n.InstanceId()) {
        subscribedSystem = l10n.InstanceId();
        l10n.SelectedLocaleChanged.Add([](const eng::Locale&) { OnLocaleChanged.Invoke(); });
    }
    // Comes after the subscription, so a locale change made inside the callback already reaches
    // OnLocaleChanged. An empty callback is allowed.
    l10n.WhenInitialized(nullptr, [callback = std::move(callback)] {
        if (callback) callback();
    });
}
