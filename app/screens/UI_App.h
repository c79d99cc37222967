#pragma once
// The AR-mode shell: the page the intro hands over to when the AR content is ready. Registers
// itself and sets Instance at creation; its page is rebuilt after a translation patch.

#include "app/screens/IPageWrapping.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace Kit::UI {
class Page;
}

class UI_AudioPlayer;
class UI_FilterOptions;
class UI_SettingsPanel;

class UI_App : public eng::Behaviour, public PageWrapping<UI_App> {
public:
    static eng::Ref<UI_App> Instance;

    eng::Ref<Kit::UI::Page> Page;
    // The sub-screens other parts of the app reach through Instance.
    eng::Ref<::UI_SettingsPanel> UI_SettingsPanel;
    eng::Ref<::UI_FilterOptions> UI_FilterOptions;
    eng::Ref<::UI_AudioPlayer> UI_AudioPlayer;

    // Shows the shell's page (once, from the intro's hand-over).
    void Show();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;
};
