#pragma once
// Follows the AR-mode shell as the visitor uses it: one log line per change ("[SHELL] status
// line: Point the camera at a code", "[SHELL] settings opened", "[SHELL] language: en", "[SHELL]
// popup shown: <its text>", "[SHELL] power saving on: AR stopped"), so that a visit can wait for them and the terminal's account of
// the stages shows them. The capture button logs its own decisions ("[UI] Capture: photo").

#include <optional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"

namespace guidehost {

class ShellMonitor {
public:
    explicit ShellMonitor(eng::Engine& engine);
    ~ShellMonitor();
    ShellMonitor(const ShellMonitor&) = delete;
    ShellMonitor& operator=(const ShellMonitor&) = delete;

private:
    void OnFrame();
    void FollowStatusLine();
    void FollowSettings();
    void FollowPowerSaving();
    void FollowPopup();

    eng::Engine& engine;
    eng::FrameHookId hook = 0;
    eng::EventHandlerId localeHandler = 0;
    std::optional<std::string> statusText;  // the shown text; empty optional: the line is not shown
    bool settingsShown = false;
    bool powerSaving = false;
    bool popupShown = false;
};

}  // namespace guidehost
