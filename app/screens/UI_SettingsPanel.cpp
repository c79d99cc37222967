#include "app/screens/UI_SettingsPanel.h"

#include "app/data/LocalizationPatcher.h"
#include "app/kit/ui/Page.h"
#include "app/screens/UI_App.h"
#include "app/foundation/DI.h"
#include "engine/core/FieldVisitor.h"

void UI_SettingsPanel::Awake() {
    DI::AddToRegistry(*this);
    LocalizationPatcher::SetPageRebuilder("UI_SettingsPanel", [this] { RebuildWrappedPage(); });
}

void UI_SettingsPanel::OnDestroy() { LocalizationPatcher::SetPageRebuilder("UI_SettingsPanel", nullptr); }

void UI_SettingsPanel::Show() {
    if (Page) Page->Show();
}

void UI_SettingsPanel::Hide() {
    if (Page) Page->Hide();
}

void UI_SettingsPanel::VisitFields(eng::FieldVisitor& v) {
    v.Field(app, "app");
    v.Field(Page, "Page");
    v.Field(ClearDataPopup, "ClearDataPopup");
    eng::Behaviour::VisitFields(v);
}
