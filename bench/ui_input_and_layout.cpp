// Cost of the UI state on a long screen: a tap (hit-test over every drawn graphic, then delivery)
// and an immediate layout rebuild of a vertical list, for lists of 100 and 1,000 rows, each row a
// button with an image under an opacity group.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/LogCapture.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/PointerInput.h"

namespace {

struct ListScene {
    eng::Engine engine;
    eng::RectTransform* list = nullptr;

    explicit ListScene(int rows) {
        engine.GetPlatform().screenWidth = 1080;
        engine.GetPlatform().screenHeight = 2340;
        engine.Scenes().Define("Bench", [rows](eng::SceneBuilder& s) {
            auto& root = s.Object("Canvas");
            root.Add<eng::Canvas>();
            root.Add<eng::RectTransform>();
            auto& listObject = root.CreateChild("List");
            auto& rect = listObject.Add<eng::RectTransform>();
            rect.anchorMin = rect.anchorMax = rect.pivot = {0, 1};
            rect.sizeDelta = {1080, 0};
            listObject.Add<eng::VerticalLayoutGroup>().childForceExpandHeight = false;
            listObject.Add<eng::ContentSizeFitter>().verticalFit = eng::ContentSizeFitter::FitMode::PreferredSize;
            for (int i = 0; i < rows; ++i) {
                auto& row = listObject.CreateChild("Row" + std::to_string(i));
                row.Add<eng::RectTransform>();
                row.Add<eng::CanvasGroup>();
                row.Add<eng::LayoutElement>().preferredHeight = 2;
                row.Add<eng::UIImage>();
                row.Add<eng::Button>();
            }
        });
        list = engine.Scenes().LoadScene("Bench").Find("List")->GetComponent<eng::RectTransform>();
        eng::LayoutRebuilder::ForceRebuildLayoutImmediate(*list);
    }
};

void BM_TapOnList(benchmark::State& state) {
    auto capture = eng::LogCapture::Install();
    ListScene scene(static_cast<int>(state.range(0)));
    auto& input = eng::PointerInput::Get();
    for (auto _ : state) {
        input.Tap({540, 2339});  // the first row: drawn first, so every row above it is tested
        scene.engine.Step(1.0 / 60.0);
    }
}
BENCHMARK(BM_TapOnList)->Arg(100)->Arg(1000);

void BM_RebuildList(benchmark::State& state) {
    auto capture = eng::LogCapture::Install();
    ListScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) eng::LayoutRebuilder::ForceRebuildLayoutImmediate(*scene.list);
}
BENCHMARK(BM_RebuildList)->Arg(100)->Arg(1000);

}  // namespace
