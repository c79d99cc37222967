/*
 * Builds the buttons of the language list and applies the language a visitor taps. Start asks for
 * the localization service, whose callback runs SpawnLocales; each button made there gets this
 * list through Setup and reports back to SelectLanguage. Spawning replaces the earlier buttons, so
 * it can be repeated.
 */
#include "app/screens/UI_LanguageSelect.h"

#include <vector>

#include "app/data/LocalizationHelper.h"
#include "app/data/LocalizationPatcher.h"
#include "app/foundation/DI.h"
#include "app/kit/ui/Page.h"
#include "app/screens/UI_LanguageButton.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/Locale.h"

void UI_LanguageSelect::Awake() {
    DI::AddToRegistry(*this);
    LocalizationPatcher::SetPageRebuilder("UI_LanguageSelect", *this, [this] { RebuildWrappedPage(); });
}

// The rebuilder registered in Awake captures a raw `this`, so it must be gone before the object
// is.
void UI_LanguageSelect::OnDestroy() { LocalizationPatcher::ClearPageRebuilder("UI_LanguageSelect", *this); }

void UI_LanguageSelect::Start() {
    // The callback may run after this list was destroyed; the reference then gives null and
    // nothing is spawned.
    eng::Ref<UI_LanguageSelect> self(this);
    LocalizationHelper::InitializeService([self] {
        if (auto* list = self.Get()) list->SpawnLocales();
    });
}

void UI_LanguageSelect::SpawnLocales() {
    auto* holder = Parent.Get();
    if (!holder) {
        eng::Log::Error("[UI] UI_LanguageSelect has no Parent for its buttons");
        return;
    }
    if (!LanguagePrefab) {
        eng::Log::Error("[UI] UI_LanguageSelect has no LanguagePrefab");
        return;
    }
    // Destroying waits for the end of the frame: the old buttons leave the layout and the
    // paths at once.
    std::vector<eng::SceneObject*> old;
    // The children are collected before any is changed, so the loop below does not depend on the
    // holder's live child list.
    for (size_t i = 0; i < holder->ChildCount(); ++i) old.push_back(&holder->Child(i));
    for (auto* child : old) {
        child->SetActive(false);
        // New buttons are named by their bare locale code; the suffix keeps an old button from
        // sharing that name until it is destroyed.
        child->SetName(child->Name() + " (removed)");
        eng::Destroy(*child);
    }
    for (const auto& code : LocalizationHelper::GetAllLocales()) {
        const eng::Locale* locale = LocalizationHelper::GetLocale(code);
        const std::string& label = locale && !locale->displayName.empty() ? locale->displayName : code;
        auto flag = FlagsByCode.find(code);
        UI_LanguageButton& button = LanguagePrefab(*holder);
        button.GetSceneObject().SetName(code);
        button.Setup(*this, code, label, flag != FlagsByCode.end() ? flag->second : DefaultFlag);
    }
    RebuildWrappedPage();
}

void UI_LanguageSelect::SelectLanguage(const std::string& languageCode) {
    eng::Prefs::SetInt("Language", 1);
    LocalizationHelper::ChangeLocale(languageCode);
    // Raised last, so listeners run after the preference is written and the locale change is
    // requested.
    OnLanguageSelected.Invoke();
}

void UI_LanguageSelect::VisitFields(eng::FieldVisitor& v) {
    // LanguagePrefab and FlagsByCode are not visited here; code has to set them, the prefab before
    // SpawnLocales runs.
    v.Field(Page, "Page");
    v.Field(Parent, "Parent");
    v.Field(DefaultFlag, "DefaultFlag");
    eng::Behaviour::VisitFields(v);
}
