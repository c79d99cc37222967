/*
 * Drives a slider through scripted pointer input and through direct calls, and checks both its
 * value and the callbacks it raises. The fixture's scene callbacks append to one list of strings,
 * so a test can compare the kind and the order of events in one go. Pointer input is given first
 * and takes effect in the frame that the following Step runs.
 */
#include "engine/ui/Slider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/PointerInput.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIImage.h"
#include "tests/support/EngineFixture.h"

namespace {

// A slider 400 px wide from x = 100 to 500, 40 px high at y = 100.
class SliderTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->GetPlatform().screenWidth = 1000;
        engine->GetPlatform().screenHeight = 1000;
        engine->Scenes().Define("S", [this](eng::SceneBuilder& s) {
            auto& root = s.Object("Canvas");
            root.Add<eng::Canvas>();
            root.Add<eng::RectTransform>();
            auto& object = root.CreateChild("Slider");
            auto& rect = object.Add<eng::RectTransform>();
            rect.anchorMin = rect.anchorMax = {0, 0};
            rect.pivot = {0, 0};
            rect.anchoredPosition = {100, 100};
            rect.sizeDelta = {400, 40};
            object.Add<eng::UIImage>();
            group = &object.Add<eng::CanvasGroup>();
            slider = &object.Add<eng::Slider>();
            // Values are logged as rounded percentages, so a float just under 0.75 still reads
            // "value 75".
            slider->onValueChanged.Add([this](float v) { events.push_back("value " + std::to_string(std::lround(v * 100))); });
            slider->onPointerDown.Add([this] { events.push_back("down"); });
            slider->onPointerUp.Add([this] { events.push_back("up"); });
        });
        engine->Scenes().LoadScene("S");
        Step();
    }
    eng::PointerInput& Input() { return eng::PointerInput::Get(); }

    eng::Slider* slider = nullptr;
    eng::CanvasGroup* group = nullptr;
    std::vector<std::string> events;
};

TEST_F(SliderTest, PressAndDragMoveTheValueToThePointer) {
    Input().Down({200, 120});
    Step();
    // The slider spans x 100 to 500, so a press at 200 gives (200 - 100) / 400.
    EXPECT_FLOAT_EQ(slider->Value(), 0.25f);
    Input().Move({400, 120});
    Step();
    Input().Move({900, 120});  // beyond the right edge: clamped
    Step();
    EXPECT_FLOAT_EQ(slider->Value(), 1.0f);
    Input().Up({900, 120});
    Step();
    // The press moves the value before it reports "down". The lift happens where the last move
    // ended, so it adds no further value event.
    EXPECT_EQ(events, (std::vector<std::string>{"value 25", "down", "value 75", "value 100", "up"}));
}

TEST_F(SliderTest, RangeAndClampingWithoutThePointer) {
    slider->minValue = 10;
    slider->maxValue = 20;
    slider->SetValue(15);
    // (15 - 10) / (20 - 10) is 0.5.
    EXPECT_FLOAT_EQ(slider->NormalizedValue(), 0.5f);
    slider->SetValue(99);
    EXPECT_FLOAT_EQ(slider->Value(), 20);
    // NaN compares false with both limits, so a plain clamp could let it through; the minimum is
    // expected instead.
    slider->SetValue(NAN);
    EXPECT_FLOAT_EQ(slider->Value(), 10);
    // Drops whatever the calls above logged, so that the empty list below speaks for
    // SetValueWithoutNotify alone.
    events.clear();
    slider->SetValueWithoutNotify(12);
    EXPECT_FLOAT_EQ(slider->Value(), 12);
    EXPECT_TRUE(events.empty());
}

TEST_F(SliderTest, NotInteractableTakesNoPress) {
    group->interactable = false;
    // On an interactable slider this press would give 0.5, so a value still at 0 shows that the
    // press was refused.
    Input().Down({300, 120});
    Step();
    Input().Up({300, 120});
    Step();
    EXPECT_FLOAT_EQ(slider->Value(), 0);
    EXPECT_TRUE(events.empty());
}

}  // namespace
