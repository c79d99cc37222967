// The AR frame: its order within the engine frame, the session clock, the camera, feed faults.

#include "engine/xr/XrSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "tests/engine/xr/XrFixture.h"

namespace {

using eng::Pose;
using eng::Quaternion;
using eng::Vector3;

// Checks, in its Update, what the AR frame of the same engine frame should already have done.
class FrameProbe : public eng::Behaviour {
public:
    eng::ARTrackedImageManager* images = nullptr;
    // Must be set before the probe's first Update, which dereferences it without a null check.
    eng::SceneObject* cameraObject = nullptr;
    // Engine frame of the last image event, stamped by the handler the test adds. Update compares
    // it with the current frame count, so a stamp left from an earlier frame counts as a missing
    // event.
    std::uint64_t imagesEventFrame = 0;
    // Broken expectations are collected here as text and read by the test once its frames have
    // run.
    std::vector<std::string> failures;
    // Shows that the probe ran at all: without this count, an empty failure list would also pass
    // if Update were never called.
    int updates = 0;

    void Update() override {
        ++updates;
        auto& frame = eng::XrSystem::Get().CurrentFrame();
        if (!frame) {
            failures.push_back("no camera frame in frame " + std::to_string(eng::Time::FrameCount()));
            // The pose check below reads through the optional, so an empty frame has to end the
            // Update here.
            return;
        }
        if (!(cameraObject->GetTransform().Position() == frame->pose.position))
            failures.push_back("camera not at the frame's pose in frame " + std::to_string(eng::Time::FrameCount()));
        if (imagesEventFrame != eng::Time::FrameCount())
            failures.push_back("no image event before Update in frame " + std::to_string(eng::Time::FrameCount()));
    }
};

class XrSystemTest : public test::XrFixture {};

TEST_F(XrSystemTest, ChangeEventsAndCameraPoseComeBeforeUpdateInTheOrderOfTheLayer) {
    // The camera moves 1 m and turns 90 degrees per second, so successive frames have different
    // poses and one left over from the frame before can be told apart.
    feed->poseAt = [](double t) {
        return Pose{{static_cast<float>(t), 1.5f, 0}, Quaternion::Euler(0, static_cast<float>(t) * 90, 0)};
    };
    feed->planes = {{"floor", Pose{{0, 0, 0}, Quaternion::Identity}, {4, 4}}};
    std::vector<std::string> journal;
    cameraManager->frameReceived.Add([&](const eng::CameraFrame&) { journal.push_back("camera"); });
    planes->planesChanged.Add([&](const eng::ARPlanesChangedEventArgs&) { journal.push_back("planes"); });
    images->trackedImagesChanged.Add([&](const eng::ARTrackedImagesChangedEventArgs&) { journal.push_back("images"); });
    anchors->anchorsChanged.Add([&](const eng::ARAnchorsChangedEventArgs&) { journal.push_back("anchors"); });

    LibraryOf({"a"});
    tracker->Show("a", Pose{{0, 0, 1}, Quaternion::Identity});
    Frames();  // the add job completes in this frame's providers phase, after the AR frame
    // The plane exists only once a frame has run; at() throws if none was found.
    auto* plane = planes->trackables().at(0).Get();
    ASSERT_NE(plane, nullptr);
    // Without an anchor there would be no "anchors" entry in the journal compared below.
    ASSERT_NE(anchors->AttachAnchor(*plane, Pose{{0, 0, 1}, Quaternion::Identity}), nullptr);

    // Created after the first frame, so it lives through exactly the five frames run below, which
    // is the number of updates expected.
    auto& probeObject = engine->Scenes().GetSceneByName("AR")->CreateRoot("Probe");
    auto& probe = probeObject.Add<FrameProbe>();
    probe.images = images;
    probe.cameraObject = cameraObject;
    images->trackedImagesChanged.Add(
        probe, [&](const eng::ARTrackedImagesChangedEventArgs&) { probe.imagesEventFrame = eng::Time::FrameCount(); });
    // Drops the first frame's entries, among them the plane's arrival, so that the journal starts
    // with the first of the five frames.
    journal.clear();
    Frames(5);

    EXPECT_EQ(probe.updates, 5);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(probe.failures.empty()) << probe.failures.front();
    // Per frame: camera, images (every trackable is updated), anchors; planes only when they change.
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + 3),
              (std::vector<std::string>{"camera", "images", "anchors"}));
    // Six frames have run and the first was at time zero, so the clock stands at 5/64 s: x is
    // 0.078125 and the turn about 7.03 degrees.
    Pose expected = feed->poseAt(eng::XrSystem::Get().SessionTime());
    EXPECT_TRUE(cameraObject->GetTransform().Position() == expected.position);
    EXPECT_TRUE(cameraObject->GetTransform().Rotation() == expected.rotation);
}

