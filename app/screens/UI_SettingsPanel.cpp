#include "app/screens/UI_SettingsPanel.h"

#include "app/data/LocalizationPatcher.h"
#include "app/kit/ui/Page.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_AudioToggleAnim.h"
#include "app/startup/ContextManager.h"
#include "app/foundation/DI.h"
#include "engine/core/FieldVisitor.h"

void UI_SettingsPanel::Awake() {
    DI::AddToRegistry(*this);
    LocalizationPatcher::SetPageRebuilder("UI_SettingsPanel", *this, [this] { RebuildWrappedPage(); });
}

void UI_SettingsPanel::OnDestroy() { LocalizationPatcher::ClearPageRebuilder("UI_SettingsPanel", *this); }

void UI_SettingsPanel::Show() {
    if (auto* contexts = ContextManager::Instance.Get()) {
        contexts->Show(UIContextType::Settings, "", nullptr);
    } else if (Page) {
        Page->Show();
    }
    if (auto* speaker = UI_AudioToggleAnim.Get()) speaker->RenderSpeaker();
}

void UI_SettingsPanel::Hide() {
    if (auto* contexts = ContextManager::Instance.Get()) {
        contexts->Hide(UIContextType::Settings, nullptr);
    } else if (Page) {
        Page->Hide();
    }
}

void UI_SettingsPanel::VisitFields(eng::FieldVisitor& v) {
    v.Field(app, "app");
    v.Field(Page, "Page");
    v.Field(ClearDataPopup, "ClearDataPopup");
    v.Field(UI_AudioToggleAnim, "UI_AudioToggleAnim");
    eng::Behaviour::VisitFields(v);
}
