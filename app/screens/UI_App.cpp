#include "app/screens/UI_App.h"

#include "app/ar/ARManager.h"
#include "app/ar/UI_FilterOptions.h"
#include "app/data/LocalizationPatcher.h"
#include "app/kit/ui/Page.h"
#include "app/screens/UI_AudioPlayer.h"
#include "app/screens/UI_SettingsPanel.h"
#include "app/foundation/DI.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"

eng::Ref<UI_App> UI_App::Instance;

void UI_App::Awake() {
    DI::AddToRegistry(*this);
    DI::Resolve(*this);
    Instance = this;
    LocalizationPatcher::SetPageRebuilder("UI_App", *this, [this] { RebuildWrappedPage(); });
}

// The capture button is evaluated once per frame.
void UI_App::Update() {}

void UI_App::OnDestroy() { LocalizationPatcher::ClearPageRebuilder("UI_App", *this); }

void UI_App::Show() {
    if (!Page) {
        eng::Log::Error("[UI] UI_App has no Page to show");
        return;
    }
    Page->Show();
    eng::Log::Info("[UI] The app shell is shown");
    // The shell is the AR screen: AR starts with it and sets the image targets up.
    if (auto* ar = ARManager::Instance.Get()) ar->InitializeAR(true);
}

void UI_App::VisitFields(eng::FieldVisitor& v) {
    v.Field(Page, "Page");
    v.Field(UI_SettingsPanel, "UI_SettingsPanel");
    v.Field(UI_FilterOptions, "UI_FilterOptions");
    v.Field(UI_AudioPlayer, "UI_AudioPlayer");
    eng::Behaviour::VisitFields(v);
}
