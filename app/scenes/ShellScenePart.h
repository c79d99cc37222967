#pragma once
// The scene data of the AR-mode shell in the "UI" scene: the controls of the shell's page (the
// status line with its messages, the settings, camera-switch, capture and power-saving buttons,
// the power-saving overlay and the info popup), the settings panel's own controls with the
// clear-data popup, and the intro's language list. Objects keep stable names, so that a visit
// can tap them by path ("UI:Canvas/App/CaptureButton").

namespace eng {
class SceneObject;
}
namespace Kit::UI {
class Page;
}
class UI_App;
class UI_GenericInfoPopup;
class UI_LanguageSelect;
class UI_SettingsPanel;

namespace AppScenes {

// Builds the controls below the shell's page and sets the shell's references to them; returns
// the status line's object (the context manager shows and hides it).
eng::SceneObject& BuildShellControls(eng::SceneObject& appPage, UI_App& app);
// The settings panel's background, its gallery, about and clear-data buttons, the clear-data
// popup and the close button.
void BuildSettingsControls(eng::SceneObject& settingsPage, UI_SettingsPanel& settings);
// The language list on the intro's language page: the page's own title, and one button per
// locale spawned on the page once the localization service is ready.
UI_LanguageSelect& BuildLanguageList(Kit::UI::Page& languagePage);
// The slide-up popup with one text (the camera tutorial) under `parent`: "InfoPopup" with its
// "Panel", the panel's "Text" and its "Close" button.
UI_GenericInfoPopup& BuildInfoPopup(eng::SceneObject& parent);

}  // namespace AppScenes
