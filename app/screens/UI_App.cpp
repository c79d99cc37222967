#include "app/screens/UI_App.h"

#include "app/data/LocalizationPatcher.h"
#include "app/kit/ui/Page.h"
#include "app/foundation/DI.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"

eng::Ref<UI_App> UI_App::Instance;

void UI_App::Awake() {
    DI::AddToRegistry(*this);
    DI::Resolve(*this);
    Instance = this;
    LocalizationPatcher::SetPageRebuilder("UI_App", [this] { RebuildWrappedPage(); });
}

void UI_App::OnDestroy() {
    if (Instance.Get() == this) LocalizationPatcher::SetPageRebuilder("UI_App", nullptr);
}

void UI_App::Show() {
    if (!Page) {
        eng::Log::Error("[UI] UI_App has no Page to show");
        return;
    }
    Page->Show();
    eng::Log::Info("[UI] The app shell is shown");
}

void UI_App::VisitFields(eng::FieldVisitor& v) {
    v.Field(Page, "Page");
    eng::Behaviour::VisitFields(v);
}
