/*
 * Draws the UI over a backdrop and saves it as PNG files, driven by a render-phase hook that
 * Prepare adds. On each frame the hook compares the pages in view with those of the frame before,
 * writes one picture for all newcomers together and then one per queued snapshot. Both go through
 * Write, so they share the set of used names, the count and the single failure report. Until
 * Prepare has succeeded, pages are not followed and snapshots stay queued.
 */
#include "host/guide/ScreenWriter.h"

#include <cmath>
#include <cstdio>

#include "app/kit/ui/Page.h"
#include "app/scenes/UiStyle.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/render/SpriteLibrary.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/xr/ARCameraManager.h"
#include "host/guide/VisitScenario.h"

namespace guidehost {

namespace {

// A page is in view when it is active, nothing above it (itself included) is see-through and no
// fade of its own runs.
bool ScreenPageInView(const Kit::UI::Page& page) {
    const auto& object = page.GetSceneObject();
    return page.IsActiveAndEnabled() && object.ActiveInHierarchy() && !page.IsFading &&
           eng::CanvasGroup::EffectiveAlpha(object) >= 0.99f;
}

}  // namespace

ScreenWriter::ScreenWriter(eng::Engine& engineIn, std::filesystem::path folderIn)
    : engine(engineIn), folder(std::move(folderIn)), sprites(std::make_unique<eng::SpriteLibrary>()) {
    UiStyle::RegisterSprites(*sprites);
    sprites->UseContent(&engine.System<eng::ContentSystem>());
    // Members are destroyed in reverse order of declaration, so the renderer goes before the
    // sprite library it was built on.
    renderer = std::make_unique<eng::ScreenRenderer>(*sprites);
}

ScreenWriter::~ScreenWriter() {
    if (hook) engine.RemoveFrameHook(hook);
}

bool ScreenWriter::Prepare(std::string& error) {
    const auto& platform = engine.GetPlatform();
    // Checked before the folder is made, so an unusable screen size leaves nothing behind on disk.
    if (auto sizeError = eng::ScreenRenderer::CheckSize(platform.screenWidth, platform.screenHeight);
        !sizeError.empty()) {
        error = sizeError;
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    // A repeated call must not add a second hook: the destructor removes only the one whose id is
    // kept here.
    if (!hook) hook = engine.AddFrameHook(eng::FramePhase::Render, [this] { OnFrame(); });
    return true;
}

bool ScreenWriter::Snapshot(const std::string& name, std::string& error) {
    if (!IsSnapshotName(name)) {
        error = "a snapshot's name must be 1 to 64 letters, digits, \"-\", \"_\" or \".\" (not starting with \".\")";
        return false;
    }
    // Only queued here; OnFrame writes it. The same name asked for twice in a frame gives two
    // files, as Write numbers repeats.
    snapshots.push_back(name);
    return true;
}

void ScreenWriter::OnFrame() {
    // The pages in view now, in hierarchy order; those that were not in view at the last look
    // have just come into view.
    std::set<const Kit::UI::Page*> now;
    std::vector<std::string> arrived;
    for (auto* scene : engine.Scenes().LoadedScenes()) {
        for (size_t i = 0; i < scene->RootCount(); ++i) {
            for (auto* page : scene->Root(i).GetComponentsInChildren<Kit::UI::Page>()) {
                if (!ScreenPageInView(*page)) continue;
                now.insert(page);
                if (!shown.count(page)) arrived.push_back(page->GetSceneObject().Name());
            }
        }
    }
    // A page that left the view drops out of the set, so its next arrival is written again. The
    // stored pointers are only compared, not followed, so a destroyed page does no harm here.
    shown = std::move(now);
    if (!arrived.empty()) {
        std::string label;
        for (const auto& name : arrived) label += (label.empty() ? "" : "+") + name;
        Write(label);
    }
    // The queue is emptied before writing, so no request is handled twice; the clear is needed
    // because a moved-from vector's content is unspecified.
    auto asked = std::move(snapshots);
    snapshots.clear();
    for (const auto& name : asked) Write(name);
}

std::shared_ptr<const eng::Image> ScreenWriter::Backdrop() {
    if (!camera) {
        for (auto* scene : engine.Scenes().LoadedScenes())
            for (size_t i = 0; i < scene->RootCount() && !camera; ++i)
                if (auto* c = scene->Root(i).GetComponentInChildren<eng::ARCameraManager>(true)) camera = c;
    }
    // A camera that is disabled or has no frame yet falls through to the map view.
    if (auto* c = camera.Get(); c && c->IsActiveAndEnabled() && c->LatestFrame()) return c->LatestFrame()->image;
    if (mapView) return mapView();
    return nullptr;
}

eng::Image ScreenWriter::RenderNow() {
    return renderer->Render(engine.Scenes(), {.colour = UiStyle::kBackdrop, .picture = Backdrop()});
}

std::filesystem::path ScreenWriter::Write(const std::string& label) {
    eng::Image image;
    try {
        image = RenderNow();
    } catch (const eng::ScreenSizeError& e) {
        if (!reportedFailure) eng::Log::Error("[HOST] the screen cannot be drawn: {}", e.what());
        // The flag is shared with the file error below and is not reset, so only the first failure
        // of either kind is logged.
        reportedFailure = true;
        return {};
    }
    char time[32];
    // Padded with zeros to seven characters, so that names sort by time: 12.85 becomes "0012.85".
    std::snprintf(time, sizeof time, "%07.2f", engine.GetTime().unscaledTime);
    // Page names are the scene data's; whatever is not plain in them becomes "_".
    std::string plain = label;
    // Tested one character at a time. The dot needs its own exception because a name may not start
    // with one, and "+" because it joins page names: "Town hall+Map" becomes "Town_hall+Map".
    for (char& c : plain)
        if (!IsSnapshotName(std::string_view(&c, 1)) && c != '+' && c != '.') c = '_';
    std::string base = std::string(time) + "-" + plain;
    // Leaves room for a number and the extension within the 255 bytes that common file systems
    // allow a name.
    if (base.size() > 200) base.resize(200);
    std::string name = base + ".png";
    // A second "0012.85-Document.png" becomes "0012.85-Document-2.png". A name stays reserved even
    // if writing its file fails.
    for (int n = 2; usedNames.count(name); ++n) name = base + "-" + std::to_string(n) + ".png";
    usedNames.insert(name);
    auto bytes = eng::ImageCodec::EncodePng(image);
    std::string error;
    std::filesystem::path path = folder / name;
    if (!eng::AtomicFile::Write(path, std::string(bytes.begin(), bytes.end()), &error)) {
        if (!reportedFailure) eng::Log::Warning("[HOST] cannot write the screen {}: {}", name, error);
        reportedFailure = true;
        return {};
    }
    ++written;
    eng::Log::Info("[HOST] screen written: {}", path.string());
    return path;
}

}  // namespace guidehost
