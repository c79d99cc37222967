/*
 * Hands the document page's element references to the engine's field visitor, then on Start
 * derives two of them from their containers, so whoever needs the button or title binding must
 * read it after Start.
 */
#include "app/qr/DocumentModuleReferenceProvider.h"

#include "app/content/UI_CloudImage.h"
#include "engine/core/FieldVisitor.h"

void DocumentModuleReferenceProvider::VisitFields(eng::FieldVisitor& v) {
    v.Field(documentContent, "documentContent");
    v.Field(documentBackground, "documentBackground");
    v.Field(documentImage, "documentImage");
    v.Field(documentText, "documentText");
    v.Field(documentLocalizedText, "documentLocalizedText");
    v.Field(documentTitleContainer, "documentTitleContainer");
    v.Field(documentMoreInfoTitle, "documentMoreInfoTitle");
    v.Field(documentMoreInfoText, "documentMoreInfoText");
    v.Field(externalVideoLinkContainer, "externalVideoLinkContainer");
    v.Field(documentTitle, "documentTitle");
    v.Field(externalVideoLinkButton, "externalVideoLinkButton");
    eng::Behaviour::VisitFields(v);
}

void DocumentModuleReferenceProvider::Start() {
    // A present container replaces any button reference held before with the lookup's result;
    // without one the old reference stays.
    if (auto* container = externalVideoLinkContainer.Get())
        externalVideoLinkButton = container->GetComponentInChildren<eng::Button>(true);
    if (auto* container = documentTitleContainer.Get())
        documentTitle = container->GetComponentInChildren<eng::LocalizeStringEvent>(true);
    // Text written here before Start has run is lost.
    if (auto* text = documentMoreInfoText.Get()) text->text.clear();
}
