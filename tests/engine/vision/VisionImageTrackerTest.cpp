#include "engine/vision/VisionImageTracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "engine/vision/PlanarTargetDetector.h"
#include "engine/vision/VisionReferenceLibrary.h"
#include "tests/engine/vision/VisionTestScene.h"
#include "tests/support/EngineFixture.h"

namespace {

using eng::AddImageJobStatus;
using eng::TrackingState;
using visiontest::FacingPose;
using visiontest::FrameSettings;
using visiontest::MakePicture;
using visiontest::Placement;

class VisionImageTrackerTest : public test::EngineFixture {
protected:
    static void SetUpTestSuite() { eng::PlanarTargetDetector::SetOpenCvThreads(1); }

    VisionImageTrackerTest() {
        hook = engine->AddFrameHook(eng::FramePhase::Providers, [this] {
            if (!show) return;
            eng::CameraFrame frame;
            frame.index = frameIndex++;
            frame.time = static_cast<double>(frame.index) * kStep;
            frame.intrinsics = visiontest::IntrinsicsOf(settings);
            settings.noiseSeed = static_cast<std::uint32_t>(frame.index + 1);
            frame.image = visiontest::RenderFrame(settings, *show);
            active->ProcessFrame(frame);
        });
    }
    ~VisionImageTrackerTest() override { engine->RemoveFrameHook(hook); }

    // One frame as a fixed-step host runs it: the frame, then waiting for the workers.
    void Frame() {
        Step();
        for (auto* waiter : engine->FrameWaiters())
            if (waiter->HasPendingWork()) waiter->WaitForWork(5.0);
    }

    eng::AddReferenceImageJob Add(std::shared_ptr<const eng::Image> picture, std::string name,
                                  std::optional<float> width = 0.5f) {
        return library->ScheduleAddImageWithValidationJob(std::move(picture), std::move(name), width);
    }
    void RunJobs(const std::vector<eng::AddReferenceImageJob>& jobs) {
        for (int i = 0; i < 100; ++i) {
            bool all = true;
            for (const auto& j : jobs) all = all && j.IsCompleted();
            if (all) return;
            Frame();
        }
        FAIL() << "the jobs did not complete";
    }
    const eng::ImageObservation* Seen(const std::string& name) const {
        for (const auto& o : tracker.Observations())
            if (o.name == name) return &o;
        return nullptr;
    }

