// AROcclusionManager: the support answer as time goes by, and the smoothed depth image.

#include "engine/xr/AROcclusionManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/engine/xr/XrFixture.h"

namespace {

using eng::DepthMode;
using eng::DepthSupport;

class OcclusionTest : public test::XrFixture {};

// Runs each row with a fresh manager for a number of frames at 1/64 s, then compares the support
// and the mode in force with the row.
TEST_F(OcclusionTest, SupportIsUnknownUntilTheFeedAnswersCountedFromTheFirstEnable) {
    struct Case {
        const char* what;
        std::optional<double> answerAfter;
        DepthSupport answer;
        int frames;  // frame k is k / 64 s after the enable
        DepthSupport expected;
    };
    // The first two rows stand on either side of the limit: 31 frames are 0.484 s and 32 are
    // exactly 0.5 s, which binary fractions hold without rounding. The last waits 10 s.
    const std::vector<Case> cases = {
        {"just before the answer", 0.5, DepthSupport::Supported, 31, DepthSupport::Unknown},
        {"at the answer", 0.5, DepthSupport::Supported, 32, DepthSupport::Supported},
        {"an answer of no", 0.25, DepthSupport::Unsupported, 16, DepthSupport::Unsupported},
        {"a device that never answers", std::nullopt, DepthSupport::Supported, 640, DepthSupport::Unknown},
    };
    for (auto& c : cases) {
        // The feed is shared by the cases, so both answer fields are set again before the new
        // manager starts.
        feed->depthAnswerAfter = c.answerAfter;
        feed->depthAnswer = c.answer;
        // A manager of its own for each case: its clock starts now.
        auto& object = trackablesObject->CreateChild(c.what);
        auto& manager = object.Add<eng::AROcclusionManager>();
        manager.SetRequestedEnvironmentDepthMode(DepthMode::Medium);
        Frames(c.frames);
        EXPECT_EQ(manager.environmentDepthSupport(), c.expected) << c.what;
        // The requested mode takes effect only with support; until then Disabled is reported
        // although Medium was asked for.
        EXPECT_EQ(manager.currentEnvironmentDepthMode(),
                  c.expected == DepthSupport::Supported ? DepthMode::Medium : DepthMode::Disabled)
            << c.what;
        // Stops this case's manager before the next case changes the feed's answer.
        object.SetActive(false);
    }
}

// Disabled time counts too: 16 + 8 + 7 = 31 frames is still too early and one more reaches 32, or
// 0.5 s. A clock restarted on enabling would stand at 8 frames by then, a paused one at 24.
TEST_F(OcclusionTest, TheClockOfTheAnswerDoesNotRestartWhenTheManagerIsEnabledAgain) {
    feed->depthAnswerAfter = 0.5;
    Frames(16);
    occlusion->SetEnabled(false);
    Frames(8);
    occlusion->SetEnabled(true);
    Frames(7);
    EXPECT_EQ(occlusion->environmentDepthSupport(), DepthSupport::Unknown);
    Frames(1);
    EXPECT_EQ(occlusion->environmentDepthSupport(), DepthSupport::Supported) << "0.5 s after the first enable";
}

// Expects w x h values in metres, where 0 marks a pixel without a measurement.
eng::DepthImage Filled(int w, int h, std::vector<float> values) {
    eng::DepthImage d;
    d.width = w;
    d.height = h;
    d.metres = std::move(values);
    return d;
}

TEST_F(OcclusionTest, DepthIsSmoothedOverFramesWhileOnAndSupported) {
    feed->depthAnswerAfter = 0.0;
    // 2 x 2 images: pixel 0 is never measured, pixel 1 not in frame 2; frame 4 changes the size.
    feed->depthOf = [](const eng::CameraFrame& frame) {
        switch (frame.index) {
            // Arrives while depth is off and must leave no trace: blended into frame 1, these
            // nines would turn pixel 1 into 6.5 instead of 4.
            case 0: return Filled(2, 2, {9, 9, 9, 9});
            case 1: return Filled(2, 2, {0, 4, 4, 1});
            case 2: return Filled(2, 2, {0, 0, 2, 1});
            case 3: return Filled(2, 2, {0, 4, 4, 1});
            default: return Filled(1, 2, {7, 0});
        }
    };
    eng::DepthImage out;
    Frames();
    EXPECT_FALSE(occlusion->TryAcquireEnvironmentDepthCpuImage(out)) << "depth was not requested";
    occlusion->SetRequestedEnvironmentDepthMode(DepthMode::Medium);

    struct Expect {
        int width;
        std::vector<float> metres;
    };
    // New values are averaged half and half with the kept ones: pixel 2 goes from 4 to (4 + 2) / 2
    // = 3, then (3 + 4) / 2 = 3.5. These halves are exact in a float, so the vectors can be
    // compared for equality.
    const std::vector<Expect> expected = {
        {2, {0, 4, 4, 1}},     // frame 1: the first image is taken as it is
        {2, {0, 4, 3, 1}},     // frame 2: pixel 1 unmeasured keeps 4; pixel 2 halfway to 2
        {2, {0, 4, 3.5f, 1}},  // frame 3
        {1, {7, 0}},           // frame 4: a new size starts again
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        Frames();
        ASSERT_TRUE(occlusion->TryAcquireEnvironmentDepthCpuImage(out)) << "frame " << i + 1;
        EXPECT_EQ(out.width, expected[i].width) << "frame " << i + 1;
        EXPECT_EQ(out.metres, expected[i].metres) << "frame " << i + 1;
    }

    occlusion->SetRequestedEnvironmentDepthMode(DepthMode::Disabled);
    Frames();
    EXPECT_FALSE(occlusion->TryAcquireEnvironmentDepthCpuImage(out));
    EXPECT_EQ(occlusion->currentEnvironmentDepthMode(), DepthMode::Disabled);
}

// The feed offers depth from the start, so the support answer alone decides whether an image comes
// out.
TEST_F(OcclusionTest, NoDepthImageWhileSupportIsUnknownOrUnsupported) {
    feed->depthOf = [](const eng::CameraFrame&) { return Filled(1, 1, {2}); };
    occlusion->SetRequestedEnvironmentDepthMode(DepthMode::Best);
    eng::DepthImage out;
    Frames(4);
    EXPECT_FALSE(occlusion->TryAcquireEnvironmentDepthCpuImage(out)) << "never answered";
    feed->depthAnswerAfter = 0.0;
    feed->depthAnswer = DepthSupport::Unsupported;
    Frames();
    EXPECT_FALSE(occlusion->TryAcquireEnvironmentDepthCpuImage(out));
    // Support is expected to follow a changed answer within one frame, even after a no.
    feed->depthAnswer = DepthSupport::Supported;
    Frames();
    ASSERT_TRUE(occlusion->TryAcquireEnvironmentDepthCpuImage(out));
    EXPECT_EQ(out.metres, std::vector<float>{2});
    EXPECT_EQ(occlusion->currentEnvironmentDepthMode(), DepthMode::Best);
}

}  // namespace
