/*
 * Opens the current face filter's link in the social app the visitor has picked, asking for the
 * pick when there is none. Show rereads the stored preference each time: None brings up the page
 * and waits, while a real choice opens the link at once and hides the page. OptionChosen therefore
 * has to store the pick before it calls Show, because Show replaces the option field with what the
 * preference holds.
 */
#include "app/ar/UI_FilterOptions.h"

#include "app/content/WebLinks.h"
#include "app/data/LocalizationPatcher.h"
#include "app/device/AnalyticsManager.h"
#include "app/foundation/DI.h"
#include "app/startup/PreferencesManager.h"
#include "engine/core/AsciiText.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/native/NativeServices.h"

std::string_view ToString(FilterOptions option) {
    switch (option) {
        case FilterOptions::None: return "None";
        case FilterOptions::Instagram: return "Instagram";
        case FilterOptions::Facebook: return "Facebook";
    }
    // Reached only by a value outside the enumerators, which a cast from an integer can produce.
    return "None";
}

void UI_FilterOptions::VisitFields(eng::FieldVisitor& v) {
    v.Field(Page, "Page");
    v.Field(option, "option");
    eng::Behaviour::VisitFields(v);
}

void UI_FilterOptions::Awake() {
    DI::AddToRegistry(*this);
    LocalizationPatcher::SetPageRebuilder("UI_FilterOptions", *this, [this] { RebuildWrappedPage(); });
}

void UI_FilterOptions::OnDestroy() { LocalizationPatcher::ClearPageRebuilder("UI_FilterOptions", *this); }

void UI_FilterOptions::Start() {
    if (Page) Page->HideInstantly();
    LoadOption();
}

void UI_FilterOptions::LoadOption() {
    int stored = PreferencesManager::GetPreference(PreferenceType::Filter, 0);
    // The bounds are the first and last enumerators, so an option added after Facebook must also
    // move the upper one. With the present bounds a stored 3 becomes 0, and Show brings up the
    // page.
    if (stored < static_cast<int>(FilterOptions::None) || stored > static_cast<int>(FilterOptions::Facebook)) {
        // An unknown stored value asks the visitor again instead of opening nothing.
        eng::Log::Warning("Unknown filter option {} stored; asking again", stored);
        // Only the local value is reset. The preference keeps the unknown number until
        // OptionChosen overwrites it, so the warning comes back at each load.
        stored = 0;
    }
    option = static_cast<FilterOptions>(stored);
}

void UI_FilterOptions::Show() {
    LoadOption();
    if (option == FilterOptions::None) {
        if (Page) Page->Show();
        return;
    }
    std::string name(ToString(option));
    eng::Log::Info("Opening filter on " + name);
    // Calling an empty std::function throws, so a provider that has not been set counts as having
    // no filter.
    const FaceFilter* filter = GetFaceFilter ? GetFaceFilter() : nullptr;
    if (!filter) {
        eng::Log::Warning("No face filter is selected; nothing to open on " + name);
    } else {
        eng::Log::Info("Face filter: " + eng::LogSafe(filter->Name));
        // None has already returned above, so whatever is not Instagram here is Facebook.
        const std::string& link = option == FilterOptions::Instagram ? filter->InstagramLink : filter->FacebookLink;
        if (auto web = WebLinks::ToWebLink(link)) {
            eng::NativeServices::Get().Urls().Open(*web);
        } else {
            eng::Log::Warning("Face filter link refused (only http and https links are opened): \"{}\"",
                              eng::LogSafe(link));
        }
        AnalyticsManager::LogFaceFilterOpen(name);
    }
    if (Page) Page->Hide();
}

void UI_FilterOptions::OptionChosen(FilterOptions chosenOption) {
    option = chosenOption;
    PreferencesManager::SetPreference(PreferenceType::Filter, static_cast<int>(chosenOption));
    Show();
}

void UI_FilterOptions::Hide() {
    if (Page) Page->Hide();
}
