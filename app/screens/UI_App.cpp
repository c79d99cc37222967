#include "app/screens/UI_App.h"

#include "app/ar/ARManager.h"
#include "app/ar/UI_FilterOptions.h"
#include "app/content/ContentStreamingManager.h"
#include "app/data/LocalizationPatcher.h"
#include "app/device/AnalyticsManager.h"
#include "app/device/AudioManager.h"
#include "app/device/PowerSavingManager.h"
#include "app/foundation/DI.h"
#include "app/kit/ui/Page.h"
#include "app/screens/UI_AudioPlayer.h"
#include "app/screens/UI_GenericInfoPopup.h"
#include "app/screens/UI_SettingsPanel.h"
#include "app/screens/UI_StatusText.h"
#include "app/screens/UI_SwitchButtonAnim.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"

eng::Ref<UI_App> UI_App::Instance;

void UI_App::Awake() {
    DI::AddToRegistry(*this);
    DI::Resolve(*this);
    Instance = this;
    LocalizationPatcher::SetPageRebuilder("UI_App", *this, [this] { RebuildWrappedPage(); });
}

void UI_App::OnDestroy() { LocalizationPatcher::ClearPageRebuilder("UI_App", *this); }

ARManager* UI_App::CurrentARManager() const {
    if (auto* ar = arManager.Get()) return ar;
    return ARManager::Instance.Get();
}

void UI_App::Show() {
    if (!Page) {
        eng::Log::Error("[UI] UI_App has no Page to show");
        return;
    }
    Page->Show();
    eng::Log::Info("[UI] The app shell is shown");
    // The shell is the AR screen: AR starts with it and sets the image targets up.
    if (auto* ar = CurrentARManager()) ar->InitializeAR(true);
    if (auto* status = UI_StatusText.Get()) status->InitMessages();
    if (auto* anim = UI_SwitchButtonAnim.Get()) anim->Init();
}

void UI_App::OnCaptureButtonDown() {
    if (eng::Prefs::GetInt(kPhotoTutorialSeenKey) == 0) {
        if (auto* popup = UI_GenericInfoPopup.Get()) {
            popup->ShowPopup(kCameraTutorialKey);
        } else {
            eng::Log::Warning("[UI] UI_App has no info popup for the camera tutorial");
        }
        eng::Prefs::SetInt(kPhotoTutorialSeenKey, 1);
        return;
    }
    isCaptureButtonPressed = true;
    capturePressStarted = true;
    captureStartTime = static_cast<float>(eng::Time::Seconds());
}

void UI_App::OnCaptureButtonUp() {
    isCaptureButtonPressed = false;
    buttonReleased = true;
    isRecording = false;
}

// The capture button is sampled once per frame: a release decides between the photo and the end
// of the video, a press held strictly past PhotoThreshold starts the video.
void UI_App::Update() {
    float t = static_cast<float>(eng::Time::Seconds());
    if (buttonReleased) {
        if (capturePressStarted && t - captureStartTime < PhotoThreshold) {
            eng::Log::Info("[UI] Capture: photo");
            OnPhotoRequested.Invoke();
        } else if (videoRequested) {
            // A release after the tutorial, or after a press that ended exactly at the threshold,
            // has no video to stop.
            videoRequested = false;
            eng::Log::Info("[UI] Capture: video stopped");
            OnVideoStopRequested.Invoke();
        }
        buttonReleased = false;
        capturePressStarted = false;
    }
    if (isCaptureButtonPressed && !isRecording && t - captureStartTime > PhotoThreshold) {
        isRecording = true;
        videoRequested = true;
        eng::Log::Info("[UI] Capture: video started");
        OnVideoStartRequested.Invoke();
    }
}

void UI_App::OnCameraSwitchButtonClicked() {
    const std::string& name = ContentStreamingManager::CurrentFaceFilterName();
    if (!UI_SwitchButtonAnim::IsFaceFilter(name)) return;
    if (auto* options = UI_FilterOptions.Get()) {
        options->Show();
    } else {
        eng::Log::Warning("[UI] UI_App has no face-filter options to show");
    }
    AnalyticsManager::LogFaceFilterUsed(name);
}

void UI_App::OnPowerSavingButtonClicked() {
    auto* saving = PowerSavingManager.Get();
    if (!saving) saving = DI::TryGet<::PowerSavingManager>();
    if (!saving) {
        eng::Log::Warning("[UI] No PowerSavingManager: power saving cannot be switched");
        return;
    }
    saving->TogglePowerSaving();
}

void UI_App::VisitFields(eng::FieldVisitor& v) {
    v.Field(Page, "Page");
    v.Field(UI_SettingsPanel, "UI_SettingsPanel");
    v.Field(AppStatusText, "AppStatusText");
    v.Field(UI_FilterOptions, "UI_FilterOptions");
    v.Field(UI_AudioPlayer, "UI_AudioPlayer");
    v.Field(UI_StatusText, "UI_StatusText");
    v.Field(UI_SwitchButtonAnim, "UI_SwitchButtonAnim");
    v.Field(UI_GenericInfoPopup, "UI_GenericInfoPopup");
    v.Field(CameraButton, "CameraButton");
    v.Field(PowerSavingOverlay, "PowerSavingOverlay");
    v.Field(PhotoThreshold, "PhotoThreshold");
    v.Promise(arManager, "arManager");
    v.Promise(AudioManager, "AudioManager");
    v.Promise(ContentStreamingManager, "ContentStreamingManager");
    v.Promise(PowerSavingManager, "PowerSavingManager");
    eng::Behaviour::VisitFields(v);
}
