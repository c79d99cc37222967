#pragma once
// The AR-mode shell: the page the intro hands over to when the AR content is ready, with the
// capture button (a press shorter than PhotoThreshold asks for a photo, a longer one records a
// video while held), the camera-switch button (face-filter options while a face filter is
// current), the power-saving button and the status line. Registers itself and sets Instance at
// creation; its page is rebuilt after a translation patch.
//
// The photo and the video themselves belong to the capture managers: the shell raises
// OnPhotoRequested, OnVideoStartRequested and OnVideoStopRequested at the moments the button
// decides, and logs each ("[UI] Capture: photo", "[UI] Capture: video started", "[UI] Capture:
// video stopped").

#include "app/screens/IPageWrapping.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

namespace Kit::UI {
class Page;
}
namespace eng {
class CanvasGroup;
class Text;
}  // namespace eng

class ARManager;
class AudioManager;
class ContentStreamingManager;
class PowerSavingManager;
class UI_AudioPlayer;
class UI_FilterOptions;
class UI_GenericInfoPopup;
class UI_SettingsPanel;
class UI_StatusText;
class UI_SwitchButtonAnim;

class UI_App : public eng::Behaviour, public PageWrapping<UI_App> {
public:
    static constexpr const char* kPhotoTutorialSeenKey = "PhotoTutorialSeen";
    static constexpr const char* kCameraTutorialKey = "CameraTutorial";

    static eng::Ref<UI_App> Instance;

    eng::Ref<Kit::UI::Page> Page;
    // The sub-screens other parts of the app reach through Instance.
    eng::Ref<::UI_SettingsPanel> UI_SettingsPanel;
    eng::Ref<eng::Text> AppStatusText;
    eng::Ref<::UI_FilterOptions> UI_FilterOptions;
    eng::Ref<::UI_AudioPlayer> UI_AudioPlayer;
    eng::Ref<::UI_StatusText> UI_StatusText;
    eng::Ref<::UI_SwitchButtonAnim> UI_SwitchButtonAnim;
    eng::Ref<::UI_GenericInfoPopup> UI_GenericInfoPopup;
    // Power saving dims the camera button (alpha 0.2, no input) and shows the overlay.
    eng::Ref<eng::CanvasGroup> CameraButton;
    eng::Ref<eng::CanvasGroup> PowerSavingOverlay;
    // Seconds: a shorter press takes a photo, a longer one records.
    float PhotoThreshold = 0.5f;

    // Promises: filled when the AR scene brings them.
    eng::Ref<ARManager> arManager;
    eng::Ref<::AudioManager> AudioManager;
    eng::Ref<::ContentStreamingManager> ContentStreamingManager;
    eng::Ref<::PowerSavingManager> PowerSavingManager;

    eng::Event<> OnPhotoRequested;
    eng::Event<> OnVideoStartRequested;
    eng::Event<> OnVideoStopRequested;

    // Shows the shell's page (once, from the intro's hand-over), starts AR, the status line and
    // the camera-switch button.
    void Show();
    void OnCaptureButtonDown();
    void OnCaptureButtonUp();
    void OnCameraSwitchButtonClicked();
    void OnPowerSavingButtonClicked();

    bool IsCaptureButtonPressed() const { return isCaptureButtonPressed; }
    bool IsRecording() const { return isRecording; }

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool isCaptureButtonPressed = false;
    bool buttonReleased = false;
    bool isRecording = false;
    float captureStartTime = 0;
};
