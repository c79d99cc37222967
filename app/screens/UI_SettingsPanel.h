#pragma once
// The settings panel of the shell: its page, shown and hidden from the shell (as the Settings
// context while the AR mode's context manager runs, else directly). Opening it redraws the mute
// control. It opens the phone's gallery, the clear-data popup and the product's web site, clears
// the stored preferences and switches the sound. Registers itself at creation; its page is
// rebuilt after a translation patch.

#include <string>

#include "app/screens/IPageWrapping.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace Kit::UI {
class Page;
}
class UI_App;
class UI_AudioToggleAnim;

class UI_SettingsPanel : public eng::Behaviour, public PageWrapping<UI_SettingsPanel> {
public:
    static constexpr const char* kIosGalleryUrl = "photos-redirect://";
    static constexpr const char* kAndroidViewAction = "android.intent.action.VIEW";
    static constexpr const char* kAndroidImageType = "image/*";

    eng::Ref<::UI_App> app;
    eng::Ref<Kit::UI::Page> Page;
    eng::Ref<Kit::UI::Page> ClearDataPopup;
    eng::Ref<::UI_AudioToggleAnim> UI_AudioToggleAnim;
    // The product's web site, opened by OpenAboutApp (scene data).
    std::string aboutAppUrl;

    void Show();
    void Hide();
    // The phone's photo gallery: on iOS through its link, on Android as a view of images; the
    // other platforms have none to open.
    void OpenGallery();
    void OpenClearDataPopup();
    // Deletes the visitor's stored choices (PreferencesManager::ClearPreferences).
    void ClearData();
    void ToggleAudio();
    void OpenAboutApp();
    // Opens the web address `s` in the system browser; only http and https links (an address
    // without a scheme is taken as https) leave the app. False, with a warning, when refused.
    static bool CreateCubeAt(const std::string& s);

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;
};
