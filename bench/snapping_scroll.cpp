// One frame of a snapping view with 100 items: a whole engine frame (input, updates, tweens,
// layout pass) of a screen holding only the view, for the carousel (closest item round the ring,
// scales cleared, seven items laid out with a scale curve, glide) and for the strip (glide and
// clamp, and a frame with a drag step); and the carousel's own per-frame work alone.

#include <benchmark/benchmark.h>

#include <string>

#include "app/kit/ui/CylindricalSnappingScrollRect.h"
#include "app/kit/ui/SnappingScrollRect.h"
#include "engine/core/Engine.h"
#include "engine/core/LogCapture.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/PointerInput.h"

namespace {

struct ScrollScene {
    eng::Engine engine;
    Kit::UI::SnappingScroll* view = nullptr;
    Kit::UI::CylindricalSnappingScrollRect* carousel = nullptr;

    ScrollScene(int items, bool cylinder) {
        engine.GetPlatform().screenWidth = 1080;
        engine.GetPlatform().screenHeight = 2340;
        engine.Scenes().Define("Bench", [items, cylinder](eng::SceneBuilder& s) {
            auto& root = s.Object("Canvas");
            root.Add<eng::Canvas>();
            root.Add<eng::RectTransform>();
            auto& viewObject = root.CreateChild("View");
            viewObject.Add<eng::RectTransform>().sizeDelta = {1080, 400};
            viewObject.Add<eng::Graphic>();
            auto& content = viewObject.CreateChild("Content");
            auto& contentRect = content.Add<eng::RectTransform>();
            contentRect.sizeDelta = {0, 300};
            if (!cylinder) {
                auto& group = content.Add<eng::HorizontalLayoutGroup>();
                group.childForceExpandWidth = group.childForceExpandHeight = false;
                content.Add<eng::ContentSizeFitter>().horizontalFit = eng::ContentSizeFitter::FitMode::PreferredSize;
            }
            for (int i = 0; i < items; ++i) {
                auto& item = content.CreateChild("Item" + std::to_string(i));
                item.Add<eng::RectTransform>().sizeDelta = {300, 300};
                auto& element = item.Add<eng::LayoutElement>();
                element.preferredWidth = element.preferredHeight = 300;
                item.Add<eng::Graphic>();
            }
            if (cylinder) {
                auto& c = viewObject.Add<Kit::UI::CylindricalSnappingScrollRect>();
                c.ViewWidth = 1080;
                c.ScaleCurve = eng::AnimationCurve({{-1, 0.4f, 0, 0}, {0, 1, 0, 0}, {1, 0.4f, 0, 0}});
                c.Content = &contentRect;
            } else {
                auto& strip = viewObject.Add<Kit::UI::SnappingScrollRect>();
                strip.Clamp = true;
                strip.Content = &contentRect;
            }
        });
        auto& scene = engine.Scenes().LoadScene("Bench");
        auto* object = scene.Find("View");
        view = object->GetComponent<Kit::UI::SnappingScroll>();
        carousel = object->GetComponent<Kit::UI::CylindricalSnappingScrollRect>();
        for (int i = 0; i < 3; ++i) engine.Step(1.0 / 60.0);  // start-up and the strip's measurement
    }

    // Whether the view took its items (a benchmark of an empty view would measure nothing).
    bool Ready(int items) const {
        if (carousel) return carousel->Initialized() && carousel->Items().Length() == items;
        auto* strip = dynamic_cast<Kit::UI::SnappingScrollRect*>(view);
        return strip && static_cast<int>(strip->SnapPoints.size()) == items;
    }
};

// Keeps the view gliding: a new target every 20 frames, far away.
void Retarget(Kit::UI::SnappingScroll& view, int64_t frame, int items) {
    if (frame % 20 == 0) view.SetIndex((frame / 20) % 2 == 0 ? items - 1 : 0);
}

// A whole engine frame (Step) of the view, or the carousel's own work alone (Tick).
void BM_ViewFrame(benchmark::State& state, bool cylinder, bool tickOnly) {
    auto capture = eng::LogCapture::Install();
    int items = static_cast<int>(state.range(0));
    ScrollScene scene(items, cylinder);
    if (!scene.Ready(items)) state.SkipWithError("the view did not take its items");
    int64_t frame = 0;
    for (auto _ : state) {
        Retarget(*scene.view, frame++, items);
        if (tickOnly) scene.carousel->Tick();
        else scene.engine.Step(1.0 / 60.0);
    }
}
BENCHMARK_CAPTURE(BM_ViewFrame, Carousel, true, false)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ViewFrame, CarouselTickOnly, true, true)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ViewFrame, Strip, false, false)->Arg(100)->Unit(benchmark::kMicrosecond);

// A frame in which the pointer drags the strip by 12 pixels (closest item of 100 found again).
void BM_StripDragFrame(benchmark::State& state) {
    auto capture = eng::LogCapture::Install();
    ScrollScene scene(static_cast<int>(state.range(0)), false);
    if (!scene.Ready(static_cast<int>(state.range(0)))) state.SkipWithError("the strip did not measure its items");
    auto& input = eng::PointerInput::Get();
    eng::Vector2 at{540, 1170};
    input.Down(at);
    scene.engine.Step(1.0 / 60.0);
    int64_t frame = 0;
    for (auto _ : state) {
        at.x += (frame++ / 40) % 2 == 0 ? -12.0f : 12.0f;
        input.Move(at);
        scene.engine.Step(1.0 / 60.0);
    }
    input.Up(at);
}
BENCHMARK(BM_StripDragFrame)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
