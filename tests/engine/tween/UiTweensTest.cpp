/*
 * Starts UI tweens on the components of one object and checks the animated values after a known
 * number of frames. SetUp loads a scene with that object and keeps pointers to its parts; the test
 * then moves time forward with Step. Kill works by target, so tweens started on the RectTransform
 * can stop while those on the object, group and graphic run on.
 */
#include "engine/tween/UiTweens.h"

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/EngineFixture.h"

namespace {

class UiTweensTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
            auto& o = s.Object("o");
            o.Add<eng::RectTransform>();
            o.Add<eng::CanvasGroup>();
            o.Add<eng::Graphic>();
        });
        object = &engine->Scenes().LoadScene("S").Root(0);
        rect = object->GetComponent<eng::RectTransform>();
        group = object->GetComponent<eng::CanvasGroup>();
        graphic = object->GetComponent<eng::Graphic>();
    }
    // A power of two, so frame times add up without rounding: 0.25 s is exactly 8 frames and the
    // 0.125 s delay exactly 4.
    static constexpr double kFrame = 1.0 / 32.0;
    eng::SceneObject* object = nullptr;
    eng::RectTransform* rect = nullptr;
    eng::CanvasGroup* group = nullptr;
    eng::Graphic* graphic = nullptr;
};

TEST_F(UiTweensTest, EachUiValueMovesToItsEndAndKillingOneTargetLeavesTheOthers) {
    int done = 0;
    eng::UiTweens::Fade(*group, 0.0f, 0.25).SetEase(eng::Ease::Linear).OnComplete([&] { ++done; });
    eng::UiTweens::ColorTo(*graphic, eng::Color(1, 0, 0, 0.5f), 0.25).SetEase(eng::Ease::Linear);
    eng::UiTweens::AnchorPosTo(*rect, {100, -50}, 0.25).SetEase(eng::Ease::Linear);
    eng::UiTweens::SizeTo(*rect, {200, 300}, 0.25);
    eng::UiTweens::ScaleTo(*object, {2, 2, 2}, 0.25).SetDelay(0.125);
    eng::UiTweens::RotateTo(*object, eng::Quaternion::Euler(0, 0, 90), 0.25);
    Step(4, kFrame);  // half way on the linear ones
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);
    EXPECT_EQ(graphic->color, eng::Color(1, 0.5f, 0.5f, 0.75f));
    EXPECT_EQ(rect->anchoredPosition, eng::Vector2(50, -25));
    EXPECT_EQ(object->GetTransform().localScale, eng::Vector3(1, 1, 1));  // still in its delay

    // Position and size were started on the RectTransform; scale and rotation were started on the
    // object, so they are not counted or stopped.
    EXPECT_EQ(eng::Tweens::Kill(*rect), 2);
    eng::Vector2 frozen = rect->anchoredPosition;
    Step(20, kFrame);
    EXPECT_EQ(rect->anchoredPosition, frozen);
    EXPECT_EQ(group->alpha, 0.0f);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(graphic->color, eng::Color(1, 0, 0, 0.5f));
    EXPECT_EQ(object->GetTransform().localScale, eng::Vector3(2, 2, 2));
    EXPECT_NEAR(object->GetTransform().EulerAngles().z, 90, 1e-3);

    // 0.1 s is 3.2 frames, so the end falls between two frames and alpha must still land exactly
    // on 1, with the red left alone.
    eng::UiTweens::Fade(*graphic, 1.0f, 0.1);
    Step(10, kFrame);
    EXPECT_EQ(graphic->color, eng::Color(1, 0, 0, 1));
}

}  // namespace
