// Drawing a full 1080 x 2340 screen of the shell with text, as guide --screens does: the "UI"
// scene's shell page with its status line, the audio player (buttons, slider, time) and the
// confirm overlay over a camera frame. Text layouts, fonts and pictures are kept between frames,
// as they are in a run; the camera frame is new every frame, as on a phone.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/data/LocalizationHelper.h"
#include "app/kit/ui/Page.h"
#include "app/scenes/AppScenes.h"
#include "app/scenes/UiStyle.h"
#include "app/screens/UI_Intro.h"
#include "engine/core/Engine.h"
#include "engine/core/LogCapture.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/FileTableSource.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/render/SpriteLibrary.h"
#include "engine/ui/PointerInput.h"
#include "engine/ui/Text.h"
#include "BuildPaths.h"

namespace {

void BM_ShellScreen1080x2340(benchmark::State& state) {
    auto capture = eng::LogCapture::Install();
    eng::Engine engine;
    engine.GetPlatform().screenWidth = 1080;
    engine.GetPlatform().screenHeight = 2340;
    eng::LocalizationSystem::Get().Configure(
        std::make_shared<eng::FileTableSource>(std::filesystem::path(build_paths::kDemoDir) / "l10n"));
    LocalizationHelper::InitializeService(nullptr);
    AppScenes::Register(engine.Scenes());
    engine.Scenes().LoadScene(AppScenes::kUI);
    for (int i = 0; i < 3; ++i) engine.Step(1.0 / 60);
    auto* canvas = eng::PointerInput::FindByPath(engine, "Canvas");
    canvas->FindChild("Intro")->GetComponent<UI_Intro>()->SetEnabled(false);
    for (auto* page : canvas->GetComponentsInChildren<Kit::UI::Page>(true)) page->HideInstantly();
    for (const char* name : {"App", "AudioPlayer", "QRConfirm"}) canvas->FindChild(name)->GetComponent<Kit::UI::Page>()->ShowInstantly();
    canvas->FindChild("App")->FindChild("StatusText")->GetComponent<eng::Text>()->text = "Naskenované kódy: 3";
    engine.Step(1.0 / 60);

    eng::SpriteLibrary sprites;
    UiStyle::RegisterSprites(sprites);
    eng::ScreenRenderer renderer(sprites);
    auto frame = std::make_shared<eng::Image>(1280, 720, eng::PixelFormat::Rgb24);
    for (auto& v : frame->Pixels()) v = 150;
    renderer.Render(engine.Scenes(), {.colour = UiStyle::kBackdrop, .picture = frame});  // fonts and layouts
    for (auto _ : state) {
        auto fresh = std::make_shared<eng::Image>(*frame);  // a new camera frame
        auto image = renderer.Render(engine.Scenes(), {.colour = UiStyle::kBackdrop, .picture = fresh});
        benchmark::DoNotOptimize(image.Pixels().data());
    }
    state.counters["texts"] = renderer.LastStats().texts;
    state.counters["graphics"] = renderer.LastStats().graphics;
}
BENCHMARK(BM_ShellScreen1080x2340)->Unit(benchmark::kMillisecond);

}  // namespace
