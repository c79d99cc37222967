/*
 * Maps each view of the map mode to its localized text; the public setters differ only in the
 * string they hand to Set, which alone touches the display.
 */
#include "app/screens/UI_ExplanationText.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/l10n/LocalizeStringEvent.h"

void UI_ExplanationText::VisitFields(eng::FieldVisitor& v) {
    v.Field(stringEvent, "stringEvent");
    eng::Behaviour::VisitFields(v);
}

void UI_ExplanationText::Set(const eng::LocalizedString& text) {
    auto* display = stringEvent.Get();
    // With no display the call ends after the log entry, so a tab change that came here still
    // completes.
    if (!display) {
        eng::Log::Error("{} - The explanation line has no text display", Name());
        return;
    }
    display->SetStringReference(text);
}

void UI_ExplanationText::SetAboutMuseum() { Set(explanationAboutMuseumLocalizedString); }
void UI_ExplanationText::SetPOIFavoriteList() { Set(explanationPOIFavoriteListLocalizedString); }
void UI_ExplanationText::SetMap() { Set(explanationMapLocalizedString); }
void UI_ExplanationText::SetProfileSettings() { Set(explanationProfileSettingsLocalizedString); }
void UI_ExplanationText::SetPOIListView() { Set(explanationPOIListViewLocalizedString); }
void UI_ExplanationText::SetPOIDetails() { Set(explanationPOIDetailsLocalizedString); }
