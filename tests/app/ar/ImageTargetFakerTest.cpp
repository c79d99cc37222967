/*
 * Moves a target object by hand, runs whole engine frames and checks how the follower closes the
 * gap to it. The fixture builds both objects in a scene, gives the target and a picture to
 * Initialize and runs one frame, so the tests begin with the follower already in place. From there
 * they check the share of the gap closed per frame, near and far, with lerping on and off. They
 * also check that the overlay image appears and disappears with the target.
 */
#include "app/ar/ImageTargetFaker.h"

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

// A power of two, so the step has no rounding of its own and the fractions in the tests come out
// as short numbers, such as 2 x 8 / 32 = 0.5.
constexpr double kFakerDt = 1.0 / 32;

class ImageTargetFakerTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
            auto& goal = s.Object("Target");
            goal.CreateChild("Frame").Add<eng::RectTransform>().sizeDelta = {0.6f, 0.4f};
            auto& trailing = s.Object("Follower");
            auto& overlay = trailing.CreateChild("Overlay");
            overlay.Add<eng::RectTransform>();
            overlay.Add<eng::RawImage>();
            trailing.Add<ImageTargetFaker>().Image = overlay.GetComponent<eng::RawImage>();
        });
        auto& scene = engine->Scenes().LoadScene("S");
        target = scene.Find("Target");
        follower = scene.Find("Follower");
        faker = follower->GetComponent<ImageTargetFaker>();
        texture = std::make_shared<eng::Image>(4, 4, eng::PixelFormat::Rgb24);
        // The pose is set only after this call, so the follower can reach it only by reading the
        // target during the frame that follows, not from a pose copied here.
        faker->Initialize(*target, texture);
        target->GetTransform().localPosition = {1, 2, 3};
        target->GetTransform().localRotation = eng::Quaternion::Euler(0, 30, 0);
        target->GetTransform().localScale = {0.5f, 0.5f, 0.5f};
        Step(1, kFakerDt);  // the first frame jumps onto the target
    }
    eng::Vector3 FollowerPosition() const { return follower->GetTransform().Position(); }

    eng::SceneObject* target = nullptr;
    eng::SceneObject* follower = nullptr;
    ImageTargetFaker* faker = nullptr;
    std::shared_ptr<eng::Image> texture;
};

TEST_F(ImageTargetFakerTest, InitializeTakesTheTargetShowsTheTextureAndTheFirstFrameJumps) {
    EXPECT_EQ(faker->SmoothLevel, 8);
    EXPECT_EQ(faker->SmoothMultiplier, 46);
    EXPECT_EQ(faker->TargetRect.Get(), target->Child(0).GetComponent<eng::RectTransform>());
    EXPECT_EQ(faker->Image->texture, texture);
    EXPECT_TRUE(faker->_placedBefore);
    EXPECT_EQ(FollowerPosition(), eng::Vector3(1, 2, 3));
    EXPECT_EQ(follower->GetTransform().Rotation(), eng::Quaternion::Euler(0, 30, 0));
    EXPECT_EQ(follower->GetTransform().localScale, eng::Vector3(0.5f, 0.5f, 0.5f));
    // The overlay is the target's frame plus 5 cm each way.
    EXPECT_NEAR(faker->ImageRect->Size().x, 0.65f, 1e-6f);
    EXPECT_NEAR(faker->ImageRect->Size().y, 0.45f, 1e-6f);
}

TEST_F(ImageTargetFakerTest, NearTheTargetTheStepFollowsTheTargetsOwnMotionFartherAwayAFixedFraction) {
    struct Case {
        const char* what;
        eng::Vector3 targetMove;
        bool doLerp;
        float fraction;  // of the gap closed in one frame
    };
    // Near the target the moved distance is itself a factor: 1 cm gives 0.01 x 46 x 8 / 32 = 0.115
    // of the gap and 5 cm gives 0.575. Far away the distance drops out and half of the gap closes.
    const Case cases[] = {
        // 0.01 m moved x 46 x 8 x 1/32
        {"near, target moved 1 cm", {0.01f, 0, 0}, true, 0.01f * 46 * 8 / 32},
        {"near, target moved 5 cm", {0, 0.05f, 0}, true, 0.05f * 46 * 8 / 32},
        {"far: 2 x SmoothLevel x dt", {1, 0, 0}, true, 2.0f * 8 / 32},
        {"far, no lerp: at once", {1, 0, 0}, false, 1.0f},
        {"near, no lerp: at once", {0.01f, 0, 0}, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        faker->DoLerp = c.doLerp;
        // Start each case with the follower on a resting target.
        faker->DoLerp = false;
        // Lerping is off for these frames because a case can end with a gap: the far one closes
        // only half of its 1 m, and the other half must not leak into the next case.
        Step(1, kFakerDt);
        Step(1, kFakerDt);
        faker->DoLerp = c.doLerp;
        const eng::Vector3 before = FollowerPosition();
        const eng::Vector3 goal = target->GetTransform().Position() + c.targetMove;
        target->GetTransform().localPosition = goal;
        Step(1, kFakerDt);
        const eng::Vector3 expected = before + (goal - before) * c.fraction;
        EXPECT_NEAR(FollowerPosition().x, expected.x, 1e-5f);
        EXPECT_NEAR(FollowerPosition().y, expected.y, 1e-5f);
        EXPECT_NEAR(FollowerPosition().z, expected.z, 1e-5f);
    }
    // On a target that does not move, the near follower stays where it is.
    faker->DoLerp = true;
    // A gap of 5 cm is within the near range, where the step scales with the target's motion. With
    // no motion the fraction is 0, so three frames must leave the position exactly equal.
    follower->GetTransform().localPosition = target->GetTransform().Position() + eng::Vector3(0.05f, 0, 0);
    const eng::Vector3 resting = FollowerPosition();
    Step(3, kFakerDt);
    EXPECT_EQ(FollowerPosition(), resting);
}

TEST_F(ImageTargetFakerTest, TheOverlayIsShownExactlyWhileTheTargetIsActive) {
    auto& overlay = faker->Image->GetSceneObject();
    EXPECT_TRUE(overlay.ActiveSelf());
    target->SetActive(false);
    // The active state is picked up during a frame, so each change needs a step before the overlay
    // is looked at.
    Step(1, kFakerDt);
    EXPECT_FALSE(overlay.ActiveSelf());
    target->SetActive(true);
    Step(1, kFakerDt);
    EXPECT_TRUE(overlay.ActiveSelf());
}

}  // namespace
