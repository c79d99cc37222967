#pragma once
// The settings panel of the shell: its page, shown and hidden from the shell (as the Settings
// context while the AR mode's context manager runs, else directly). Opening it redraws the mute
// control. Registers itself at creation; its page is rebuilt after a translation patch.

#include "app/screens/IPageWrapping.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace Kit::UI {
class Page;
}
class UI_App;
class UI_AudioToggleAnim;

class UI_SettingsPanel : public eng::Behaviour, public PageWrapping<UI_SettingsPanel> {
public:
    eng::Ref<::UI_App> app;
    eng::Ref<Kit::UI::Page> Page;
    eng::Ref<Kit::UI::Page> ClearDataPopup;
    eng::Ref<::UI_AudioToggleAnim> UI_AudioToggleAnim;

    void Show();
    void Hide();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;
};