    // Detection in every frame, unless a test says otherwise.
    eng::VisionImageTracker tracker{*engine, 1, 0.0};
    eng::ImageTrackerBackend* active = &tracker;  // the tracker the frames go to
    std::shared_ptr<eng::RuntimeReferenceImageLibrary> library = tracker.CreateRuntimeLibrary();
    FrameSettings settings{.backgroundSeed = 77};
    std::optional<std::vector<Placement>> show;  // what the camera sees; none: no frames
    std::uint64_t frameIndex = 0;
    eng::FrameHookId hook = 0;
};

struct JobCase {
    const char* what;
    std::shared_ptr<const eng::Image> picture;
    std::optional<float> width;
    AddImageJobStatus status;
};

TEST_F(VisionImageTrackerTest, AddJobsValidateThePictures) {
    const JobCase cases[] = {
        {"fine", MakePicture(1), 0.5f, AddImageJobStatus::Success},
        {"fine without a width", MakePicture(2), std::nullopt, AddImageJobStatus::Success},
        {"no picture", nullptr, 0.5f, AddImageJobStatus::ErrorInvalidImage},
        {"empty", std::make_shared<eng::Image>(), 0.5f, AddImageJobStatus::ErrorInvalidImage},
        {"tiny", MakePicture(3, 20, 20), 0.5f, AddImageJobStatus::ErrorInvalidImage},
        {"plain", visiontest::PlainPicture(300, 200), 0.5f, AddImageJobStatus::ErrorInvalidImage},
        {"huge", std::make_shared<eng::Image>(5000, 100, eng::PixelFormat::Grey8), 0.5f,
         AddImageJobStatus::ErrorInvalidImage},
        {"NaN width", MakePicture(4), std::numeric_limits<float>::quiet_NaN(), AddImageJobStatus::ErrorInvalidImage},
        {"zero width", MakePicture(4), 0.0f, AddImageJobStatus::ErrorInvalidImage},
        {"negative width", MakePicture(4), -1.0f, AddImageJobStatus::ErrorInvalidImage},
    };
    std::vector<eng::AddReferenceImageJob> jobs;
    for (const auto& c : cases) jobs.push_back(Add(c.picture, c.what, c.width));
    // Both scheduled before either completes: the first one wins.
    jobs.push_back(Add(MakePicture(5), "fine"));
    RunJobs(jobs);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(jobs[i].Status(), cases[i].status) << cases[i].what << ": " << jobs[i].Detail();
    EXPECT_EQ(jobs.back().Status(), AddImageJobStatus::ErrorDuplicateImage);
    // And one scheduled after the name is in the library.
    auto later = Add(MakePicture(6), "fine without a width");
    RunJobs({later});
    EXPECT_EQ(later.Status(), AddImageJobStatus::ErrorDuplicateImage);
    ASSERT_EQ(library->Count(), 2);
    EXPECT_EQ(library->Images()[0].name, "fine");
    EXPECT_EQ(library->Images()[0].SizeMetres().y, 0.375f);  // 480 x 360 at 0.5 m
    EXPECT_EQ(library->Images()[1].SizeMetres().x, 0.0f);
}

// The features are computed on the library's thread; the status changes only in a frame after
// the one the job was scheduled in, however long the worker has had.
TEST_F(VisionImageTrackerTest, AJobCompletesOnlyInALaterFrame) {
    auto job = Add(MakePicture(8), "poster");
    EXPECT_FALSE(job.IsCompleted());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(job.IsCompleted());
    EXPECT_EQ(job.Status(), AddImageJobStatus::Pending);
    bool completedBeforeProviders = true;
    const auto early = engine->AddFrameHook(eng::FramePhase::Input, [&] { completedBeforeProviders = job.IsCompleted(); });
    Step();
    engine->RemoveFrameHook(early);
    EXPECT_FALSE(completedBeforeProviders);
    EXPECT_EQ(job.Status(), AddImageJobStatus::Success);
}

TEST_F(VisionImageTrackerTest, TracksThroughASlowMotionAndGoesLimitedWhenThePictureLeaves) {
    const auto picture = MakePicture(11);
    tracker.SetLibrary(library);
    RunJobs({Add(picture, "poster"), Add(MakePicture(12), "other")});
    // The camera drifts sideways and turns a little: the picture moves about 2 pixels a frame.
    auto poseAt = [](int i) {
        const float t = static_cast<float>(i);
        return FacingPose(1.0f + 0.002f * t, {0.3f * t, 0, -0.2f * t}, {-0.005f * t, 0.001f * t, 0});
    };
    show = std::vector<Placement>{{picture, 0.5f, poseAt(0)}};
    Frame();
    Frame();
    ASSERT_NE(Seen("poster"), nullptr);
    EXPECT_EQ(Seen("other"), nullptr);
    int redetected = 0;  // frames whose pose a new detection refreshed
    for (int i = 1; i <= 40; ++i) {
        SCOPED_TRACE(i);
        (*show)[0].poseInCamera = poseAt(i + 1);
        const auto expected = visiontest::ExpectedCorners(settings, (*show)[0]);
        Frame();
        const auto* seen = Seen("poster");
        ASSERT_EQ(seen->state, TrackingState::Tracking);
        EXPECT_EQ(seen->frameIndex, frameIndex - 1);
        // An outline carried by the flow is good to a few pixels; each detection corrects it.
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_NEAR(seen->corners[c].x, expected[c].x, 3.0);
            EXPECT_NEAR(seen->corners[c].y, expected[c].y, 3.0);
        }
        EXPECT_LT((seen->poseInCamera.position - (*show)[0].poseInCamera.position).Magnitude(), 0.02f);
        EXPECT_EQ(seen->sizeMetres, (eng::Vector2{0.5f, 0.375f}));
        redetected += seen->inliers > 0;
    }
    // Detection goes on while the flow tracks, so drift does not build up.
    EXPECT_GE(redetected, 10);
    // The picture leaves the view: Limited, with the last pose kept.
    const eng::Pose last = Seen("poster")->poseInCamera;
    (*show).clear();
    Frame();
    Frame();
    ASSERT_EQ(Seen("poster")->state, TrackingState::Limited);
    EXPECT_EQ(Seen("poster")->poseInCamera, last);
    // Back in view: found again.
    show = std::vector<Placement>{{picture, 0.5f, FacingPose(1.1f, {10, 0, 0})}};
    for (int i = 0; i < 3 && Seen("poster")->state != TrackingState::Tracking; ++i) Frame();
    EXPECT_EQ(Seen("poster")->state, TrackingState::Tracking);
    EXPECT_EQ(tracker.Observations().size(), 1u);
}

TEST_F(VisionImageTrackerTest, ResetAndANewLibraryForgetWhatWasSeen) {
    const auto picture = MakePicture(21);
    tracker.SetLibrary(library);
    RunJobs({Add(picture, "poster")});
    show = std::vector<Placement>{{picture, 0.5f, FacingPose(1.0f)}};
    Frame();
    Frame();
    ASSERT_NE(Seen("poster"), nullptr);
    tracker.ResetTracking();
    EXPECT_TRUE(tracker.Observations().empty());
    Frame();
    Frame();
    ASSERT_NE(Seen("poster"), nullptr);  // the library stayed
    tracker.SetLibrary(tracker.CreateRuntimeLibrary());
    EXPECT_TRUE(tracker.Observations().empty());
    Frame();
    Frame();
    EXPECT_TRUE(tracker.Observations().empty());  // the new library has no pictures
}

// Paced detection: about ten a second at 60 frames a second, the flow tracking in every frame.
TEST_F(VisionImageTrackerTest, DetectsAtItsIntervalAndTracksInBetween) {
    eng::VisionImageTracker paced(*engine, 1, 0.1);
    auto pacedLibrary = paced.CreateRuntimeLibrary();
    paced.SetLibrary(pacedLibrary);
    const auto picture = MakePicture(31);
    auto job = pacedLibrary->ScheduleAddImageWithValidationJob(picture, "poster", 0.5f);
    RunJobs({job});
    ASSERT_EQ(job.Status(), AddImageJobStatus::Success);
    active = &paced;
    show = std::vector<Placement>{{picture, 0.5f, FacingPose(1.0f, {10, 0, 0})}};
    Frame();
    Frame();
    for (int i = 0; i < 60; ++i) {
        (*show)[0].poseInCamera = FacingPose(1.0f, {10, 0, 0}, {0.002f * static_cast<float>(i), 0, 0});
        Frame();
        ASSERT_EQ(paced.Observations().size(), 1u);
        EXPECT_EQ(paced.Observations()[0].state, TrackingState::Tracking) << i;
    }
    // 62 frames of 1/60 s: detections at 0, 0.1, ... 1.0 s.
    EXPECT_GE(paced.DetectionsDone(), 10u);
    EXPECT_LE(paced.DetectionsDone(), 11u);
    active = &tracker;
}

}  // namespace
