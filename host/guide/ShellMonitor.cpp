/*
 * Watches the app's shell from a late frame hook and writes a "[SHELL] " log line when something
 * has changed since the frame before. The Follow methods read the present state through UI_App,
 * count a missing object as hidden or off, and compare the result with the member that holds the
 * last state. Equal means an early return, so a steady shell logs nothing. The language is not
 * polled but comes from the localization system's event. StageSummary's "[SHELL] " row turns these
 * lines into terminal lines, so their prefix must stay as it is.
 */
#include "host/guide/ShellMonitor.h"

#include "app/ar/ARManager.h"
#include "app/device/PowerSavingManager.h"
#include "app/kit/ui/Page.h"
#include "app/screens/UI_App.h"
#include "app/screens/UI_GenericInfoPopup.h"
#include "app/screens/UI_SettingsPanel.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/ui/Text.h"

namespace guidehost {

ShellMonitor::ShellMonitor(eng::Engine& engineIn) : engine(engineIn) {
    // After the app's late calls: the frame's fades, texts and switches have run.
    hook = engine.AddFrameHook(eng::FramePhase::LateUpdate, [this] { OnFrame(); });
    localeHandler = engine.System<eng::LocalizationSystem>().SelectedLocaleChanged.Add(
        [](const eng::Locale& locale) { eng::Log::Info("[SHELL] language: {}", eng::LogSafe(locale.code, 32)); });
}

ShellMonitor::~ShellMonitor() {
    // The hook's lambda holds `this`, so it has to be gone before the object is.
    engine.RemoveFrameHook(hook);
    engine.System<eng::LocalizationSystem>().SelectedLocaleChanged.Remove(localeHandler);
}

void ShellMonitor::OnFrame() {
    FollowStatusLine();
    FollowSettings();
    FollowPowerSaving();
    FollowPopup();
}

void ShellMonitor::FollowStatusLine() {
    std::optional<std::string> shown;
    UI_App* app = UI_App::Instance.Get();
    eng::Text* text = app ? app->AppStatusText.Get() : nullptr;
    Kit::UI::Page* page = app ? app->Page.Get() : nullptr;
    // The line counts as shown while the shell is and the text is drawn visibly.
    if (text && page && page->CurrentState() && text->IsDrawn() && text->EffectiveAlpha() > 0.05f) shown = text->text;
    // An empty optional differs from an empty string: a line that is drawn with no text still
    // counts as shown.
    if (shown == statusText) return;
    statusText = shown;
    // Hiding is logged only while the shell's page is still up; when the whole shell goes away,
    // the kept text is cleared without a line.
    if (shown)
        eng::Log::Info("[SHELL] status line: {}", eng::LogSafe(*shown, 160));
    else if (page && page->CurrentState())
        eng::Log::Info("[SHELL] status line hidden");
}

void ShellMonitor::FollowSettings() {
    UI_App* app = UI_App::Instance.Get();
    UI_SettingsPanel* settings = app ? app->UI_SettingsPanel.Get() : nullptr;
    Kit::UI::Page* page = settings ? settings->Page.Get() : nullptr;
    bool shown = page && page->GetSceneObject().ActiveInHierarchy() && page->CurrentState();
    if (shown == settingsShown) return;
    settingsShown = shown;
    eng::Log::Info(shown ? "[SHELL] settings opened" : "[SHELL] settings closed");
}

void ShellMonitor::FollowPowerSaving() {
    UI_App* app = UI_App::Instance.Get();
    PowerSavingManager* saving = app ? app->PowerSavingManager.Get() : nullptr;
    bool on = saving && saving->SavingEnabled();
    if (on == powerSaving) return;
    powerSaving = on;
    ARManager* ar = ARManager::Instance.Get();
    // Read in the frame in which the change is seen. An AR session that stops or starts later
    // gives no further line here.
    bool arRunning = ar && ar->Initialized();
    if (on)
        eng::Log::Info("[SHELL] power saving on: AR {}", arRunning ? "still running" : "stopped");
    else
        eng::Log::Info("[SHELL] power saving off: AR {}", arRunning ? "running again" : "starting again");
}

void ShellMonitor::FollowPopup() {
    UI_App* app = UI_App::Instance.Get();
    UI_GenericInfoPopup* popup = app ? app->UI_GenericInfoPopup.Get() : nullptr;
    bool shown = popup && popup->GetSceneObject().ActiveInHierarchy() && popup->CurrentState();
    if (shown == popupShown) return;
    popupShown = shown;
    // Only opening and closing are noticed, so a text that changes in an open popup is not logged.
    // Past this branch `popup` is not null, since `shown` needs it.
    if (!shown) {
        eng::Log::Info("[SHELL] popup closed");
        return;
    }
    // The popup's first text is its message.
    auto* text = popup->GetSceneObject().GetComponentInChildren<eng::Text>(true);
    eng::Log::Info("[SHELL] popup shown: {}", eng::LogSafe(text ? text->text : std::string(), 160));
}

}  // namespace guidehost
