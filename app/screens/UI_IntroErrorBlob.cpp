/*
 * Chooses the text for an intro error and decides whether the intro turns to its error page now or
 * later. Show first puts the text in place, then leaves a flag on the intro, and calls the intro's
 * HandleError only if the error need not wait. An empty reference to the intro or to the text is
 * logged and does not stop the program.
 */
#include "app/screens/UI_IntroErrorBlob.h"

#include <algorithm>

#include "app/screens/UI_Intro.h"
#include "app/foundation/DI.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/l10n/LocalizeStringEvent.h"

void UI_IntroErrorBlob::LocalizedError::VisitFields(eng::FieldVisitor& v) {
    v.Field(type, "type");
    v.Field(text.TableReference, "table");
    v.Field(text.TableEntryReference, "entry");
}

void UI_IntroErrorBlob::Awake() { DI::AddToRegistry(*this); }

void UI_IntroErrorBlob::Show(IntroErrorType errorType) {
    SwitchErrorDescription(errorType);
    auto* intro = UI_Intro.Get();
    if (!intro) {
        eng::Log::Error("[UI] UI_IntroErrorBlob has no UI_Intro; error {} not shown", IntroErrorTypeName(errorType));
        return;
    }
    // The flag is set even when HandleError is not called, so the intro can still find the pending
    // error. NotEnoughSpace with languageSelected false sets only the flag; NoInternet goes on to
    // HandleError either way.
    intro->showErrorBlob = true;
    if (errorType == IntroErrorType::NoInternet || intro->languageSelected) intro->HandleError();
}

void UI_IntroErrorBlob::SwitchErrorDescription(IntroErrorType errorType) {
    // The first entry of a kind wins; a later duplicate is ignored.
    auto entry = std::find_if(localizedErrors.begin(), localizedErrors.end(),
                              [errorType](const LocalizedError& e) { return e.type == errorType; });
    if (entry == localizedErrors.end()) {
        std::string name = IntroErrorTypeName(errorType);
        eng::Log::Error("No localized string found for error {}", name);
        eng::Log::Error("The given key '{}' was not present in the dictionary.", name);
        return;
    }
    if (auto* text = errorText.Get()) {
        text->SetStringReference(entry->text);
    } else {
        eng::Log::Warning("[UI] UI_IntroErrorBlob has no errorText for {}", IntroErrorTypeName(errorType));
    }
}

void UI_IntroErrorBlob::CloseApp() { eng::Platform::Quit(); }

void UI_IntroErrorBlob::VisitFields(eng::FieldVisitor& v) {
    v.Field(UI_Intro, "UI_Intro");
    v.Field(errorText, "errorText");
    v.Records(localizedErrors, "localizedErrors");
    eng::Behaviour::VisitFields(v);
}
