#pragma once
// The language switches of the settings panel: one toggle per locale code, the one of the current
// locale on. Registers itself at creation; follows locale changes from start on.

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class UI_GenericToggle;
class UI_SettingsPanel;

class UI_LanguageSelectSettings : public eng::Behaviour {
public:
    std::vector<eng::Ref<UI_GenericToggle>> toggles;
    // Locale codes, parallel to `toggles`.
    std::vector<std::string> languages;
    eng::Ref<UI_SettingsPanel> settingsPanel;

    // Remembers that a language was chosen, selects it and updates the switches.
    void SelectLanguage(const std::string& language);
    // Switches on exactly the toggle of the current locale (none when it is not listed), then
    // rebuilds the settings panel's layout.
    void UpdateToggles();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
};
