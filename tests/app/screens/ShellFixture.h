#pragma once
// The app's "UI" and "Main" scenes as the intro leaves them for the shell, with the demo's string
// tables: the shell, its status line and camera-switch animation, the settings panel and the
// language list, reached by their objects' paths.

#include <memory>
#include <string>

#include "app/screens/UI_App.h"
#include "app/screens/UI_StatusText.h"
#include "app/screens/UI_SwitchButtonAnim.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/TableSource.h"
#include "engine/math/Vector2.h"
#include "tests/support/EngineFixture.h"

namespace test {

class ShellFixture : public EngineFixture {
protected:
    void SetUp() override;
    // The tables the app runs with: the demo's unless a test gives others.
    virtual std::shared_ptr<eng::TableSource> Tables();

    eng::SceneObject* Find(const std::string& path);
    // The centre of the object at `path` on the screen.
    eng::Vector2 CenterOf(const std::string& path);
    // Shows the shell as the intro's hand-over does and lets its page fade in.
    void ShowShell();
    // Taps the object at `path` and runs the frame that delivers the tap.
    void Tap(const std::string& path);

    UI_App* app = nullptr;
    UI_StatusText* status = nullptr;
    UI_SwitchButtonAnim* switchAnim = nullptr;
};

}  // namespace test
