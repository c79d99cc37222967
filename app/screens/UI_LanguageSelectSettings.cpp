/*
 * Keeps the settings' language toggles in step with the current locale. The toggles are matched to
 * locale codes by position, and UpdateToggles derives their whole state afresh from the
 * localization helper, so it can be called at any time.
 */
#include "app/screens/UI_LanguageSelectSettings.h"

#include <algorithm>

#include "app/data/LocalizationHelper.h"
#include "app/screens/UI_GenericToggle.h"
#include "app/screens/UI_SettingsPanel.h"
#include "app/foundation/DI.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"

void UI_LanguageSelectSettings::Awake() { DI::AddToRegistry(*this); }

void UI_LanguageSelectSettings::Start() {
    // Resolving comes first so that the first UpdateToggles can already reach the settings panel.
    DI::Resolve(*this);
    UpdateToggles();
    LocalizationHelper::OnLocaleChanged.Add(*this, [this] { UpdateToggles(); });
}

void UI_LanguageSelectSettings::SelectLanguage(const std::string& language) {
    eng::Prefs::SetInt("Language", 1);
    LocalizationHelper::ChangeLocale(language);
    UpdateToggles();
}

void UI_LanguageSelectSettings::UpdateToggles() {
    std::string current = LocalizationHelper::GetCurrentLocale();
    eng::Log::Info("UpdateToggles {}", current);
    auto found = std::find(languages.begin(), languages.end(), current);
    // With languages {"de", "en"} and current "en" the index is 1, so toggle 0 goes off and toggle
    // 1 on. An unlisted locale gives -1, which no k equals, and every toggle goes off.
    std::ptrdiff_t index = found == languages.end() ? -1 : found - languages.begin();
    for (std::ptrdiff_t k = 0; k < static_cast<std::ptrdiff_t>(toggles.size()); ++k)
        if (auto* toggle = toggles[static_cast<size_t>(k)].Get()) toggle->Toggle(k == index);
    if (auto* panel = settingsPanel.Get()) panel->RebuildWrappedPage();
}

void UI_LanguageSelectSettings::VisitFields(eng::FieldVisitor& v) {
    v.Field(toggles, "toggles");
    v.Field(languages, "languages");
    v.Inject(settingsPanel, "settingsPanel");
    eng::Behaviour::VisitFields(v);
}
