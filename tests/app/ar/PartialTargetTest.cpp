// A target learnt in parts: the centre each tracked part implies, the mean over the parts (a
// quaternion mean for the rotation), the glide toward the goal and the refresh of the goals.

#include "app/ar/PartialTarget.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/ar/TargetDebug.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/WallClock.h"
#include "engine/render/DebugDraw.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ExpectNear.h"

namespace {

// At a rate of 10 per second one such frame covers 10 / 32 = 0.3125 of the remaining way.
constexpr double kDt = 1.0 / 32.0;

using test::ExpectNear;

class PartialTargetTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The clock stands still unless a test advances it. The frames stepped by the tests
        // therefore do not count toward the refresh interval, which runs on wall clock time.
        auto scripted = std::make_unique<eng::ScriptedWallClock>(std::chrono::system_clock::time_point{} +
                                                                     std::chrono::hours(24 * 365 * 50),
                                                                 std::chrono::seconds(0));
        // The engine takes ownership in the next line. The plain pointer is kept so that tests can
        // still advance the clock, and it is good only while the engine holds on to it.
        clock = scripted.get();
        engine->SetClock(std::move(scripted));
        engine->Scenes().Define("Main", [this](eng::SceneBuilder& s) {
            auto& wall = s.Object("Wall");
            auto& content = wall.CreateChild("Content");
            // The left and the right half of a picture twice as wide as it is high.
            auto& leftPart = wall.CreateChild("Left").Add<PartialTargetPart>();
            leftPart.targetID = "wall:left";
            // The offset is the part's place as seen from the centre of the whole, so the implied
            // centre is the image position minus the offset: an image at x = 1 gives 1 + 0.25 =
            // 1.25.
            leftPart.Offset = {-0.25f, 0};
            leftPart.Size = 0.5f;
            auto& rightPart = wall.CreateChild("Right").Add<PartialTargetPart>();
            rightPart.targetID = "wall:right";
            rightPart.Offset = {0.25f, 0};
            rightPart.Size = 0.5f;
            auto& whole = wall.Add<PartialTarget>();
            // The order decides the index: the left part is number 0 here, in the pointers fetched
            // below and in the log text.
            whole.Parts = {&leftPart, &rightPart};
            whole.Content = &content;
            whole.Width = 1;
            for (const char* name : {"ImageLeft", "ImageRight"}) {
                auto& image = s.Object(name).Add<eng::ARTrackedImage>();
                image.size = {0.5f, 0.5f};
            }
        });
        scene = &engine->Scenes().LoadScene("Main");
        target = scene->Find("Wall")->GetComponent<PartialTarget>();
        left = target->Parts[0].Get();
        right = target->Parts[1].Get();
        imageLeft = scene->Find("ImageLeft")->GetComponent<eng::ARTrackedImage>();
        imageRight = scene->Find("ImageRight")->GetComponent<eng::ARTrackedImage>();
    }

    void Track(eng::ARTrackedImage& image, PartialTargetPart& part, eng::Vector3 position, eng::Vector3 euler = {}) {
        // Pose and state are set before UpdateState because that call already computes the goals;
        // tests read them without running a frame.
        image.GetSceneObject().GetTransform().SetPositionAndRotation(position, eng::Quaternion::Euler(euler));
        image.trackingState = eng::TrackingState::Tracking;
        part.UpdateState(image);
    }

    eng::ScriptedWallClock* clock = nullptr;
    eng::Scene* scene = nullptr;
    PartialTarget* target = nullptr;
    PartialTargetPart* left = nullptr;
    PartialTargetPart* right = nullptr;
    eng::ARTrackedImage* imageLeft = nullptr;
    eng::ARTrackedImage* imageRight = nullptr;
};

TEST_F(PartialTargetTest, OnePartGivesItsImpliedCentreTwoGiveTheMean) {
    EXPECT_FALSE(target->Content->ActiveSelf()) << "no part tracked: no content";
    Track(*imageLeft, *left, {1, 0, 2});
    EXPECT_TRUE(target->Content->ActiveSelf());
    EXPECT_EQ(left->GetSceneObject().Parent(), &imageLeft->GetSceneObject()) << "a tracked part sits on its image";
    ExpectNear(left->GetParentPosition(), {1.25f, 0, 2}, "the left half's centre lies a quarter width to the right");
    ExpectNear(target->targetPos, {1.25f, 0, 2}, "one part");
    EXPECT_TRUE(log->Contains("Wall Part 0 - (1.25, 0.00, 2.00) - Rot: (0.00, 0.00, 0.00) - Scale: 0.5"));

    // The two images disagree on purpose: they imply 1.35 and 1.25, and the goal lies midway at
    // 1.3. Equal values could not tell a mean from the last part heard.
    Track(*imageRight, *right, {1.6f, 0, 2});
    ExpectNear(right->GetParentPosition(), {1.35f, 0, 2}, "the right half's");
    ExpectNear(target->targetPos, {1.3f, 0, 2}, "the mean of both");
    ExpectNear(target->targetScale, {0.5f, 0.5f, 0.5f}, "scale");

    // A limited part drops out of the mean as soon as it reports its new state, so the goal moves
    // from 1.3 to 1.35.
    imageLeft->trackingState = eng::TrackingState::Limited;
    left->UpdateState(*imageLeft);
    ExpectNear(target->targetPos, {1.35f, 0, 2}, "only the right one is fully tracked");
    // The left part is still Limited at this point. That is not enough to keep the content
    // visible; at least one part has to be fully tracked.
    imageRight->trackingState = eng::TrackingState::None;
    right->UpdateState(*imageRight);
    EXPECT_FALSE(target->Content->ActiveSelf());
}

