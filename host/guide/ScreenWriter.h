#pragma once
// Writes the screen as a phone would show it, as PNG files: whenever a page has come into view
// (its object active, its opacity up the tree full and no fade running), and whenever a visit's
// snapshot step asks. The picture is the UI of every loaded scene (engine/render's
// ScreenRenderer) over the AR camera's latest frame while an AR camera runs, else over the map
// view the caller gives, else over the calm background of the screens.
//
// Files are named by virtual time and what is shown: "0012.85-Document.png" (several pages that
// came into view in one frame are joined by "+"), "0030.00-shell-settings.png" for a snapshot.
// Each file is listed in the log: "[HOST] screen written: <path>".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Ref.h"
#include "engine/image/Image.h"
#include "engine/math/Color.h"

namespace eng {
class ARCameraManager;
class ScreenRenderer;
class SpriteLibrary;
}  // namespace eng
namespace Kit::UI {
class Page;
}

namespace guidehost {

class ScreenWriter {
public:
    ScreenWriter(eng::Engine& engine, std::filesystem::path folder);
    ~ScreenWriter();
    ScreenWriter(const ScreenWriter&) = delete;
    ScreenWriter& operator=(const ScreenWriter&) = delete;

    // Makes the folder and checks the engine's screen size; false with `error` when either fails.
    // Then follows the pages every frame.
    bool Prepare(std::string& error);

    // The map mode's view behind the UI; null (or returning null): the plain background.
    void SetMapView(std::function<std::shared_ptr<const eng::Image>()> view) { mapView = std::move(view); }

    // Asks for a picture named `name` at the end of this frame. False with `error` for a name that
    // cannot be a file name (letters, digits, "-", "_" and ".", at most 64, not starting with ".").
    bool Snapshot(const std::string& name, std::string& error);

    // Writes the screen now under "<time>-<label>.png"; the path, or empty when it failed (logged).
    std::filesystem::path Write(const std::string& label);

    // The screen as it is now (for tests).
    eng::Image RenderNow();

    int Written() const { return written; }
    const std::filesystem::path& Folder() const { return folder; }

private:
    void OnFrame();
    std::shared_ptr<const eng::Image> Backdrop();

    eng::Engine& engine;
    std::filesystem::path folder;
    std::unique_ptr<eng::SpriteLibrary> sprites;
    std::unique_ptr<eng::ScreenRenderer> renderer;
    std::function<std::shared_ptr<const eng::Image>()> mapView;
    eng::FrameHookId hook = 0;
    std::set<const Kit::UI::Page*> shown;  // pages in view at the last look
    std::vector<std::string> snapshots;    // asked for in this frame
    eng::Ref<eng::ARCameraManager> camera;
    std::set<std::string> usedNames;
    int written = 0;
    bool reportedFailure = false;
};

}  // namespace guidehost