// Plane and picture are both new in the first frame, which gives three entries. The plane then
// stays as it is, so the second frame adds only camera and images, five entries in all.
TEST_F(XrSystemTest, PlanesComeBetweenCameraAndImages) {
    feed->planes = {{"floor", Pose::Identity(), {4, 4}}};
    std::vector<std::string> journal;
    cameraManager->frameReceived.Add([&](const eng::CameraFrame&) { journal.push_back("camera"); });
    planes->planesChanged.Add([&](const eng::ARPlanesChangedEventArgs&) { journal.push_back("planes"); });
    images->trackedImagesChanged.Add([&](const eng::ARTrackedImagesChangedEventArgs&) { journal.push_back("images"); });
    LibraryOf({"a"});
    tracker->Show("a", Pose{{0, 0, 1}, Quaternion::Identity});
    Frames(2);  // the tracker's jobs complete before the AR frame: it hooked in first
    EXPECT_EQ(journal, (std::vector<std::string>{"camera", "planes", "images", "camera", "images"}));
}

// Steps of 1/64 s are exact in binary, so session times can be compared as whole multiples of kDt.
// A clock that followed the time scale of 0.25 would show 0.5 * kDt after the first three frames
// instead of 2 * kDt.
TEST_F(XrSystemTest, SessionClockIsUnscaledRunsOnlyWhileASessionIsEnabledAndResetStartsItAgain) {
    engine->SetTimeScale(0.25);
    Frames(3);
    EXPECT_DOUBLE_EQ(eng::XrSystem::Get().SessionTime(), 2 * kDt) << "zero in the session's first frame";
    EXPECT_EQ(eng::ARSession::state(), eng::SessionState::SessionTracking);
    EXPECT_EQ(cameraManager->LatestFrame()->index, 2u);

    session->SetEnabled(false);
    Frames(4);
    EXPECT_EQ(eng::ARSession::state(), eng::SessionState::Ready);
    EXPECT_FALSE(eng::XrSystem::Get().CurrentFrame().has_value());
    EXPECT_DOUBLE_EQ(eng::XrSystem::Get().SessionTime(), 2 * kDt) << "a pause stops the clock";

    session->SetEnabled(true);
    // The first of these frames is at 3 * kDt, one step after the pause began; the four frames
    // spent paused are not added.
    Frames(2);
    EXPECT_DOUBLE_EQ(eng::XrSystem::Get().SessionTime(), 4 * kDt) << "the clock goes on where it stopped";

    session->Reset();
    Frames(1);
    EXPECT_DOUBLE_EQ(eng::XrSystem::Get().SessionTime(), 0);
    EXPECT_EQ(eng::XrSystem::Get().CurrentFrame()->index, 0u);

    sessionObject->SetActive(false);
    Frames(1);
    EXPECT_EQ(eng::ARSession::state(), eng::SessionState::Ready) << "an inactive object stops the session too";
    // Eleven engine frames ran but the feed was asked six times: the four paused frames and the
    // one with the inactive object never reach it. The last 0 is the frame after the reset.
    std::vector<double> expected{0, kDt, 2 * kDt, 3 * kDt, 4 * kDt, 0};
    EXPECT_EQ(feed->askedTimes, expected);
}

TEST_F(XrSystemTest, WithoutAFeedTheSessionIsUnsupported) {
    eng::XrSystem::Get().SetFeed(nullptr);
    Frames();
    EXPECT_EQ(eng::ARSession::state(), eng::SessionState::Unsupported);
    EXPECT_FALSE(cameraManager->LatestFrame().has_value());
    // Setting the feed again is enough: the session, never disabled, tracks in the next frame
    // without a reset.
    eng::XrSystem::Get().SetFeed(feed);
    Frames();
    EXPECT_EQ(eng::ARSession::state(), eng::SessionState::SessionTracking);
}

TEST_F(XrSystemTest, CameraTakesFieldOfViewAndKeepsRecentPosesByFrame) {
    // z equals the frame index, so a pose read from the history tells which frame it belongs to. A
    // hundred frames have indices 0 to 99, of which the last 64 are 36 to 99.
    feed->poseAt = [](double t) { return Pose{{0, 0, static_cast<float>(t * 64)}, Quaternion::Identity}; };
    Frames(100);
    EXPECT_NEAR(camera->fieldOfView, 60.0f, 1e-4f);
    eng::CameraIntrinsics k;
    ASSERT_TRUE(cameraManager->TryGetIntrinsics(k));
    EXPECT_EQ(k.width, 64);
    auto& xr = eng::XrSystem::Get();
    EXPECT_FALSE(xr.CameraPoseOf(35).has_value()) << "only the last 64 frames are kept";
    ASSERT_TRUE(xr.CameraPoseOf(36).has_value());
    EXPECT_FLOAT_EQ(xr.CameraPoseOf(36)->position.z, 36);
    EXPECT_FLOAT_EQ(xr.CameraPoseOf(99)->position.z, 99);
    EXPECT_FALSE(xr.CameraPoseOf(100).has_value());
}

