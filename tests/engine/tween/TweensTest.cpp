/*
 * Steps the engine in fixed frames and checks the values that tweens write into a component. Fade
 * ties a tween to the holder, which is both the object it changes and the handle by which it is
 * killed or dropped. Nothing moves until Step runs frames, except when a tween is killed with
 * completion.
 */
#include "engine/tween/Tweens.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Component.h"
#include "tests/support/EngineFixture.h"

namespace {

class Holder : public eng::Behaviour {
public:
    float value = 0;
};

class TweensTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("o").Add<Holder>(); });
        holder = engine->Scenes().LoadScene("S").Root(0).GetComponent<Holder>();
    }
    eng::Tween Fade(float to, double seconds) {
        return eng::Tweens::To(
            *holder, [this] { return holder->value; }, [this](float v) { holder->value = v; }, to, seconds);
    }
    // 1/32 s frames add up exactly.
    static constexpr double kFrame = 1.0 / 32.0;
    Holder* holder = nullptr;
};

TEST_F(TweensTest, ReadsTheStartWhenItStartsAndEndsOnTheExactValueBeforeTheCallback) {
    std::vector<float> seen;
    // The marker -1 means the value was already exactly 1 when the callback ran. Its place before
    // the last 1.0 in the list shows that it ran inside the eighth frame.
    Fade(1.0f, 0.25).SetEase(eng::Ease::Linear).OnComplete([&] { seen.push_back(holder->value == 1.0f ? -1 : -2); });
    holder->value = 0.5f;  // changed after the tween was made: the start value is read later
    // 8 frames of 1/32 s make the 0.25 s, so each adds (1 - 0.5) / 8 = 0.0625.
    for (int i = 0; i < 8; ++i) {
        Step(1, kFrame);
        seen.push_back(holder->value);
    }
    EXPECT_EQ(seen, (std::vector<float>{0.5625f, 0.625f, 0.6875f, 0.75f, 0.8125f, 0.875f, 0.9375f, -1, 1.0f}));
}

TEST_F(TweensTest, ATweenMadeDuringAFrameStartsCountingInTheNextOne) {
    engine->AddFrameHook(eng::FramePhase::Update, [this] {
        // Made in the Update phase of frame 1, so that frame leaves the value at 0. The next adds
        // 1/8 = 0.125.
        if (engine->GetTime().frameCount == 1) Fade(1.0f, 0.25).SetEase(eng::Ease::Linear);
    });
    Step(1, kFrame);
    EXPECT_EQ(holder->value, 0.0f);
    Step(1, kFrame);
    EXPECT_EQ(holder->value, 0.125f);
}

TEST_F(TweensTest, DelayHoldsTheValueAndEasingShapesTheProgress) {
    Fade(1.0f, 0.25).SetDelay(0.125).SetEase(eng::Ease::InOutQuad);
    // 4 frames use up the delay of 0.125 s, and the active part takes 8 more. The ninth frame is
    // therefore at 5/8.
    Step(4, kFrame);
    EXPECT_NEAR(holder->value, 0.0f, 1e-6);
    Step(4, kFrame);  // half way through the active part
    EXPECT_FLOAT_EQ(holder->value, 0.5f);
    Step(1, kFrame);
    EXPECT_FLOAT_EQ(holder->value, eng::EaseValue(eng::Ease::InOutQuad, 5.0f / 8));
}

TEST_F(TweensTest, KillWithoutCompletingNeverRunsTheCallbackAndKillCompletingJumpsToTheEnd) {
    int callbacks = 0;
    Fade(1.0f, 1.0).OnComplete([&] { ++callbacks; });
    Step(3, kFrame);
    // Kill returns how many tweens it stopped.
    EXPECT_EQ(eng::Tweens::Kill(*holder), 1);
    float frozen = holder->value;
    Step(40, kFrame);
    EXPECT_EQ(holder->value, frozen);
    EXPECT_EQ(callbacks, 0);

    Fade(2.0f, 1.0).OnComplete([&] { ++callbacks; });
    eng::Tweens::Kill(*holder, /*complete=*/true);
    EXPECT_EQ(holder->value, 2.0f);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(TweensTest, ATweenOfADestroyedTargetIsDroppedSilently) {
    int callbacks = 0;
    Fade(1.0f, 0.25).OnComplete([&] { ++callbacks; });
    eng::Destroy(*holder);
    Step(20, kFrame);
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(eng::Tweens::System().ActiveCount(), 0);
}

TEST_F(TweensTest, EveryEaseMapsTheEndsExactly) {
    // Walks the enum by number, so a new ease is covered only if it lies between these two.
    for (int e = static_cast<int>(eng::Ease::Linear); e <= static_cast<int>(eng::Ease::InOutBounce); ++e) {
        auto ease = static_cast<eng::Ease>(e);
        EXPECT_EQ(eng::EaseValue(ease, 0), 0) << eng::EaseName(ease);
        EXPECT_EQ(eng::EaseValue(ease, 1), 1) << eng::EaseName(ease);
        // Near the end the curve must already be close to 1, so that it does not jump in the last
        // frame.
        EXPECT_NEAR(eng::EaseValue(ease, 0.999f), 1, 0.05) << eng::EaseName(ease);
    }
    EXPECT_GT(eng::EaseValue(eng::Ease::OutBack, 0.7f), 1) << "OutBack overshoots";
}

TEST_F(TweensTest, DelayedCallRunsOnceAfterItsTime) {
    int calls = 0;
    eng::Tweens::DelayedCall(*holder, 0.5, [&] { ++calls; });
    // 15 frames are 0.46875 s, just short of the delay; the sixteenth reaches 0.5 exactly.
    Step(15, kFrame);
    EXPECT_EQ(calls, 0);
    Step(1, kFrame);
    EXPECT_EQ(calls, 1);
    Step(10, kFrame);
    EXPECT_EQ(calls, 1);
}

}  // namespace
