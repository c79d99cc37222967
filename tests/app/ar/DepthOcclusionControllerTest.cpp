/*
 * Runs the controller against a simulated device that answers the depth question late, with yes or
 * no, or not at all. Each test sets the answer on the feed, starts a controller on its own object,
 * steps frames, and then reads the log and the depth mode requested from the shared occlusion
 * manager. The controller leaves that mode alone until it has an answer or gives up, and switches
 * it off when destroyed.
 */
#include "app/ar/DepthOcclusionController.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/app/ar/ArTestSupport.h"
#include "tests/engine/xr/XrFixture.h"

namespace {

class DepthOcclusionControllerTest : public test::XrFixture {
protected:
    DepthOcclusionController& StartController() {
        test::Staged staged(*sessionObject->GetScene(), "Occlusion");
        auto& controller = staged.Add<DepthOcclusionController>();
        // Set while the object is still inactive, so the controller has its manager when it wakes.
        controller.occlusionManager = occlusion;
        staged.Wake();
        Frames(1);  // Start asks
        return controller;
    }
};

TEST_F(DepthOcclusionControllerTest, ADeviceThatNeverAnswersCountsAsUnsupportedAfterStrictlyMoreThanTwoSeconds) {
    feed->depthAnswerAfter.reset();
    // At half speed 129 frames are only about one second of scaled time, so a wait counted in
    // scaled time would not have ended by the last step.
    engine->SetTimeScale(0.5);  // the wait is in unscaled time
    occlusion->SetRequestedEnvironmentDepthMode(eng::DepthMode::Best);
    StartController();
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[DepthOcclusion] Polling strted"));
    // A frame is 1/64 s, so 128 frames make 2.0 s, which is not yet more than 2; the next frame
    // makes it about 2.016 s.
    Frames(128);  // exactly 2 s since the question
    EXPECT_FALSE(log->ContainsSubstring("Timeout"));
    EXPECT_EQ(occlusion->requestedEnvironmentDepthMode(), eng::DepthMode::Best);
    Frames(1);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[DepthOcclusion] Timeout"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[DepthOcclusion] Process False"));
    EXPECT_EQ(occlusion->requestedEnvironmentDepthMode(), eng::DepthMode::Disabled);
    EXPECT_FALSE(log->ContainsSubstring("Polling ended"));
}

TEST_F(DepthOcclusionControllerTest, AnAnswerSwitchesOcclusionOnAtMediumOrOff) {
    struct Case {
        eng::DepthSupport answer;
        const char* ended;
        const char* process;
        eng::DepthMode mode;
    };
    const Case cases[] = {
        {eng::DepthSupport::Supported, "[DepthOcclusion] Polling ended Supported ", "[DepthOcclusion] Process True",
         eng::DepthMode::Medium},
        {eng::DepthSupport::Unsupported, "[DepthOcclusion] Polling ended Unsupported ",
         "[DepthOcclusion] Process False", eng::DepthMode::Disabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.process);
        // The log is emptied for each case because the start message is expected exactly once
        // below.
        log->Clear();
        feed->depthAnswerAfter = 0.5;
        feed->depthAnswer = c.answer;
        // Neither expected result is Fastest, so the mode checked below must have been set by the
        // controller.
        occlusion->SetRequestedEnvironmentDepthMode(eng::DepthMode::Fastest);
        auto& controller = StartController();
        // The answer comes after 0.5 s, about 32 frames, so 40 leave room for it.
        Frames(40);
        // Followed by the seconds the answer took.
        EXPECT_TRUE(log->ContainsSubstring(c.ended)) << ::testing::PrintToString(log->Texts());
        EXPECT_TRUE(log->Contains(eng::LogLevel::Info, c.process));
        EXPECT_EQ(occlusion->requestedEnvironmentDepthMode(), c.mode);
        EXPECT_EQ(log->Count("[DepthOcclusion] Polling strted"), 1);
        // Removed so that the next case runs with one controller.
        eng::Destroy(controller.GetSceneObject());
        Frames(1);
    }
}

TEST_F(DepthOcclusionControllerTest, DestroyingTheControllerSwitchesOcclusionOff) {
    feed->depthAnswerAfter = 0;
    auto& controller = StartController();
    Frames(2);
    // Occlusion has to be on first, or finding it off after the destruction would prove nothing.
    ASSERT_EQ(occlusion->requestedEnvironmentDepthMode(), eng::DepthMode::Medium);
    eng::Destroy(controller.GetSceneObject());
    Frames(1);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[DepthOcclusion] Destroyed"));
    EXPECT_EQ(occlusion->requestedEnvironmentDepthMode(), eng::DepthMode::Disabled);
}

}  // namespace
