#pragma once
// The settings panel of the shell: its page, shown and hidden from the shell. Registers itself at
// creation; its page is rebuilt after a translation patch.

#include "app/screens/IPageWrapping.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace Kit::UI {
class Page;
}
class UI_App;

class UI_SettingsPanel : public eng::Behaviour, public PageWrapping<UI_SettingsPanel> {
public:
    eng::Ref<::UI_App> app;
    eng::Ref<Kit::UI::Page> Page;
    eng::Ref<Kit::UI::Page> ClearDataPopup;

    void Show();
    void Hide();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;
};
