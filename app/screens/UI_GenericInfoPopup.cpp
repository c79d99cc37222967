/*
 * Puts a string-table entry into the popup's text, then opens the popup through the inherited
 * sliding Show.
 */
#include "app/screens/UI_GenericInfoPopup.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/l10n/LocalizeStringEvent.h"

void UI_GenericInfoPopup::VisitFields(eng::FieldVisitor& v) {
    v.Field(localizeStringEvent, "localizeStringEvent");
    UI_GenericPopupPage::VisitFields(v);
}

void UI_GenericInfoPopup::ShowPopup(const std::string& stringKey) {
    if (auto* text = localizeStringEvent.Get())
        text->SetEntry(stringKey);
    else
        eng::Log::Error("{} - The info popup has no text to show \"{}\" in", Name(), stringKey);
    // Runs in both cases: without a text display the popup still opens after the error is logged.
    Show();
}
