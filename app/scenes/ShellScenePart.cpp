#include "app/scenes/ShellScenePart.h"

#include <string>
#include <utility>

#include "app/kit/ui/Page.h"
#include "app/scenes/SceneKit.h"
#include "app/scenes/UiStyle.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_GenericInfoPopup.h"
#include "app/screens/UI_LanguageButton.h"
#include "app/screens/UI_LanguageSelect.h"
#include "app/screens/UI_SettingsPanel.h"
#include "app/screens/UI_StatusText.h"
#include "app/screens/UI_SwitchButtonAnim.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/PressTrigger.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIImage.h"

namespace AppScenes {

namespace {

// Over the camera view: the house style's dark glass and light ink; the shutter is the light
// ring of a camera's release, and the resting view is dimmed almost to black.
constexpr eng::Color kShellGlass = UiStyle::kPanel;
constexpr eng::Color kShellInk = UiStyle::kLight;
constexpr eng::Color kShellShutter = UiStyle::kAccent;
constexpr eng::Color kShellDim{0.02f, 0.02f, 0.03f, 0.78f};

eng::RectTransform& ShellAnchor(eng::SceneObject& object, eng::Vector2 low, eng::Vector2 high) {
    auto& rect = *object.GetComponent<eng::RectTransform>();
    rect.anchorMin = low;
    rect.anchorMax = high;
    return rect;
}

eng::Text& ShellInk(eng::Text& text, int size, eng::TextAnchor alignment) {
    text.fontSize = size;
    text.color = kShellInk;
    text.alignment = alignment;
    return text;
}

// A labelled button at its place, on a tinted plate.
eng::Button& ShellButton(eng::SceneObject& parent, const std::string& name, eng::Vector2 low, eng::Vector2 high,
                         const std::string& entry, eng::Color plate, std::function<void()> onClick) {
    auto& button = SceneKit::AddButton(parent, name, 0, SceneKit::kUiTable, entry, std::move(onClick));
    auto& object = button.GetSceneObject();
    ShellAnchor(object, low, high);
    object.GetComponent<eng::UIImage>()->color = plate;
    if (auto* label = object.GetComponentInChildren<eng::Text>(true)) ShellInk(*label, 40, eng::TextAnchor::MiddleCenter);
    return button;
}

// A page hidden by its scene data, letting taps through until it is shown.
template <class P>
P& ShellHiddenPage(eng::SceneObject& parent, const std::string& name) {
    auto& object = SceneKit::UiObject(parent, name);
    auto& group = object.Add<eng::CanvasGroup>();
    group.alpha = 0;
    group.blocksRaycasts = group.interactable = false;
    auto& page = object.Add<P>();
    page.canvasGroup = &group;
    return page;
}

// The status line: one localized text, its messages with their priorities.
UI_StatusText& BuildStatusLine(eng::SceneObject& appPage, UI_App& app) {
    // A glass pill at the top, so that the line stays legible over any camera picture.
    auto& object = SceneKit::UiObject(appPage, "StatusText");
    ShellAnchor(object, {0.08f, 0.935f}, {0.92f, 0.975f});
    UiStyle::Panel(object.Add<eng::UIImage>(), kShellGlass).raycastTarget = false;
    auto& text = SceneKit::AddLabel(object, "Text", SceneKit::kUiTable, "Status_Default");
    ShellAnchor(text.GetSceneObject(), {0.04f, 0}, {0.96f, 1});
    ShellInk(text, 36, eng::TextAnchor::MiddleCenter).raycastTarget = false;
    auto& status = object.Add<UI_StatusText>();
    status.app = &app;
    status.localizeEvent = text.GetSceneObject().GetComponent<eng::LocalizeStringEvent>();
    auto message = [&status](int priority, const char* entry) {
        return StatusTextMessage(priority, {status.table, entry});
    };
    // The hint to scan outranks the resting line; events outrank both; power saving all.
    status.defaultMessage = message(0, "Status_Default");
    status.qrcodeMessage = message(1, "Status_ScanQR");
    status.cameraToggledMessage = message(5, "Status_CameraToggled");
    status.photoTakenMessage = message(5, "Status_PhotoTaken");
    status.startRecordingMessage = message(5, "Status_RecordingStarted");
    status.stopRecordingMessage = message(5, "Status_RecordingStopped");
    status.powerSavingMessage = message(10, "Status_PowerSaving");
    app.AppStatusText = &text;
    app.UI_StatusText = &status;
    return status;
}

// The camera-switch button: invisible until a face filter is current; its icon turns.
void BuildCameraSwitch(eng::SceneObject& appPage, UI_App& app) {
    auto& object = SceneKit::UiObject(appPage, "CameraSwitch");
    ShellAnchor(object, {0.08f, 0.05f}, {0.24f, 0.12f});
    object.Add<eng::UIImage>().color = kShellGlass;
    auto& group = object.Add<eng::CanvasGroup>();
    group.alpha = 0;
    auto& button = object.Add<eng::Button>();
    eng::Ref<UI_App> appRef(&app);
    button.onClick.Add(button, [appRef] {
        if (auto* a = appRef.Get()) a->OnCameraSwitchButtonClicked();
    });
    auto& iconObject = SceneKit::UiObject(object, "Icon");
    ShellAnchor(iconObject, {0.2f, 0.15f}, {0.8f, 0.85f});
    auto& icon = iconObject.Add<eng::UIImage>();
    icon.sprite = "icon_camera_switch";
    icon.raycastTarget = false;
    auto& anim = object.Add<UI_SwitchButtonAnim>();
    anim.cameraSprite = "icon_camera_switch";
    anim.faceFilterSprite = "icon_face_filter";
    anim.button = &button;
    anim.rt = iconObject.GetComponent<eng::RectTransform>();
    anim.image = &icon;
    anim.canvasGroup = &group;
    app.UI_SwitchButtonAnim = &anim;
}

// The capture button reacts to the press and to the release: a short press asks for a photo, a
// held one records.
void BuildCaptureButton(eng::SceneObject& appPage, UI_App& app) {
    auto& object = SceneKit::UiObject(appPage, "CaptureButton");
    auto& rect = ShellAnchor(object, {0.5f, 0.085f}, {0.5f, 0.085f});
    rect.sizeDelta = {200, 200};
    // A light ring around a brass release.
    auto& ring = object.Add<eng::UIImage>();
    ring.sprite = UiStyle::kRoundSprite;
    ring.color = kShellInk;
    auto& core = SceneKit::UiObject(object, "Release");
    ShellAnchor(core, {0.12f, 0.12f}, {0.88f, 0.88f});
    auto& coreImage = core.Add<eng::UIImage>();
    coreImage.sprite = UiStyle::kRoundSprite;
    coreImage.color = kShellShutter;
    coreImage.raycastTarget = false;
    app.CameraButton = &object.Add<eng::CanvasGroup>();
    auto& trigger = object.Add<eng::PressTrigger>();
    eng::Ref<UI_App> appRef(&app);
    trigger.onPress.Add(trigger, [appRef] {
        if (auto* a = appRef.Get()) a->OnCaptureButtonDown();
    });
    trigger.onRelease.Add(trigger, [appRef] {
        if (auto* a = appRef.Get()) a->OnCaptureButtonUp();
    });
}

// The overlay over the resting camera view, and the button that switches power saving (drawn
// above the overlay, so that it still takes the tap that ends it).
void BuildPowerSaving(eng::SceneObject& appPage, UI_App& app) {
    auto& overlay = SceneKit::UiObject(appPage, "PowerSavingOverlay");
    auto& group = overlay.Add<eng::CanvasGroup>();
    group.alpha = 0;
    group.blocksRaycasts = group.interactable = false;
    overlay.Add<eng::UIImage>().color = kShellDim;
    auto& note = SceneKit::AddLabel(overlay, "Text", SceneKit::kUiTable, "PowerSaving_Overlay");
    ShellAnchor(note.GetSceneObject(), {0.1f, 0.42f}, {0.9f, 0.58f});
    ShellInk(note, 48, eng::TextAnchor::MiddleCenter);
    app.PowerSavingOverlay = &group;

    eng::Ref<UI_App> appRef(&app);
    ShellButton(appPage, "PowerSaving", {0.7f, 0.05f}, {0.94f, 0.12f}, "App_PowerSaving", kShellGlass, [appRef] {
        if (auto* a = appRef.Get()) a->OnPowerSavingButtonClicked();
    });
}


}  // namespace

eng::SceneObject& BuildShellControls(eng::SceneObject& appPage, UI_App& app) {
    auto& status = BuildStatusLine(appPage, app);
    eng::Ref<UI_App> appRef(&app);
    ShellButton(appPage, "SettingsButton", {0.72f, 0.86f}, {0.95f, 0.91f}, "App_Settings", kShellGlass, [appRef] {
        auto* a = appRef.Get();
        if (auto* settings = a ? a->UI_SettingsPanel.Get() : nullptr) settings->Show();
    });
    BuildCameraSwitch(appPage, app);
    BuildCaptureButton(appPage, app);
    BuildPowerSaving(appPage, app);
    // Above every other control of the shell.
    app.UI_GenericInfoPopup = &BuildInfoPopup(appPage);
    return status.GetSceneObject();
}

void BuildSettingsControls(eng::SceneObject& settingsPage, UI_SettingsPanel& settings) {
    // The panel is a sheet of paper over the shell: its taps stay on it.
    auto& backdrop = settingsPage.Add<eng::UIImage>();
    backdrop.color = UiStyle::kBackdrop;
    backdrop.raycastTarget = true;
    auto& title = SceneKit::AddLabel(settingsPage, "Title", SceneKit::kUiTable, "Settings_Title");
    ShellAnchor(title.GetSceneObject(), {0.1f, 0.86f}, {0.68f, 0.93f});
    UiStyle::Title(title, UiStyle::kTitleSize, UiStyle::kInk, eng::TextAnchor::MiddleLeft);

    eng::Ref<UI_SettingsPanel> panel(&settings);
    auto call = [panel](void (UI_SettingsPanel::*action)()) {
        return [panel, action] {
            if (auto* p = panel.Get()) (p->*action)();
        };
    };
    ShellButton(settingsPage, "Close", {0.7f, 0.865f}, {0.9f, 0.925f}, "Settings_Close", kShellShutter,
                call(&UI_SettingsPanel::Hide));
    ShellButton(settingsPage, "Gallery", {0.1f, 0.74f}, {0.9f, 0.8f}, "Settings_Gallery", kShellShutter,
                call(&UI_SettingsPanel::OpenGallery));
    ShellButton(settingsPage, "About", {0.1f, 0.2f}, {0.9f, 0.26f}, "Settings_About", UiStyle::kQuiet,
                call(&UI_SettingsPanel::OpenAboutApp));
    ShellButton(settingsPage, "ClearData", {0.1f, 0.12f}, {0.9f, 0.18f}, "Settings_ClearData", UiStyle::kQuiet,
                call(&UI_SettingsPanel::OpenClearDataPopup));
    settings.aboutAppUrl = "https://guide.example.org/about";

    // The question before the stored choices go; the popup is drawn above the panel's controls.
    auto& popup = ShellHiddenPage<Kit::UI::Page>(settingsPage, "ClearDataPopup");
    auto& popupObject = popup.GetSceneObject();
    auto& dim = popupObject.Add<eng::UIImage>();
    dim.color = kShellDim;
    dim.raycastTarget = true;
    auto& question = SceneKit::AddLabel(popupObject, "Question", SceneKit::kUiTable, "Settings_ClearDataQuestion");
    ShellAnchor(question.GetSceneObject(), {0.1f, 0.5f}, {0.9f, 0.65f});
    ShellInk(question, 44, eng::TextAnchor::MiddleCenter);
    eng::Ref<Kit::UI::Page> popupRef(&popup);
    ShellButton(popupObject, "Confirm", {0.1f, 0.38f}, {0.48f, 0.46f}, "Settings_ClearDataConfirm", kShellShutter,
                [panel, popupRef] {
                    if (auto* p = panel.Get()) p->ClearData();
                    if (auto* page = popupRef.Get()) page->Hide();
                });
    ShellButton(popupObject, "Cancel", {0.52f, 0.38f}, {0.9f, 0.46f}, "Settings_ClearDataCancel", kShellGlass,
                [popupRef] {
                    if (auto* page = popupRef.Get()) page->Hide();
                });
    settings.ClearDataPopup = &popup;
}

UI_LanguageSelect& BuildLanguageList(Kit::UI::Page& languagePage) {
    auto& page = languagePage.GetSceneObject();
    // The serif title in ink on the intro's parchment, as the other intro pages have it, above
    // the list: the list replaces every child of its own object.
    auto& title = SceneKit::AddLabel(page, "Title", SceneKit::kUiTable, "Intro_Language");
    UiStyle::IntroTitle(title);
    auto& languages = SceneKit::UiObject(page, "Languages");
    ShellAnchor(languages, {0, 0.1f}, {1, 0.5f});
    auto& column = languages.Add<eng::VerticalLayoutGroup>();
    column.padding = {120, 120, 0, 0};
    column.spacing = 48;
    column.childForceExpandHeight = false;

    auto& list = page.Add<UI_LanguageSelect>();
    list.Page = &languagePage;
    list.Parent = &languages;
    list.FlagsByCode = {{"cs", UiStyle::kCzechFlagSprite}, {"en", UiStyle::kBritishFlagSprite}};
    list.DefaultFlag = UiStyle::kPlainFlagSprite;
    list.LanguagePrefab = [](eng::SceneObject& parent) -> UI_LanguageButton& {
        auto& object = SceneKit::UiObject(parent, "Language");
        object.Add<eng::LayoutElement>().preferredHeight = 160;
        // A card of paper with the flag and the language's own name in ink.
        UiStyle::Panel(object.Add<eng::UIImage>(), UiStyle::kPaper);
        auto& flagObject = SceneKit::UiObject(object, "Flag");
        auto& flagRect = ShellAnchor(flagObject, {0.06f, 0.5f}, {0.06f, 0.5f});
        flagRect.pivot = {0, 0.5f};
        flagRect.sizeDelta = {150, 100};
        auto& flag = flagObject.Add<eng::UIImage>();
        flag.raycastTarget = false;
        auto& labelObject = SceneKit::UiObject(object, "Label");
        ShellAnchor(labelObject, {0.28f, 0}, {0.94f, 1});
        auto& label = UiStyle::Style(labelObject.Add<eng::Text>(), 48, UiStyle::kInk, eng::TextAnchor::MiddleLeft);
        label.raycastTarget = false;
        auto& button = object.Add<UI_LanguageButton>();
        button.FlagImage = &flag;
        button.Text = &label;
        eng::Ref<UI_LanguageButton> buttonRef(&button);
        auto& tap = object.Add<eng::Button>();
        tap.onClick.Add(tap, [buttonRef] {
            if (auto* b = buttonRef.Get()) b->OnButtonClicked();
        });
        return button;
    };
    return list;
}

UI_GenericInfoPopup& BuildInfoPopup(eng::SceneObject& parent) {
    auto& popup = ShellHiddenPage<UI_GenericInfoPopup>(parent, "InfoPopup");
    auto& object = popup.GetSceneObject();
    auto& panel = SceneKit::UiObject(object, "Panel");
    auto& panelRect = ShellAnchor(panel, {0, 0}, {1, 0});
    panelRect.pivot = {0.5f, 0};
    panelRect.sizeDelta = {0, 620};
    // Opaque, so that the controls it slides over do not show through its text.
    auto& plate = panel.Add<eng::UIImage>();
    plate.color = {kShellGlass.r, kShellGlass.g, kShellGlass.b, 1.0f};
    plate.raycastTarget = true;  // the panel takes the taps that miss its button
    auto& text = SceneKit::AddLabel(panel, "Text", SceneKit::kUiTable, UI_App::kCameraTutorialKey);
    ShellAnchor(text.GetSceneObject(), {0.08f, 0.4f}, {0.92f, 0.9f});
    ShellInk(text, 44, eng::TextAnchor::MiddleCenter);
    eng::Ref<UI_GenericInfoPopup> popupRef(&popup);
    ShellButton(panel, "Close", {0.3f, 0.1f}, {0.7f, 0.3f}, "Popup_Close", kShellShutter, [popupRef] {
        if (auto* p = popupRef.Get()) p->Hide();
    });
    popup.PopupTransform = &panelRect;
    popup.localizeStringEvent = text.GetSceneObject().GetComponent<eng::LocalizeStringEvent>();
    return popup;
}

}  // namespace AppScenes
