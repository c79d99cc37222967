#pragma once
// The document page, the overlay of the Document context: its own start replaces the page
// start-up, so its opacity group comes from the scene data and CurrentState stays false. A
// commentary that belongs to the document stops with it: hiding the page hides the Audio context.
// The document module is told when the page has been hidden.

#include "app/kit/ui/Page.h"
#include "engine/core/Ref.h"

class ContextManager;
namespace QRHarbor {
class DocumentModule;
}

class UI_Document : public Kit::UI::Page {
public:
    eng::Ref<::ContextManager> contextManager;
    eng::Ref<QRHarbor::DocumentModule> documentModule;

    void VisitFields(eng::FieldVisitor& v) override;

    // Bound to the close control: tells the document module, then hides the Document context.
    void Close();

protected:
    void Start() override;
};
