#include "app/screens/UI_Document.h"

#include "app/foundation/DI.h"
#include "app/qr/DocumentModule.h"
#include "app/startup/ContextManager.h"
#include "engine/core/FieldVisitor.h"

void UI_Document::VisitFields(eng::FieldVisitor& v) {
    v.Promise(contextManager, "contextManager");
    v.Promise(documentModule, "documentModule");
    Kit::UI::Page::VisitFields(v);
}

void UI_Document::Start() {
    DI::Resolve(*this);
    BeforeHide.Add(*this, [this] {
        if (auto* contexts = contextManager.Get()) contexts->Hide(UIContextType::Audio);
    });
    // However the page went (its close control, another content, another overlay), the module
    // hears that it has been hidden; after a close it has nothing more to close.
    AfterHide.Add(*this, [this] {
        if (auto* module = documentModule.Get()) module->OnHide();
    });
}

void UI_Document::Close() {
    if (auto* module = documentModule.Get()) module->OnHide();
    if (auto* contexts = contextManager.Get()) contexts->Hide(UIContextType::Document);
}