TEST_F(PartialTargetTest, TheRotationGoalIsAQuaternionMeanNotAnEulerMean) {
    // 359 and 1 degrees average to 0, not to 180 as their Euler angles would.
    Track(*imageLeft, *left, {0, 0, 2}, {0, 359, 0});
    Track(*imageRight, *right, {0.5f, 0, 2}, {0, 1, 0});
    EXPECT_LT(eng::Quaternion::Angle(target->targetRot, eng::Quaternion::Identity), 0.01f);

    // Opposite signs of one rotation are the same rotation; a wall picture (x at 270) is no special case.
    const eng::Quaternion wall = eng::Quaternion::Euler(270, 40, 0);
    // Added up as they are, these two would cancel to zero and leave no rotation at all, so the
    // mean has to bring the signs into line first.
    const eng::Quaternion flipped{-wall.x, -wall.y, -wall.z, -wall.w};
    const eng::Quaternion both[] = {wall, flipped};
    EXPECT_LT(eng::Quaternion::Angle(PartialTarget::AverageRotation(both), wall), 0.01f);
    const eng::Quaternion apart[] = {eng::Quaternion::Euler(270, 30, 0), eng::Quaternion::Euler(270, 50, 0)};
    EXPECT_LT(eng::Quaternion::Angle(PartialTarget::AverageRotation(apart), eng::Quaternion::Euler(270, 40, 0)), 0.01f);
}

TEST_F(PartialTargetTest, TheContentGlidesAtTenPerSecondAndGoalsRefreshAfterASecond) {
    Track(*imageLeft, *left, {1, 0, 2});
    auto& content = target->Content->GetTransform();
    // Tracking sets only the goal; the content itself moves in the frames that follow.
    ASSERT_EQ(content.Position(), eng::Vector3::Zero);
    Step(1, kDt);
    ExpectNear(content.Position(), eng::Vector3{1.25f, 0, 2} * 0.3125f, "10 x 1/32 of the way");
    Step(1, kDt);
    // Each frame leaves 1 - 0.3125 = 0.6875 of the gap. Two frames leave 0.6875 x 0.6875, about
    // 0.473, so x is near 1.25 x 0.527 = 0.659.
    ExpectNear(content.Position(), eng::Vector3{1.25f, 0, 2} * (1 - 0.6875f * 0.6875f), "again of what is left");
    // Here 10 x 0.25 = 2.5 would overshoot the goal, so the fraction has to stop at 1.
    Step(1, 0.25);
    ExpectNear(content.Position(), {1.25f, 0, 2}, "a long frame clamps to the goal");

    // The image moves without a change of state: the goal follows only once more than a second
    // of wall clock has passed.
    imageLeft->GetSceneObject().GetTransform().SetPosition({2, 0, 2});
    clock->Advance(std::chrono::seconds(1));
    Step(1, kDt);
    ExpectNear(target->targetPos, {1.25f, 0, 2}, "one second is not more than one");
    // One microsecond takes the elapsed time past the limit, which shows that the comparison is
    // strict. The new goal is 2 + 0.25 = 2.25.
    clock->Advance(std::chrono::microseconds(1));
    Step(1, kDt);
    ExpectNear(target->targetPos, {2.25f, 0, 2}, "refreshed");
}

TEST_F(PartialTargetTest, WithTheTrackingDebuggerOnATrackedPartOutlinesTheWholeItImplies) {
    Track(*imageLeft, *left, {1, 0, 2});
    Step(1, kDt);
    using Kind = eng::DebugDrawCommand::Kind;
    EXPECT_TRUE(eng::DebugDraw::Get().Commands().empty()) << "the debugger is off";
    // The switch is static and would stay on for later tests. It is turned back off straight after
    // the frame, before an assertion can leave the test early.
    TargetDebug::DebugMode = true;
    Step(1, kDt);
    TargetDebug::DebugMode = false;
    const auto& commands = eng::DebugDraw::Get().Commands();
    // Three commands belong to one part. If the untracked right part drew as well, there would be
    // six.
    ASSERT_EQ(commands.size(), 3u) << "only the tracked part draws";
    EXPECT_EQ(commands[0].kind, Kind::WireRect);
    EXPECT_EQ(commands[0].color, eng::Color(1, 0.92156863f, 0.015686275f, 1));
    ExpectNear(commands[0].position, {1.25f, 0, 2}, "at the implied centre");
    EXPECT_EQ(commands[0].size, eng::Vector2(1, 1)) << "the whole target's size";
    EXPECT_EQ(commands[1].kind, Kind::Line);
    EXPECT_EQ(commands[1].color, eng::Color(0, 1, 1, 1));
    ExpectNear(commands[1].end, {1, 0, 2}, "to the part's image");
    EXPECT_EQ(commands[2].kind, Kind::Cross);
    EXPECT_EQ(commands[2].color, eng::Color(1, 0, 0, 1));
    for (const auto& c : commands) EXPECT_FLOAT_EQ(c.lineWidth, 3);
}

}  // namespace
