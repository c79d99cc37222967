/*
 * Routes the panel's controls to what does the work: the context manager, the popup's page, the
 * preferences, the audio manager and the platform's link opener. Awake puts the panel in the DI
 * registry and gives the localization patcher a rebuild callback, which OnDestroy takes back.
 * References are looked up at the moment of use, and a missing one leads to a fallback, a log line
 * or no action.
 */
#include "app/screens/UI_SettingsPanel.h"

#include "app/content/WebLinks.h"
#include "app/data/LocalizationPatcher.h"
#include "app/device/AudioManager.h"
#include "app/foundation/DI.h"
#include "app/kit/ui/Page.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_AudioToggleAnim.h"
#include "app/startup/ContextManager.h"
#include "app/startup/PreferencesManager.h"
#include "engine/core/AsciiText.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/native/NativeServices.h"

void UI_SettingsPanel::Awake() {
    DI::AddToRegistry(*this);
    LocalizationPatcher::SetPageRebuilder("UI_SettingsPanel", *this, [this] { RebuildWrappedPage(); });
}

// The registered callback captures `this`, so it must not outlive the panel.
void UI_SettingsPanel::OnDestroy() { LocalizationPatcher::ClearPageRebuilder("UI_SettingsPanel", *this); }

void UI_SettingsPanel::Show() {
    // The context manager also hides the contexts that may not share the screen with Settings,
    // which a direct call to the page would skip.
    if (auto* contexts = ContextManager::Instance.Get()) {
        contexts->Show(UIContextType::Settings, "", nullptr);
    } else if (Page) {
        Page->Show();
    }
    if (auto* speaker = UI_AudioToggleAnim.Get()) speaker->RenderSpeaker();
}

void UI_SettingsPanel::Hide() {
    // Mirrors Show: a page opened as a context has to be closed as one, or it would stay in the
    // manager's active list and go on deciding about scanning and the status text.
    if (auto* contexts = ContextManager::Instance.Get()) {
        contexts->Hide(UIContextType::Settings, nullptr);
    } else if (Page) {
        Page->Hide();
    }
}

void UI_SettingsPanel::OpenGallery() {
    const std::string& platform = eng::Platform::PlatformName();
    if (platform == "iOS") {
        eng::NativeServices::Get().Urls().Open(kIosGalleryUrl);
    } else if (platform == "Android") {
        // This build has no activity starter: the request is told in the log.
        eng::Log::Info("[UI] Gallery: starting an activity {} of type {}", kAndroidViewAction, kAndroidImageType);
    } else {
        eng::Log::Info("[UI] Gallery: the platform {} has no gallery to open", eng::LogSafe(platform));
    }
}

void UI_SettingsPanel::OpenClearDataPopup() {
    if (auto* popup = ClearDataPopup.Get()) {
        popup->Show();
    } else {
        eng::Log::Warning("[UI] UI_SettingsPanel has no ClearDataPopup");
    }
}

void UI_SettingsPanel::ClearData() {
    PreferencesManager::ClearPreferences();
    eng::Log::Info("[UI] The stored preferences are cleared");
}

void UI_SettingsPanel::ToggleAudio() {
    ::AudioManager* audio = nullptr;
    // The shell's own audio manager comes first; the registry is asked when the shell or its
    // reference is missing.
    if (auto* shell = app.Get()) audio = shell->AudioManager.Get();
    if (!audio) audio = DI::TryGet<::AudioManager>();
    if (!audio) {
        eng::Log::Warning("[UI] No AudioManager: the sound cannot be switched");
        return;
    }
    audio->ToggleAudio();
    // Drawn after the switch, so that the control shows the new state.
    if (auto* speaker = UI_AudioToggleAnim.Get()) speaker->RenderSpeaker();
}

// The result is dropped: a refused address shows only as the warning in the log.
void UI_SettingsPanel::OpenAboutApp() { CreateCubeAt(aboutAppUrl); }

bool UI_SettingsPanel::CreateCubeAt(const std::string& s) {
    auto link = WebLinks::ToWebLink(s);
    if (!link) {
        eng::Log::Warning("[UI] Not opening \"{}\": only http and https links are opened", eng::LogSafe(s));
        return false;
    }
    // The converted link is opened, not the raw `s`. The caller gets the opener's own result, and
    // this method logs nothing when that is false.
    return eng::NativeServices::Get().Urls().Open(*link);
}

void UI_SettingsPanel::VisitFields(eng::FieldVisitor& v) {
    v.Field(app, "app");
    v.Field(Page, "Page");
    v.Field(ClearDataPopup, "ClearDataPopup");
    v.Field(UI_AudioToggleAnim, "UI_AudioToggleAnim");
    v.Field(aboutAppUrl, "aboutAppUrl");
    eng::Behaviour::VisitFields(v);
}
