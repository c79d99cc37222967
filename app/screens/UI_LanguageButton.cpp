/*
 * Fills one language button with its code, label and flag, and passes a tap on to the list that
 * set it up.
 */
#include "app/screens/UI_LanguageButton.h"

#include "app/screens/UI_LanguageSelect.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIImage.h"

void UI_LanguageButton::Setup(UI_LanguageSelect& list, const std::string& code, const std::string& text,
                              const std::string& flag) {
    parent = &list;
    languageCode = code;
    // Label and picture are each optional; the button still selects its language without them.
    if (auto* label = Text.Get()) label->text = text;
    if (auto* picture = FlagImage.Get()) picture->sprite = flag;
}

void UI_LanguageButton::OnButtonClicked() {
    // The list is known only after Setup, so an earlier tap is just logged.
    auto* list = parent.Get();
    if (!list) {
        eng::Log::Warning("[UI] The language button \"{}\" has no language list", languageCode);
        return;
    }
    list->SelectLanguage(languageCode);
}

void UI_LanguageButton::VisitFields(eng::FieldVisitor& v) {
    v.Field(FlagImage, "FlagImage");
    v.Field(Text, "Text");
    eng::Behaviour::VisitFields(v);
}