// The last step is at 199/128 s, which is 99.5 camera frames and rounds up to index 100. The 64
// distinct indices kept are then 37 to 100; if repeats took places of their own, the history would
// reach back only to 68.
TEST_F(XrSystemTest, ASlowFeedsRepeatedFrameIsKeptOnceInThePoseHistory) {
    Step(200, kDt / 2);  // two engine frames per camera frame
    auto& xr = eng::XrSystem::Get();
    EXPECT_EQ(xr.CurrentFrame()->index, 100u);
    EXPECT_TRUE(xr.CameraPoseOf(37).has_value()) << "64 distinct frames are kept";
    EXPECT_FALSE(xr.CameraPoseOf(36).has_value());
}

TEST_F(XrSystemTest, AResetRemovesTrackablesAndPlaysTheFeedFromTheStart) {
    feed->planes = {{"floor", Pose::Identity(), {4, 4}}};
    LibraryOf({"a"});
    tracker->Show("a", Pose{{0, 0, 1}, Quaternion::Identity});
    Frames(3);
    ASSERT_EQ(images->trackables().size(), 1u);
    // Copies of the references, because the reset empties the managers' lists; they turn false
    // once their objects are destroyed.
    eng::Ref<eng::ARTrackedImage> image = images->trackables()[0];
    eng::Ref<eng::ARPlane> plane = planes->trackables().at(0);
    std::vector<std::string> removed;
    images->trackedImagesChanged.Add([&](const eng::ARTrackedImagesChangedEventArgs& e) {
        for (auto& r : e.removed) removed.push_back(r->referenceImageName);
    });

    session->Reset();
    // Checked before another frame runs: Reset itself raises the removal event, and the removed
    // image can still be read in the handler.
    EXPECT_EQ(removed, (std::vector<std::string>{"a"}));
    EXPECT_EQ(eng::ARSession::state(), eng::SessionState::SessionInitializing);
    Frames();
    EXPECT_FALSE(image) << "destroyOnRemoval is the default";
    EXPECT_FALSE(plane);
    EXPECT_EQ(eng::XrSystem::Get().CurrentFrame()->index, 0u);
    EXPECT_EQ(eng::ARSession::state(), eng::SessionState::SessionTracking);
    ASSERT_EQ(images->trackables().size(), 1u) << "still in view: found again";
    ASSERT_EQ(planes->trackables().size(), 1u);
    // The plane found again is a new trackable, not the old one brought back, so references from
    // before a reset do not come back to life.
    EXPECT_NE(planes->trackables()[0], plane);
}

TEST_F(XrSystemTest, FeedErrorsAreLoggedOncePerTextAndSkipTheFrame) {
    // "bad frame" returns at frame 7 after a different text, so remembering only the latest text
    // would log it twice. Frames 2 and 5 are at 2/64 and 5/64 s, logged as 0.031 and 0.078.
    feed->errors = {{2, "bad frame"}, {3, "bad frame"}, {5, "truncated file"}, {7, "bad frame"}};
    feed->duration = 9 * kDt;
    int received = 0;
    cameraManager->frameReceived.Add([&](const eng::CameraFrame&) { ++received; });
    Frames(14);
    // The feed ends only past its duration, so frames 0 to 9 are still asked for: ten frames, less
    // the four with errors.
    EXPECT_EQ(received, 10 - 4);
    EXPECT_EQ(log->Texts(eng::LogLevel::Warning),
              (std::vector<std::string>{"[XR] camera frame at 0.031 s: bad frame",
                                        "[XR] camera frame at 0.078 s: truncated file"}));
    // Frames 10 to 13 all lie past the end, yet only the first, at 10/64 s, logs it. The feed
    // marks an end by giving no frame and an empty error.
    EXPECT_EQ(log->Count("[XR] camera feed ended at 0.156 s"), 1);
    EXPECT_EQ(eng::ARSession::state(), eng::SessionState::SessionTracking) << "the session stays up";
    EXPECT_FALSE(eng::XrSystem::Get().CurrentFrame().has_value());
}

}  // namespace
